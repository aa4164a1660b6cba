// A stored line as the data file may hold it after any damage, and the field encoding under it:
// reading never fails except by the conversion error, a read task is written back as a line that
// reads the same, and decoding and encoding invert each other.
#include "common/text_functions.h"
#include "platform/convert.h"
#include "store/stored_line_check.h"
#include "store/task_line.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace pellora;

namespace {

bool Same(const Task& a, const Task& b)
{
    return a.person == b.person && a.task == b.task && a.number == b.number && a.date == b.date;
}

Task Reset()
{
    return Task{"(none)", "(nothing)", 0, "(none)"};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The encoding: whatever the text, decoding stops at the first foreign character and drops
    // pending bits; any bytes come back from their encoding.
    const std::string decoded = DecodeText64(bytes);
    const size_t symbols = std::min(bytes.find_first_not_of(kText64Alphabet), bytes.size());
    if (decoded.size() != symbols * 6 / 8) std::abort();
    if (DecodeText64(EncodeText64(bytes)) != bytes) std::abort();
    std::string into = "left over";
    DecodeText64Into(bytes, into);
    if (into != decoded) std::abort();

    Task item = Reset();
    try {
        LineToTask(bytes, item);
    } catch (const ConvertError&) {
        return 0;
    }
    const std::string line = TaskToLine(item);
    Task again = Reset();
    LineToTask(line, again);
    if (!Same(item, again)) std::abort();
    if (LineMatchesTask(bytes, item) != (line == bytes)) std::abort();
    if (!LineMatchesTask(line, item)) std::abort();
    return 0;
}
