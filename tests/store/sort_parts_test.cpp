// The sort's helpers on their own: key ranks, and recognising a line that rewriting would not change.
#include "store/key_ranks.h"
#include "store/stored_line_check.h"
#include "store/task_line.h"

#include "common/text_functions.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

using namespace pellora;

TEST(KeyRanks, EqualKeysShareARankAndTextsCompareAsUnsignedBytes)
{
    const std::vector<std::string_view> texts = {"b", "", "\xE9", "Z", "a", "ab", "b", "(none)", "", "a"};
    EXPECT_EQ(RankTextKeys(texts), (std::vector<uint32_t>{5, 0, 6, 2, 3, 4, 5, 1, 0, 3}));
    const std::vector<int32_t> numbers = {7, INT32_MIN, -1, 7, INT32_MAX, 0, -1};
    EXPECT_EQ(RankNumberKeys(numbers), (std::vector<uint32_t>{3, 0, 1, 3, 4, 2, 1}));
    EXPECT_TRUE(RankTextKeys({}).empty());

    // Many keys, few of them distinct: the ranks agree with sorting the keys.
    std::mt19937 random(7);
    std::vector<std::string> owned;
    for (int k = 0; k < 5000; ++k) owned.push_back("key " + std::to_string(random() % 300));
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    const std::vector<uint32_t> ranks = RankTextKeys(keys);
    for (int k = 1; k < 5000; ++k) {
        ASSERT_EQ(ranks[k] < ranks[k - 1], keys[k] < keys[k - 1]);
        ASSERT_EQ(ranks[k] == ranks[k - 1], keys[k] == keys[k - 1]);
    }
}

TEST(StoredLineCheck, AgreesWithWritingTheLineAgain)
{
    Task item;
    item.task = "Buy milk";
    item.person = "Ann";
    item.number = 0;
    item.date = "1.2.2008";
    const std::string line = TaskToLine(item);
    const std::string hex = EncodeText64("Buy milk") + ";" + EncodeText64("Ann") + ";" + EncodeText64("$0") + ";" +
                            EncodeText64("1.2.2008") + ";";
    // A line differs from its rewrite by its number's spelling, text after the last field, a missing
    // field, padding bits that are not zero, or any changed symbol.
    const std::vector<std::string> lines = {line,
                                            hex,
                                            line + "x",
                                            line.substr(0, line.size() - 1),
                                            line.substr(0, line.find(';') + 1),
                                            "GdLv86rfR6j;GMvk;C0;CIuoBZ8mC3W;",
                                            "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3X;",
                                            "",
                                            ";;;;"};
    for (const std::string& candidate : lines) {
        EXPECT_EQ(LineMatchesTask(candidate, item), candidate == line) << candidate;
    }

    // Random records with every byte value and extreme numbers, and their lines with one symbol off.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        Task any;
        for (std::string* text : {&any.task, &any.person, &any.date}) {
            text->clear();
            for (uint32_t k = random() % 7; k > 0; --k) text->push_back(static_cast<char>(random() % 256));
        }
        any.number = static_cast<int32_t>(random());
        if (round % 50 == 0) any.number = round % 100 == 0 ? INT32_MIN : INT32_MAX;
        std::string written = TaskToLine(any);
        ASSERT_TRUE(LineMatchesTask(written, any));
        written[random() % written.size()] ^= 1;
        ASSERT_EQ(LineMatchesTask(written, any), written == TaskToLine(any));
    }
}
