#include "store/task_line.h"

#include "common/text_functions.h"
#include "platform/convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellora {

namespace {

// Takes the text before the first ";" off the front of rest, together with that ";".
// False, leaving rest alone, when no ";" is left.
bool TakeSegment(std::string_view& rest, std::string_view& segment)
{
    const int32_t at = FindText(";", rest);
    if (at == 0) return false;
    segment = rest.substr(0, static_cast<size_t>(at) - 1);
    rest.remove_prefix(static_cast<size_t>(at));
    return true;
}

// Decodes segment into text (reusing its buffer); fallback when the segment decodes to nothing.
void DecodeOr(std::string_view segment, std::string_view fallback, std::string& text)
{
    DecodeText64Into(segment, text);
    if (text.empty()) text.assign(fallback);
}

} // namespace

std::string TaskToLine(const Task& item)
{
    std::string line;
    line += EncodeText64(item.task);
    line += ';';
    line += EncodeText64(item.person);
    line += ';';
    line += EncodeText64(NumberToText(item.number, 0));
    line += ';';
    line += EncodeText64(item.date);
    line += ';';
    return line;
}

void LineToTask(std::string_view line, Task& item)
{
    // Each field counts only when its ";" follows it. Reading stops at the first missing ";" and the
    // fields not reached keep what the record held: callers that reuse one record rely on that.
    std::string_view rest = line;
    std::string_view segment;

    if (!TakeSegment(rest, segment)) {
        item.task = kEmptyTask;
        return;
    }
    DecodeOr(segment, kEmptyTask, item.task);

    if (!TakeSegment(rest, segment)) {
        item.person = kEmptyText;
        return;
    }
    DecodeOr(segment, kEmptyText, item.person);

    if (!TakeSegment(rest, segment)) {
        item.number = 0;
        return;
    }
    // The emptiness test looks at the encoded field: a field that decodes to nothing is an error.
    if (segment.empty()) {
        item.number = 0;
    } else {
        std::string number; // a number's text fits the string's own small buffer
        DecodeText64Into(segment, number);
        item.number = StrToInt(number);
    }

    if (!TakeSegment(rest, segment)) {
        item.date = kEmptyText;
        return;
    }
    DecodeOr(segment, kEmptyText, item.date);
    // Anything after the fourth ";" is ignored.
}

bool SplitTaskLine(std::string_view line, std::string_view (&fields)[4])
{
    // One pass over the line for its first four ";", sixteen bytes at a time: a page splits every line.
    size_t found = 0;
    size_t fieldStart = 0;
    const auto endField = [&](size_t at) {
        fields[found++] = line.substr(fieldStart, at - fieldStart);
        fieldStart = at + 1;
        return found == 4;
    };
    size_t at = 0;
#if defined(__SSE2__)
    for (; at + 16 <= line.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')))); mask != 0;
             mask &= mask - 1)
            if (endField(at + static_cast<size_t>(__builtin_ctz(mask)))) return true;
    }
#endif
    for (; at < line.size(); ++at)
        if (line[at] == ';' && endField(at)) return true;
    return false;
}

} // namespace pellora
