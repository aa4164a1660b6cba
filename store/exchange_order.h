#pragma once
// Where each element ends, and which elements were ever exchanged, when a list is sorted by the
// exchange procedure: for i from 0 to n-1, for j from 0 to n-1 with j != i, exchange elements i and j
// when key(j) > key(i). Computed from the keys' ranks in O(n log n) instead of n*(n-1) comparisons.
#include <cstdint>
#include <span>
#include <vector>

namespace pellora {

struct ExchangeOrder {
    // order[p] is the original position of the element that ends at position p.
    std::vector<uint32_t> order;
    // exchanged[e] is 1 when the element that started at position e took part in an exchange.
    std::vector<uint8_t> exchanged;
    // True when any element took part in an exchange.
    bool anyExchanged = false;
};

// The whole procedure. ranks[e] is the key of element e as a dense rank: equal keys equal ranks,
// larger keys larger ranks, all ranks below ranks.size().
ExchangeOrder FullExchangeOrder(std::span<const uint32_t> ranks);

// Only the first pass (i = 0), over all of the given elements: the running largest key gathers at
// position 0. This is the state the procedure leaves when it stops inside its first pass just before
// comparing element ranks.size(). Ranks need only be ordered, not dense.
ExchangeOrder FirstPassOrder(std::span<const uint32_t> ranks);

} // namespace pellora
