#pragma once
// Whether a stored line already reads exactly as its task would be written again, so that rewriting
// it can be skipped: the result is the same text either way.
#include "store/task.h"

#include <string_view>

namespace pellora {

// True when line == TaskToLine(item), found without building the new line.
bool LineMatchesTask(std::string_view line, const Task& item);

} // namespace pellora
