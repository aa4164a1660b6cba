#pragma once
// The stored form of a task: four encoded fields, each ended by ";", task before person.
#include "store/task.h"

#include <string>
#include <string_view>

namespace pellora {

// What a task, and any other text, that decodes to nothing (or a line ends before) reads as.
inline constexpr std::string_view kEmptyTask = "(nothing)";
inline constexpr std::string_view kEmptyText = "(none)";

std::string TaskToLine(const Task& item);

// Fills item from a stored line. Fields after the point where a short line ends keep the values the
// record held before the call. Raises ConvertError when the number field does not convert.
void LineToTask(std::string_view line, Task& item);

// The four encoded fields of a whole line (task, person, number, date), each without its ";", for a
// reader that decodes them itself. False, with fields unspecified, when the line has fewer than four
// ";": such a damaged line is for LineToTask, which keeps the fields it does not reach.
bool SplitTaskLine(std::string_view line, std::string_view (&fields)[4]);

} // namespace pellora
