#include "store/exchange_sort.h"

#include "platform/convert.h"
#include "store/exchange_order.h"
#include "store/key_ranks.h"
#include "store/noteitem.h"
#include "store/stored_line_check.h"
#include "store/task_line.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

// The working record before each decode. A line too short to reach a field leaves these values, so
// its key is the same before and after it is rewritten, and no other task's values enter its line.
tnoteitem FreshRecord()
{
    tnoteitem item;
    item.task = "(nothing)";
    item.person = "(none)";
    item.number = 0;
    item.date = "(none)";
    return item;
}

std::string_view TextKey(const tnoteitem &item, int32_t code)
{
    switch (code) {
    case 0:
        return item.person;
    case 1:
        return item.task;
    default:
        return item.date;
    }
}

std::vector<uint32_t> RankKeys(const std::vector<tnoteitem> &records, int32_t code)
{
    if (code == 2) {
        std::vector<int32_t> numbers;
        numbers.reserve(records.size());
        for (const tnoteitem &item : records) numbers.push_back(item.number);
        return RankNumberKeys(numbers);
    }
    std::vector<std::string_view> texts;
    texts.reserve(records.size());
    for (const tnoteitem &item : records) texts.push_back(TextKey(item, code));
    return RankTextKeys(texts);
}

} // namespace

ExchangeSortResult SortLinesByExchange(std::vector<std::string> &lines, int32_t code)
{
    ExchangeSortResult result;
    if (code < 0 || code > 3 || lines.size() < 2) {
        return result;
    }

    // The procedure's first pass decodes line 0 and then every other line in order, so the first line
    // that fails to decode is the first damaged one, and the pass has gone just that far.
    std::vector<tnoteitem> records;
    records.reserve(lines.size());
    for (const std::string &line : lines) {
        tnoteitem item = FreshRecord();
        try {
            LineToTask(line, item);
        } catch (const EConvertError &) {
            result.error = std::current_exception();
            break;
        }
        records.push_back(std::move(item));
    }

    const std::vector<uint32_t> ranks = RankKeys(records, code);
    const ExchangeOrder order = result.error ? FirstPassOrder(ranks) : FullExchangeOrder(ranks);
    if (!order.anyExchanged) {
        return result;
    }

    // Encode first, so that a failure here leaves the lines untouched; then only moves remain. A line
    // that already reads exactly as its task would be written keeps its text: the result is the same.
    const std::size_t count = records.size();
    std::vector<std::string> rewritten(count);
    std::vector<uint8_t> useRewritten(count, 0);
    for (std::size_t e = 0; e < count; ++e) {
        if (order.exchanged[e] && !LineMatchesTask(lines[e], records[e])) {
            rewritten[e] = TaskToLine(records[e]);
            useRewritten[e] = 1;
        }
    }
    std::vector<std::string> sorted(count);
    for (std::size_t position = 0; position < count; ++position) {
        const uint32_t e = order.order[position];
        sorted[position] = std::move(useRewritten[e] ? rewritten[e] : lines[e]);
    }
    std::move(sorted.begin(), sorted.end(), lines.begin());
    result.changed = true;
    return result;
}
