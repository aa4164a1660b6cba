#include "store/exchange_sort.h"

#include "platform/convert.h"
#include "store/exchange_order.h"
#include "store/noteitem.h"
#include "store/task_line.h"

#include <algorithm>
#include <string_view>

namespace {

// The working record before each decode. A line too short to reach a field leaves these values, so
// its key is the same before and after it is rewritten, and no other task's values enter its line.
tnoteitem FreshRecord() {
    tnoteitem item;
    item.task = "(nothing)";
    item.person = "(none)";
    item.number = 0;
    item.date = "(none)";
    return item;
}

std::string_view TextKey(const tnoteitem& item, int32_t code) {
    switch (code) {
    case 0:
        return item.person;
    case 1:
        return item.task;
    default:
        return item.date;
    }
}

// Dense ranks of the records' keys: equal keys share a rank, larger keys get larger ranks. Texts
// compare byte by byte as unsigned values (std::string_view's ordering), a prefix before the longer.
template <typename Key>
std::vector<uint32_t> DenseRanks(std::vector<std::pair<Key, uint32_t>>& keyed) {
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<uint32_t> ranks(keyed.size());
    uint32_t rank = 0;
    for (std::size_t k = 0; k < keyed.size(); ++k) {
        if (k > 0 && keyed[k - 1].first < keyed[k].first) {
            ++rank;
        }
        ranks[keyed[k].second] = rank;
    }
    return ranks;
}

std::vector<uint32_t> RankKeys(const std::vector<tnoteitem>& records, int32_t code) {
    const auto n = static_cast<uint32_t>(records.size());
    if (code == 2) {
        std::vector<std::pair<int32_t, uint32_t>> keyed(n);
        for (uint32_t e = 0; e < n; ++e) {
            keyed[e] = {records[e].number, e};
        }
        return DenseRanks(keyed);
    }
    std::vector<std::pair<std::string_view, uint32_t>> keyed(n);
    for (uint32_t e = 0; e < n; ++e) {
        keyed[e] = {TextKey(records[e], code), e};
    }
    return DenseRanks(keyed);
}

} // namespace

ExchangeSortResult SortLinesByExchange(std::vector<std::string>& lines, int32_t code) {
    ExchangeSortResult result;
    if (code < 0 || code > 3 || lines.size() < 2) {
        return result;
    }

    // The procedure's first pass decodes line 0 and then every other line in order, so the first line
    // that fails to decode is the first damaged one, and the pass has gone just that far.
    std::vector<tnoteitem> records;
    records.reserve(lines.size());
    for (const std::string& line : lines) {
        tnoteitem item = FreshRecord();
        try {
            LineToTask(line, item);
        } catch (const EConvertError&) {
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

    // Encode first, so that a failure here leaves the lines untouched; then only moves remain.
    const std::size_t count = records.size();
    std::vector<std::string> rewritten(count);
    for (std::size_t e = 0; e < count; ++e) {
        if (order.exchanged[e]) {
            rewritten[e] = TaskToLine(records[e]);
        }
    }
    std::vector<std::string> sorted(count);
    for (std::size_t position = 0; position < count; ++position) {
        const uint32_t e = order.order[position];
        sorted[position] = std::move(order.exchanged[e] ? rewritten[e] : lines[e]);
    }
    std::move(sorted.begin(), sorted.end(), lines.begin());
    result.changed = true;
    return result;
}
