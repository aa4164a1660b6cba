#include "store/key_ranks.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace pellora {

namespace {

uint64_t HashKey(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

uint64_t HashKey(int32_t key)
{
    // A multiplicative mix, so that neighbouring numbers spread over the table.
    uint64_t value = static_cast<uint32_t>(key);
    value *= 0x9E3779B97F4A7C15ull;
    return value ^ (value >> 29);
}

// Ranks by sorting every key with its position and numbering the runs of equal keys.
template <typename Key>
std::vector<uint32_t> RanksBySorting(std::span<const Key> keys)
{
    std::vector<std::pair<Key, uint32_t>> keyed(keys.size());
    for (uint32_t e = 0; e < keyed.size(); ++e) keyed[e] = {keys[e], e};
    std::sort(keyed.begin(), keyed.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<uint32_t> ranks(keys.size());
    uint32_t rank = 0;
    for (std::size_t k = 0; k < keyed.size(); ++k) {
        if (k > 0 && keyed[k - 1].first < keyed[k].first) ++rank;
        ranks[keyed[k].second] = rank;
    }
    return ranks;
}

// Ranks by gathering equal keys in a hash table first and sorting only the distinct ones.
template <typename Key>
std::vector<uint32_t> RanksByHashing(std::span<const Key> keys)
{
    const std::size_t n = keys.size();
    // Open addressing with linear probing; at most half full. A slot holds a distinct key's id + 1.
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    const std::size_t mask = capacity - 1;
    std::vector<uint32_t> slots(capacity, 0);
    std::vector<Key> distinct;
    std::vector<uint32_t> idOf(n);
    for (std::size_t e = 0; e < n; ++e) {
        std::size_t slot = HashKey(keys[e]) & mask;
        while (slots[slot] != 0 && distinct[slots[slot] - 1] != keys[e]) slot = (slot + 1) & mask;
        if (slots[slot] == 0) {
            distinct.push_back(keys[e]);
            slots[slot] = static_cast<uint32_t>(distinct.size());
        }
        idOf[e] = slots[slot] - 1;
    }

    // Distinct keys are all different, so sorting them gives each its rank directly. The keys travel
    // with their ids, so that comparisons read them without another indirection.
    const std::vector<uint32_t> rankOfId = RanksBySorting(std::span<const Key>(distinct));
    std::vector<uint32_t> ranks(n);
    for (std::size_t e = 0; e < n; ++e) ranks[e] = rankOfId[idOf[e]];
    return ranks;
}

// Whether the first keys are mostly different from each other, so that gathering equal keys first
// would cost more than it saves. Either way the ranks are the same.
template <typename Key>
bool LooksMostlyDistinct(std::span<const Key> keys)
{
    std::vector<Key> sample(keys.begin(), keys.begin() + std::min<std::ptrdiff_t>(std::ssize(keys), 256));
    std::sort(sample.begin(), sample.end());
    const auto distinct = static_cast<std::size_t>(std::unique(sample.begin(), sample.end()) - sample.begin());
    return distinct * 4 > sample.size() * 3;
}

template <typename Key>
std::vector<uint32_t> DenseRanks(std::span<const Key> keys)
{
    return LooksMostlyDistinct(keys) ? RanksBySorting(keys) : RanksByHashing(keys);
}

} // namespace

std::vector<uint32_t> RankTextKeys(std::span<const std::string_view> keys)
{
    return DenseRanks(keys);
}

std::vector<uint32_t> RankNumberKeys(std::span<const int32_t> keys)
{
    return DenseRanks(keys);
}

} // namespace pellora
