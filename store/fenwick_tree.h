#pragma once
// Counts over positions 0..size-1 with prefix sums and "which position holds the k-th unit" in
// O(log size) each. The exchange sort uses it both for counting smaller keys and for finding the
// k-th slot that is still occupied.
#include <cstddef>
#include <cstdint>
#include <vector>

class FenwickTree {
public:
    // Sets the size and every count to `initial` (0 or 1 in practice), in O(size).
    void Reset(std::size_t size, uint32_t initial)
    {
        tree_.assign(size + 1, 0);
        for (std::size_t i = 1; i <= size; ++i) {
            tree_[i] += initial;
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= size) {
                tree_[parent] += tree_[i];
            }
        }
        topBit_ = 1;
        while (topBit_ * 2 <= size) {
            topBit_ *= 2;
        }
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
        for (std::size_t i = count; i > 0; i -= i & (~i + 1)) {
            sum += tree_[i];
        }
        return sum;
    }

    // The position p with PrefixSum(p) <= rank < PrefixSum(p + 1): where the unit numbered `rank`
    // (from 0) sits. Requires rank < the total count.
    std::size_t FindByRank(uint32_t rank) const
    {
        std::size_t position = 0;
        for (std::size_t step = topBit_; step > 0; step /= 2) {
            const std::size_t next = position + step;
            if (next < tree_.size() && tree_[next] <= rank) {
                position = next;
                rank -= tree_[next];
            }
        }
        return position;
    }

private:
    std::vector<uint32_t> tree_{0};
    std::size_t topBit_ = 1;
};
