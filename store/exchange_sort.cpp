#include "store/exchange_sort.h"

#include "platform/convert.h"
#include "store/exchange_order.h"
#include "store/key_ranks.h"
#include "store/stored_line_check.h"
#include "store/task.h"
#include "store/task_line.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace pellora {

namespace {

// The working record before each decode. A line too short to reach a field leaves these values, so
// its key is the same before and after it is rewritten, and no other task's values enter its line.
void ResetRecord(Task& item)
{
    item.task = "(nothing)";
    item.person = "(none)";
    item.number = 0;
    item.date = "(none)";
}

std::string& TextKey(Task& item, int32_t code)
{
    switch (code) {
    case 0: return item.person;
    case 1: return item.task;
    default: return item.date;
    }
}

// Why one decode per line is enough: every decode starts from the same reset record, so a line's
// record depends on its text alone, and a rewritten line (TaskToLine of its record) decodes to that
// same record again. A task's key therefore never changes during the sort, and however often it is
// exchanged its line reads TaskToLine of the record decoded from its original text. Lines move only
// by exchanges, so a line that never takes part in one stays where it was with its stored text.
//
// What the sort needs of the lines, each decoded once: the keys, and the decoded tasks of the lines
// that would read differently once rewritten. The other lines' rewrite is their own text, so their
// tasks need not be kept.
struct DecodedLines {
    std::vector<std::string> textKeys;
    std::vector<int32_t> numberKeys;
    std::vector<std::pair<uint32_t, Task>> changedByRewrite; // in line order
    std::exception_ptr error;
};

// The procedure's first pass decodes line 0 and then every other line in order, so the first line
// that fails to decode is the first damaged one, and the pass has gone just that far.
DecodedLines DecodeLines(const std::vector<std::string>& lines, int32_t code)
{
    DecodedLines decoded;
    if (code == 2) {
        decoded.numberKeys.reserve(lines.size());
    } else {
        decoded.textKeys.reserve(lines.size());
    }
    Task item;
    for (uint32_t e = 0; e < lines.size(); ++e) {
        ResetRecord(item);
        try {
            LineToTask(lines[e], item);
        } catch (const ConvertError&) {
            decoded.error = std::current_exception();
            break;
        }
        const bool keepsText = LineMatchesTask(lines[e], item);
        if (code == 2) {
            decoded.numberKeys.push_back(item.number);
        } else if (keepsText) {
            decoded.textKeys.push_back(std::move(TextKey(item, code)));
        } else {
            decoded.textKeys.push_back(TextKey(item, code));
        }
        if (!keepsText) decoded.changedByRewrite.emplace_back(e, std::move(item));
    }
    return decoded;
}

std::vector<uint32_t> RankKeys(const DecodedLines& decoded, int32_t code)
{
    if (code == 2) return RankNumberKeys(decoded.numberKeys);
    const std::vector<std::string_view> texts(decoded.textKeys.begin(), decoded.textKeys.end());
    return RankTextKeys(texts);
}

// Puts the line that started at order[p] at position p, for p below order.size(), by following the
// permutation's cycles: only moves, no second list. `placed` holds order.size() zeros.
void PermuteLines(std::vector<std::string>& lines, const std::vector<uint32_t>& order, std::vector<uint8_t>& placed)
{
    for (uint32_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start) continue;
        std::string first = std::move(lines[start]);
        uint32_t position = start;
        while (order[position] != start) {
            lines[position] = std::move(lines[order[position]]);
            placed[position] = 1;
            position = order[position];
        }
        lines[position] = std::move(first);
        placed[position] = 1;
    }
}

// Whether moving the lines as order says, with the rewritten ones (in line order) taking their new
// text, leaves any position holding other text than now. Exchanges alone prove nothing: the procedure
// exchanges its way through a list that is already in order, and lines with the same text may trade
// places. A sort that changes nothing must not count as a change, or every sort request would have
// the whole data file written again.
bool LinesWouldChange(const std::vector<std::string>& lines, const std::vector<uint32_t>& order,
                      const std::vector<std::pair<uint32_t, std::string>>& rewritten)
{
    const auto newText = [&](uint32_t e) -> const std::string& {
        const auto at = std::lower_bound(rewritten.begin(), rewritten.end(), e,
                                         [](const auto& entry, uint32_t value) { return entry.first < value; });
        return (at != rewritten.end() && at->first == e) ? at->second : lines[e];
    };
    for (uint32_t p = 0; p < order.size(); ++p) {
        if (newText(order[p]) != lines[p]) return true;
    }
    return false;
}

} // namespace

ExchangeSortResult SortLinesByExchange(std::vector<std::string>& lines, int32_t code)
{
    ExchangeSortResult result;
    if (code < 0 || code > 3 || lines.size() < 2) return result;

    DecodedLines decoded = DecodeLines(lines, code);
    result.error = decoded.error;
    const std::vector<uint32_t> ranks = RankKeys(decoded, code);
    const ExchangeOrder order = result.error ? FirstPassOrder(ranks) : FullExchangeOrder(ranks);
    if (!order.anyExchanged) return result;

    // Lines that took part in an exchange are rewritten from their decoded task. All new texts are
    // made first, so that a failure here leaves the lines untouched; after that only moves remain.
    std::vector<std::pair<uint32_t, std::string>> rewritten;
    for (const auto& [e, item] : decoded.changedByRewrite) {
        if (order.exchanged[e]) rewritten.emplace_back(e, TaskToLine(item));
    }
    if (!LinesWouldChange(lines, order.order, rewritten)) return result;
    std::vector<uint8_t> placed(order.order.size(), 0);
    for (auto& [e, text] : rewritten) lines[e] = std::move(text);
    PermuteLines(lines, order.order, placed);
    result.changed = true;
    return result;
}

} // namespace pellora
