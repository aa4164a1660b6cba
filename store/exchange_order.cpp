// How the exchange procedure moves elements, and why the computation below is exact.
//
// Pass 0 keeps a running maximum at position 0: whenever element j holds a strictly larger key than
// the one now at position 0, the two change places, so the previous maximum lands where the new one
// was found. Only position 0 and these record positions change.
//
// Before pass i (i >= 1), positions 0..i-1 are in non-decreasing key order and hold a largest key of
// the whole list at i-1. Let x be the element at position i and G_p < ... < G_m the groups of equal
// keys in the prefix that are strictly greater than key(x). Going j = 0..i-1, the first exchange puts x
// at the first position of G_p and brings that group's first element to position i; each later
// exchange happens exactly at the first position of the next strictly greater group, leaving the
// carried element there and bringing that group's first element to position i. The carried element at
// the end belongs to G_m, the largest key, so no j > i exchanges and positions after i stay untouched.
// Net effect: x joins the end of its own group, and every group with a key greater than x's rotates
// left by one (its first element moves to its end, one position further right). The elements that
// take part in exchanges are x (when some key is larger than x's) and the first element of each of
// those groups.
//
// So every group of equal keys behaves as a queue: an insertion with its key appends at the back; an
// insertion with a smaller key moves the front to the back. Those queue events are gathered per group
// with a Fenwick tree over key ranks (rotations = insertions of smaller keys between two appends).
// An append puts the new element between the back and the front of the queue's cyclic order, and a
// rotation only moves the front, so at every moment the queue is the group's final order restricted
// to the elements present, read cyclically from the front. The final queue is therefore rebuilt
// backwards: undoing r rotations moves the front back by r among the elements still present, and
// undoing an append removes the element just before the front, which is the appended one. Slots are
// found by rank with a second Fenwick tree, and the elements rotated in each phase (the r elements
// from the front, all of them when r reaches the queue's size) are marked with a "next unmarked slot"
// union-find, so each slot is marked at most once. Everything runs in O(n log n).
#include "store/exchange_order.h"

#include "store/fenwick_tree.h"

#include <algorithm>
#include <numeric>

namespace pellora {

namespace {

// Pass 0 over ranks: fills `atPosition` with the element at each position afterwards.
bool RunFirstPass(std::span<const uint32_t> ranks, std::vector<uint32_t>& atPosition, std::vector<uint8_t>& exchanged)
{
    const auto n = static_cast<uint32_t>(ranks.size());
    atPosition.resize(n);
    std::iota(atPosition.begin(), atPosition.end(), 0u);
    bool any = false;
    uint32_t front = 0;
    for (uint32_t j = 1; j < n; ++j) {
        if (ranks[j] > ranks[front]) {
            atPosition[j] = front;
            exchanged[front] = 1;
            exchanged[j] = 1;
            front = j;
            any = true;
        }
    }
    if (n > 0) {
        atPosition[0] = front;
    }
    return any;
}

// Finds the smallest slot >= slot that is still present and not yet marked; slots removed or marked
// point past themselves. The sentinel at the end always points to itself.
uint32_t NextOpenSlot(std::vector<uint32_t>& next, uint32_t slot)
{
    while (next[slot] != slot) {
        next[slot] = next[next[slot]];
        slot = next[slot];
    }
    return slot;
}

// Rebuilds one group's final order. members[k] is the k-th element appended to the group and
// rotations[k] the number of rotations between that append and the next (or the end). Writes the
// members into order[first..first+count) and marks the ones that were rotated.
class GroupRebuilder {
public:
    void Rebuild(std::span<const uint32_t> members, std::span<const uint32_t> rotations, uint32_t* order,
                 std::vector<uint8_t>& exchanged)
    {
        const auto count = static_cast<uint32_t>(members.size());
        if (count == 1) {
            order[0] = members[0];
            if (rotations[0] > 0) {
                exchanged[members[0]] = 1;
            }
            return;
        }
        present_.Reset(count, 1);
        next_.resize(count + 1);
        std::iota(next_.begin(), next_.end(), 0u);
        slotMarked_.assign(count, 0);
        openSlots_ = count;

        uint32_t front = 0; // rank of the front among the slots still present
        for (uint32_t size = count; size >= 1; --size) {
            const uint32_t rotated = rotations[size - 1];
            front = (front + size - rotated % size) % size;
            if (openSlots_ == 0) {
                // Every element still present was already found rotated: nothing left to mark.
            } else if (rotated >= size) {
                MarkSlots(0, count - 1);
            } else if (rotated > 0) {
                const uint32_t lastRank = (front + rotated - 1) % size;
                const auto firstSlot = static_cast<uint32_t>(present_.FindByRank(front));
                const auto lastSlot = static_cast<uint32_t>(present_.FindByRank(lastRank));
                if (front <= lastRank) {
                    MarkSlots(firstSlot, lastSlot);
                } else {
                    MarkSlots(firstSlot, count - 1);
                    MarkSlots(0, lastSlot);
                }
            }
            const uint32_t backRank = (front + size - 1) % size;
            const auto backSlot = static_cast<uint32_t>(present_.FindByRank(backRank));
            const uint32_t member = members[size - 1];
            order[backSlot] = member;
            if (slotMarked_[backSlot]) {
                exchanged[member] = 1;
            } else {
                --openSlots_;
            }
            present_.Add(backSlot, -1);
            next_[backSlot] = backSlot + 1;
            if (backRank < front) {
                --front;
            }
        }
    }

private:
    void MarkSlots(uint32_t first, uint32_t last)
    {
        for (uint32_t slot = NextOpenSlot(next_, first); slot <= last; slot = NextOpenSlot(next_, slot)) {
            slotMarked_[slot] = 1;
            next_[slot] = slot + 1;
            --openSlots_;
        }
    }

    FenwickTree present_;
    std::vector<uint32_t> next_;
    std::vector<uint8_t> slotMarked_;
    uint32_t openSlots_ = 0; // slots present and not marked
};

} // namespace

ExchangeOrder FirstPassOrder(std::span<const uint32_t> ranks)
{
    ExchangeOrder result;
    result.exchanged.assign(ranks.size(), 0);
    result.anyExchanged = RunFirstPass(ranks, result.order, result.exchanged);
    return result;
}

ExchangeOrder FullExchangeOrder(std::span<const uint32_t> ranks)
{
    const auto n = static_cast<uint32_t>(ranks.size());
    ExchangeOrder result;
    result.exchanged.assign(n, 0);
    std::vector<uint32_t> atPosition;
    result.anyExchanged = RunFirstPass(ranks, atPosition, result.exchanged);
    if (n < 2) {
        result.order = std::move(atPosition);
        return result;
    }

    const uint32_t rankCount = *std::max_element(ranks.begin(), ranks.end()) + 1;
    if (rankCount == 1) {
        // All keys equal: nothing is ever exchanged.
        result.order = std::move(atPosition);
        return result;
    }

    // Groups laid out by rank: group r occupies [groupStart[r], groupStart[r+1]), which is also where
    // it ends in the sorted list.
    std::vector<uint32_t> groupStart(rankCount + 1, 0);
    for (uint32_t rank : ranks) {
        ++groupStart[rank + 1];
    }
    std::partial_sum(groupStart.begin(), groupStart.end(), groupStart.begin());

    // Appends in insertion order, each with the number of smaller keys inserted before it. Element
    // atPosition[0] holds a largest key and is the prefix at the start of pass 1.
    std::vector<uint32_t> members(n);
    std::vector<uint32_t> smallerBefore(n);
    std::vector<uint32_t> filled(groupStart.begin(), groupStart.end() - 1);
    const uint32_t largest = ranks[atPosition[0]];
    FenwickTree inserted;
    inserted.Reset(rankCount, 0);
    for (uint32_t position = 0; position < n; ++position) {
        const uint32_t element = atPosition[position];
        const uint32_t rank = ranks[element];
        const uint32_t slot = filled[rank]++;
        members[slot] = element;
        if (position == 0) {
            smallerBefore[slot] = 0;
            continue;
        }
        smallerBefore[slot] = inserted.PrefixSum(rank);
        inserted.Add(rank, 1);
        if (rank < largest) {
            result.anyExchanged = true;
            result.exchanged[element] = 1;
        }
    }

    // Rotations per phase: smaller insertions between one append and the next, or the end.
    std::vector<uint32_t> rotations(n);
    for (uint32_t rank = 0; rank < rankCount; ++rank) {
        const uint32_t begin = groupStart[rank];
        const uint32_t end = groupStart[rank + 1];
        if (begin == end) {
            continue;
        }
        for (uint32_t slot = begin; slot + 1 < end; ++slot) {
            rotations[slot] = smallerBefore[slot + 1] - smallerBefore[slot];
        }
        rotations[end - 1] = inserted.PrefixSum(rank) - smallerBefore[end - 1];
    }

    result.order.resize(n);
    GroupRebuilder rebuilder;
    const std::span<const uint32_t> allMembers(members);
    const std::span<const uint32_t> allRotations(rotations);
    for (uint32_t rank = 0; rank < rankCount; ++rank) {
        const uint32_t begin = groupStart[rank];
        const uint32_t count = groupStart[rank + 1] - begin;
        if (count == 0) {
            continue;
        }
        rebuilder.Rebuild(allMembers.subspan(begin, count), allRotations.subspan(begin, count),
                          result.order.data() + begin, result.exchanged);
    }
    return result;
}

} // namespace pellora
