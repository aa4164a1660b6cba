#include "store/key_ranks.h"

#include <algorithm>
#include <functional>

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

template <typename Key> std::vector<uint32_t> DenseRanks(std::span<const Key> keys)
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

    // Distinct keys are all different, so sorting their ids by key gives each its rank directly.
    std::vector<uint32_t> byKey(distinct.size());
    for (uint32_t id = 0; id < byKey.size(); ++id) byKey[id] = id;
    std::sort(byKey.begin(), byKey.end(),
              [&](uint32_t left, uint32_t right) { return distinct[left] < distinct[right]; });
    std::vector<uint32_t> rankOfId(distinct.size());
    for (uint32_t rank = 0; rank < byKey.size(); ++rank) rankOfId[byKey[rank]] = rank;

    std::vector<uint32_t> ranks(n);
    for (std::size_t e = 0; e < n; ++e) ranks[e] = rankOfId[idOf[e]];
    return ranks;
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
