#pragma once
// Counts over positions 0..size-1 with prefix sums and "which position holds the k-th unit" in
// O(log size) each. The exchange sort uses it both for counting smaller keys and for finding the
// k-th slot that is still occupied.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellora {

class FenwickTree {
public:
    // Sets the size and every count to `initial` (0 or 1 in practice), in O(size). The tree is padded
    // to a power of two with empty positions, so that the search by rank needs no bounds test.
    void Reset(std::size_t size, uint32_t initial)
    {
        std::size_t padded = 1;
        while (padded < size) padded *= 2;
        tree_.assign(padded + 1, 0);
        for (std::size_t i = 1; i <= padded; ++i) {
            if (i <= size) tree_[i] += initial;
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= padded) tree_[parent] += tree_[i];
        }
        topBit_ = padded;
    }

    void Add(std::size_t position, int32_t delta)
    {
        for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) {
            tree_[i] += static_cast<uint32_t>(delta);
        }
    }

    // Sum of the counts at positions 0..count-1.
    uint32_t PrefixSum(std::size_t count) const
    {
        uint32_t sum = 0;
        for (std::size_t i = count; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }

    // The position p with PrefixSum(p) <= rank < PrefixSum(p + 1): where the unit numbered `rank`
    // (from 0) sits. Requires rank < the total count. Written without data-dependent branches, as the
    // descent's direction is unpredictable.
    std::size_t FindByRank(uint32_t rank) const
    {
        std::size_t position = 0;
        for (std::size_t step = topBit_; step > 0; step /= 2) {
            const uint32_t count = tree_[position + step];
            const bool right = count <= rank;
            position += right ? step : 0;
            rank -= right ? count : 0;
        }
        return position;
    }

private:
    std::vector<uint32_t> tree_{0};
    std::size_t topBit_ = 0;
};

} // namespace pellora
