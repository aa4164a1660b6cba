/*
 * Tests the line format on its own: TaskToLine encodes a record into one text line, LineToTask
 * decodes a line into a record, and SplitTaskLine cuts a line into its four fields. The cases pin
 * the field order, the separator rules, how far a damaged line is read, the integer conversion
 * used for the number, and the defaults that empty texts become.
 */
#include "common/text_functions.h"
#include "platform/convert.h"
#include "store/task_line.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace pellora;

namespace {

// Compares all four fields, tagging each failure with the line under test.
void ExpectItem(const Task& actual, const Task& expected, const std::string& label)
{
    EXPECT_EQ(actual.person, expected.person) << label;
    EXPECT_EQ(actual.task, expected.task) << label;
    EXPECT_EQ(actual.number, expected.number) << label;
    EXPECT_EQ(actual.date, expected.date) << label;
}

TEST(TaskToLine, EncodesTaskFirstAndEndsEveryFieldWithSemicolon)
{
    // Fields are written as task, person, number, date, each followed by ";": in the last case the
    // first field holds the two-letter task and the second the one-letter person. An empty text
    // gives an empty field, while the numbers 0 and -1 still give non-empty ones.
    const struct {
        Task item;
        const char* line;
    } cases[] = {
        {Item("Ann", "Buy milk", 0, "1.2.2008"), "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;"},
        {Item("", "Call Bob", 0, ""), "Gs5iR212Rs8;;C0;;"},
        {Item("", "", -1, ""), ";;BJ4;;"},
        {Item("a", "ab", 0, "abc"), "OM8;OG;C0;OM9Z;"},
    };
    for (const auto& c : cases) EXPECT_EQ(TaskToLine(c.item), c.line) << c.line;
}

TEST(LineToTask, ReadsUntilTheFirstMissingSemicolonAndKeepsTheRest)
{
    // Every case starts from a record that already holds values, as a reused record does.
    const Task before = Item("p", "t", 5, "d");
    // With n separators the first n fields are decoded and the field after them takes its default,
    // while fields further on keep the record's old values: with none the task alone becomes
    // "(nothing)", and after two the number becomes 0 although no number field follows.
    const struct {
        const char* line;
        Task expected;
    } cases[] = {
        {"X", Item("p", "(nothing)", 5, "d")},
        {"", Item("p", "(nothing)", 5, "d")},
        {"GdLv86rfR6i;", Item("(none)", "Buy milk", 5, "d")},
        {"GdLv86rfR6i;GMvk", Item("(none)", "Buy milk", 5, "d")},
        {"GdLv86rfR6i;GMvk;", Item("Ann", "Buy milk", 0, "d")},
        {"GdLv86rfR6i;GMvk;C0", Item("Ann", "Buy milk", 0, "d")},
        {"GdLv86rfR6i;GMvk;BJ4;", Item("Ann", "Buy milk", -1, "(none)")},
        {"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;", Item("Ann", "Buy milk", 0, "1.2.2008")},
        {"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;trailing;GMvk;", Item("Ann", "Buy milk", 0, "1.2.2008")},
        {";;;;", Item("(none)", "(nothing)", 0, "(none)")},
        // A field that decodes to nothing ("O", or a character outside the alphabet) takes the default.
        {"O;=GMvk;;O;", Item("(none)", "(nothing)", 0, "(none)")},
        {"OG=OG;GMvk;;CIuoBZ8mC3W;", Item("Ann", "a", 0, "1.2.2008")},
    };
    for (const auto& c : cases) {
        Task item = before;
        LineToTask(c.line, item);
        ExpectItem(item, c.expected, c.line);
    }
}

TEST(SplitTaskLine, GivesTheFourFieldsOfAWholeLineAndRefusesADamagedOne)
{
    using Fields = std::vector<std::string>;
    // Long fields put the separators at every place of the blocks the line is searched in.
    const std::string longField(37, 'A');
    // A line is whole only when it holds four separators; what follows the fourth is ignored, and
    // with fewer the split fails and gives no fields.
    const struct {
        std::string line;
        bool whole;
        Fields fields;
    } cases[] = {
        {"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;", true, {"GdLv86rfR6i", "GMvk", "C0", "CIuoBZ8mC3W"}},
        {";;;;", true, {"", "", "", ""}},
        {"a;b;c;d;trailing;e;", true, {"a", "b", "c", "d"}}, // what follows the fourth ";" is ignored
        {"a;b;c;d", false, {}},
        {"a;b;c;", false, {}},
        {"a;", false, {}},
        {"no separators", false, {}},
        {"", false, {}},
        {longField + ";" + longField + "x;;" + longField + ";", true, {longField, longField + "x", "", longField}},
        {longField + ";;" + longField + ";", false, {}},
    };
    for (const auto& c : cases) {
        std::string_view fields[4];
        ASSERT_EQ(SplitTaskLine(c.line, fields), c.whole) << c.line;
        if (c.whole) {
            EXPECT_EQ((Fields{fields, fields + 4}), c.fields) << c.line;
        }
    }
    // Every place of a separator in a 40-byte line.
    for (size_t at = 0; at + 3 < 40; ++at) {
        std::string line(40, 'x');
        // Four adjacent separators at offset at: the first field is every byte before them, and
        // the fourth field, between the third and fourth separator, is empty.
        line.replace(at, 4, ";;;;");
        std::string_view fields[4];
        ASSERT_TRUE(SplitTaskLine(line, fields)) << at;
        EXPECT_EQ(fields[0], line.substr(0, at)) << at;
        EXPECT_EQ(fields[3], "") << at;
    }
}

TEST(LineToTask, NumberFieldUsesTheIntegerConversion)
{
    // The number goes through the integer conversion, which here accepts leading spaces, a plus
    // sign, the whole int32 range and hexadecimal written with "$" or "0x", "$FFFFFFFF" giving -1.
    const struct {
        const char* text;
        int32_t number;
    } cases[] = {{"0", 0},          {"-1", -1},  {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"  +42", 42},
                 {"$FFFFFFFF", -1}, {"0x10", 16}};
    for (const auto& c : cases) {
        Task item;
        // Only the number field holds text; the empty fields around it take defaults and are not
        // checked.
        LineToTask(";;" + EncodeText64(c.text) + ";;", item);
        EXPECT_EQ(item.number, c.number) << c.text;
    }
}

TEST(LineToTask, NumberFieldThatIsNoIntegerRaisesWithTheDecodedText)
{
    // Each bad field raises ConvertError quoting the decoded text: one past INT32_MAX and a
    // trailing space are refused, and a field that decodes to empty text raises, unlike an empty
    // field, which reads as 0.
    const struct {
        std::string field;
        const char* message;
    } cases[] = {
        {"OG", "'a' is not a valid integer value"},
        {"O", "'' is not a valid integer value"},
        {EncodeText64("2147483648"), "'2147483648' is not a valid integer value"},
        {EncodeText64("1 "), "'1 ' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        Task item;
        try {
            LineToTask("GdLv86rfR6i;GMvk;" + c.field + ";CIuoBZ8mC3W;", item);
            ADD_FAILURE() << "no error for " << c.field;
        } catch (const ConvertError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(TaskLine, RoundTripsAnyBytesAndTurnsEmptyTextsIntoDefaults)
{
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    const struct {
        Task item;
        Task expected;
    } cases[] = {
        {Item("Ann", "line one\r\nline two; three", 0, "1.2.2008"),
         Item("Ann", "line one\r\nline two; three", 0, "1.2.2008")},
        {Item(everyByte, everyByte, INT32_MIN, everyByte), Item(everyByte, everyByte, INT32_MIN, everyByte)},
        {Item("", "", 7, ""), Item("(none)", "(nothing)", 7, "(none)")},
    };
    for (const auto& c : cases) {
        const std::string line = TaskToLine(c.item);
        // No CR or LF may appear in an encoded line whatever bytes the record holds, because
        // loading splits lines at those bytes.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        // The target starts with other values, so every field is shown to be overwritten; empty
        // texts come back as "(none)" and "(nothing)" while the number 7 survives.
        Task item = Item("x", "y", 99, "z");
        LineToTask(line, item);
        ExpectItem(item, c.expected, line);
    }
}

} // namespace
