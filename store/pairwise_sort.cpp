#include "store/pairwise_sort.h"

#include "store/noteitem.h"
#include "store/task_line.h"

#include <string_view>

namespace {

// What a short stored line reads as in the fields it does not reach. Starting every decode from this
// keeps one task's values from ending up in another task's rewritten line.
void ResetToDefaults(tnoteitem& item)
{
    item.person = "(none)";
    item.task = "(nothing)";
    item.number = 0;
    item.date = "(none)";
}

// Texts compare byte by byte by unsigned value; a text that starts another is the smaller.
int CompareText(std::string_view a, std::string_view b)
{
    return a.compare(b); // char_traits<char> compares as unsigned char
}

// Negative, zero or positive as a's key is smaller than, equal to or greater than b's.
int CompareKey(const tnoteitem& a, const tnoteitem& b, int32_t code)
{
    switch (code) {
    case 0: return CompareText(a.person, b.person);
    case 1: return CompareText(a.task, b.task);
    case 2: return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    default: return CompareText(a.date, b.date);
    }
}

} // namespace

void PairwiseSortLines(std::vector<std::string>& lines, int32_t code, bool& changed)
{
    if (code < 0 || code > 3) return;
    const size_t count = lines.size();
    tnoteitem a;
    tnoteitem b;
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < count; ++j) {
            if (j == i) continue;
            ResetToDefaults(a);
            LineToTask(lines[i], a);
            ResetToDefaults(b);
            LineToTask(lines[j], b);
            if (CompareKey(b, a, code) > 0) {
                lines[j] = TaskToLine(a);
                lines[i] = TaskToLine(b);
                changed = true;
            }
        }
    }
}
