// The rank-based computation of the exchange procedure against the procedure itself, run literally
// on keys: every short list over a few values, then larger random lists.
#include "store/exchange_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace pellora;

namespace {

using Ranks = std::vector<uint32_t>;

// for i, for j != i: exchange when key(j) > key(i); only i = 0 when firstPassOnly.
ExchangeOrder LiteralExchange(const Ranks& ranks, bool firstPassOnly)
{
    const auto n = static_cast<uint32_t>(ranks.size());
    ExchangeOrder result;
    result.order.resize(n);
    std::iota(result.order.begin(), result.order.end(), 0u);
    result.exchanged.assign(n, 0);
    const uint32_t passes = firstPassOnly ? std::min<uint32_t>(n, 1) : n;
    for (uint32_t i = 0; i < passes; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i || ranks[result.order[j]] <= ranks[result.order[i]]) continue;
            result.exchanged[result.order[i]] = 1;
            result.exchanged[result.order[j]] = 1;
            std::swap(result.order[i], result.order[j]);
            result.anyExchanged = true;
        }
    }
    return result;
}

// Equal values share a rank, larger values get larger ranks, ranks count from 0 without gaps.
Ranks Dense(const Ranks& values)
{
    Ranks sorted = values;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    Ranks ranks;
    for (uint32_t value : values) {
        ranks.push_back(static_cast<uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin()));
    }
    return ranks;
}

std::string Describe(const Ranks& ranks)
{
    std::string text = "ranks";
    for (uint32_t rank : ranks) text += " " + std::to_string(rank);
    return text;
}

void ExpectSameAsLiteral(const Ranks& ranks)
{
    const ExchangeOrder expected = LiteralExchange(ranks, false);
    const ExchangeOrder actual = FullExchangeOrder(ranks);
    ASSERT_EQ(actual.order, expected.order) << Describe(ranks);
    ASSERT_EQ(actual.exchanged, expected.exchanged) << Describe(ranks);
    ASSERT_EQ(actual.anyExchanged, expected.anyExchanged) << Describe(ranks);

    const ExchangeOrder expectedFirst = LiteralExchange(ranks, true);
    const ExchangeOrder actualFirst = FirstPassOrder(ranks);
    ASSERT_EQ(actualFirst.order, expectedFirst.order) << Describe(ranks);
    ASSERT_EQ(actualFirst.exchanged, expectedFirst.exchanged) << Describe(ranks);
    ASSERT_EQ(actualFirst.anyExchanged, expectedFirst.anyExchanged) << Describe(ranks);
}

// Every list of `length` values drawn from 0..values-1.
void CheckEveryList(uint32_t length, uint32_t values)
{
    Ranks digits(length, 0);
    while (true) {
        ExpectSameAsLiteral(Dense(digits));
        if (testing::Test::HasFatalFailure()) return;
        uint32_t k = 0;
        while (k < length && ++digits[k] == values) digits[k++] = 0;
        if (k == length) return;
    }
}

} // namespace

TEST(ExchangeOrder, MatchesTheProcedureOnEveryShortList)
{
    // Lengths up to 6 with every pattern of ties; 7 and 8 with few distinct keys, where ties and
    // the rotations of equal-key groups are densest.
    for (uint32_t length = 0; length <= 6; ++length) {
        CheckEveryList(length, std::max<uint32_t>(length, 1));
        if (HasFatalFailure()) return;
    }
    CheckEveryList(7, 4);
    CheckEveryList(8, 3);
}

TEST(ExchangeOrder, MatchesTheProcedureOnLongRandomLists)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        const uint32_t length = std::uniform_int_distribution<uint32_t>(50, 400)(random);
        // From two distinct keys (long runs of ties) up to all keys distinct.
        const uint32_t values = std::uniform_int_distribution<uint32_t>(0, 3)(random) == 0
                                    ? length
                                    : std::uniform_int_distribution<uint32_t>(2, 12)(random);
        Ranks keys(length);
        for (uint32_t& key : keys) key = std::uniform_int_distribution<uint32_t>(0, values - 1)(random);
        // Already ordered and reversed lists are the common inputs of a second sort.
        if (round % 10 == 1) std::sort(keys.begin(), keys.end());
        if (round % 10 == 2) std::sort(keys.rbegin(), keys.rend());
        ExpectSameAsLiteral(Dense(keys));
        if (HasFatalFailure()) return;
    }
}
