/*
 * Checks the integer parsing against a table of texts. Each case says whether TryStrToInt must
 * accept the text and, if it does, which value it must give. A second test covers the throwing
 * form, StrToInt, and the defaulting form, StrToIntDef.
 */
#include "platform/convert.h"

#include <gtest/gtest.h>

using namespace pellora;

namespace {

struct Case {
    const char* text;
    bool valid;
    int32_t value;
};

TEST(StrToInt, AcceptsDecimalAndHexadecimalForms)
{
    // Leading blanks are accepted, but trailing blanks and tabs are not. "$", "x", "X", "0x" and
    // "0X" start hexadecimal, and up to eight hex digits wrap into the signed range, so $FFFFFFFF
    // gives -1 and $80000000 gives INT32_MIN. Decimal 2147483648 is out of range.
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-7", true, -7},
        {"+3", true, 3},
        {"   3", true, 3},
        {" -12", true, -12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"$1", true, 1},
        {"$FFFFFFFF", true, -1},
        {"x10", true, 16},
        {"X1f", true, 31},
        {"0x1F90", true, 8080},
        {"0X10", true, 16},
        {"-$10", true, -16},
        {"$80000000", true, INT32_MIN},
        {"", false, 0},
        {" ", false, 0},
        {"abc", false, 0},
        {"3 ", false, 0},
        {"1.5", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"+-3", false, 0},
        {"--3", false, 0},
        {"\t3", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // The value starts at 12345, which no valid case expects, so a parse that returns true
        // without writing the value still fails the check below.
        int32_t value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.valid) << "'" << c.text << "'";
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(StrToInt, RaisesWithTheQuotedText)
{
    try {
        StrToInt("abc");
        FAIL() << "no error raised";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
    }
    // The empty text throws just as "abc" does, so StrToInt never quietly returns a value for a
    // failed parse.
    EXPECT_THROW(StrToInt(""), ConvertError);
    EXPECT_EQ(StrToIntDef("x", 82), 82);
    EXPECT_EQ(StrToIntDef("8080", 82), 8080);
}

} // namespace
