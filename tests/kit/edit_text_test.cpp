// The numeric field's text rules without a window: number formats, rounding and the guarantee that
// normalisation takes any bytes without failing.
#include "kit/edit_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace pellora;

namespace {

TEST(RoundHalfUpTest, CutsTowardZeroAndAddsOneFromAHalfUpward)
{
    const struct {
        double x;
        int32_t expected;
    } cases[] = {
        {0.0, 0},
        {0.49, 0},
        {0.5, 1},
        {15.9375, 16},
        {0.9375, 1},
        {2.4999, 2},
        // For negative x the fractional part is negative: the result is the integer part.
        {-0.5, 0},
        {-0.0625, 0},
        {-1.7, -1},
        {-62.5, -62},
        // Outside the 32-bit range the result saturates instead of overflowing.
        {1e20, std::numeric_limits<int32_t>::max()},
        {-1e20, std::numeric_limits<int32_t>::min()},
        {2147483647.6, std::numeric_limits<int32_t>::max()},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfUp(c.x), c.expected) << "x = " << c.x;
}

TEST(BoundTextTest, GeneralFormatUsesFifteenSignificantDigitsAndTheSeparator)
{
    const struct {
        double value;
        char separator;
        const char* expected;
    } cases[] = {
        {2.5, '.', "2.5"},         {2.5, ',', "2,5"},
        {100.0, '.', "100"},       {-7.25, '.', "-7.25"},
        {0.1 + 0.2, '.', "0.3"},   {1.0 / 3.0, '.', "0.333333333333333"},
        {0.00001, '.', "0.00001"}, {123456789012345.0, '.', "123456789012345"},
        {1e15, '.', "1E15"},       {1.5e20, '.', "1.5E20"},
        {0.000001, '.', "1E-6"},   {-2.5e-7, ',', "-2,5E-7"},
        {0.0, '.', "0"},           {-0.0, '.', "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneralNumber(c.value, c.separator), c.expected) << c.value;
}

TEST(BoundTextTest, IntegerAndHexBoundsRoundHalvesToEven)
{
    EXPECT_EQ(IntegerBoundText(10.5), "10");
    EXPECT_EQ(IntegerBoundText(11.5), "12");
    EXPECT_EQ(IntegerBoundText(-2.5), "-2");
    EXPECT_EQ(HexBoundText(255), "00000000000000FF"); // 16 digits: RoundHalfUp(255 / 16)
    EXPECT_EQ(HexBoundText(15), "F"); // 1 digit
    EXPECT_EQ(HexBoundText(0), "0"); // no padding for a count of 0
    EXPECT_EQ(HexBoundText(24.5), "18"); // 24 after halves-to-even, 2 digits
    EXPECT_EQ(HexBoundText(-1), "FFFFFFFFFFFFFFFF"); // 64-bit two's complement
    EXPECT_EQ(HexBoundText(1000), "3E8"); // 63 digits asked: above 32, no padding
    EXPECT_EQ(HexBoundText(512), std::string(29, '0') + "200"); // exactly 32 digits
    EXPECT_THROW(IntegerBoundText(1e30), std::range_error);
    EXPECT_THROW(HexBoundText(std::numeric_limits<double>::infinity()), std::range_error);
}

TEST(FixedDecimalsTest, RoundsTheDecimalTextWithHalvesAwayFromZero)
{
    const struct {
        double value;
        int32_t decimals;
        const char* expected;
    } cases[] = {
        {3.14159, 2, "3.14"},
        {2.999, 2, "3.00"},
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        // 2.675 has no exact double; its shortest text is what the user typed.
        {2.675, 2, "2.68"},
        {9.995, 2, "10.00"},
        {99.5, 0, "100"},
        {0.0, 3, "0.000"},
        {-0.001, 2, "0.00"},
        {1e-7, 2, "0.00"},
        {0.006, 2, "0.01"},
        {1.5, 1, "1.5"},
        {1e20, 1, "100000000000000000000.0"},
        {5e-324, 1, "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFixedDecimals(c.value, c.decimals, '.'), c.expected) << c.value;
    EXPECT_EQ(FormatFixedDecimals(1.25, 1, ','), "1,3");
    // A huge count is bounded rather than making a text of billions of zeros.
    EXPECT_EQ(FormatFixedDecimals(1, std::numeric_limits<int32_t>::max(), '.').size(),
              2u + static_cast<size_t>(kMaxFormattedDecimals));
}

TEST(ParseDecimalTest, AcceptsSignDigitsAndOneSeparatorOnly)
{
    double value = 0;
    EXPECT_TRUE(TryParseDecimal("-12.5", '.', value));
    EXPECT_EQ(value, -12.5);
    EXPECT_TRUE(TryParseDecimal("+.5", '.', value));
    EXPECT_EQ(value, 0.5);
    EXPECT_TRUE(TryParseDecimal("0.", '.', value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(TryParseDecimal("3,25", ',', value));
    EXPECT_EQ(value, 3.25);
    for (const char* bad : {"", "-", ".", "+-1", "1.2.3", "1e5", "12\r", " 1", "3.25x"})
        EXPECT_FALSE(TryParseDecimal(bad, '.', value)) << bad;
    EXPECT_FALSE(TryParseDecimal("1" + std::string(400, '0'), '.', value)); // beyond the double range
}

// Random bytes in every mode, with and without a range and decimals: normalisation never throws,
// and a numeric result holds only characters of the mode's set.
TEST(NormalizedEditTextTest, TakesAnyBytesWithoutFailing)
{
    std::mt19937 random(1234);
    const std::string alphabet = std::string("0123456789+-.,abcfxzAF$ \b\r\n") + '\0' + "\xFF";
    for (int round = 0; round < 3000; ++round) {
        NumberRules rules;
        rules.mode = static_cast<EditFieldMode>(random() % 4);
        rules.valueRange = random() % 2 == 0;
        const double bounds[] = {0.0, -1.0, 2.5, 255.0, 1e300, -1e300, 1e-9, 4294967296.0};
        rules.valueMin = bounds[random() % 8];
        rules.valueMax = bounds[random() % 8];
        rules.decimals = static_cast<int32_t>(random() % 5) - 1;
        rules.decimalSeparator = random() % 2 ? '.' : ',';
        std::string text;
        const size_t length = random() % 14;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];

        std::string result;
        ASSERT_NO_THROW(result = NormalizedEditText(text, rules)) << text;
        if (rules.mode == mTextEdit) {
            EXPECT_EQ(result, text);
            continue;
        }
        EXPECT_EQ(result.find('\0'), std::string::npos);
        // Bound texts may carry an exponent ("1E300"); everything else stays within the set.
        if (rules.valueRange && rules.mode == mFloatEdit) continue;
        for (const char c : result)
            EXPECT_TRUE(EditModeTextSetHas(rules.mode, c, rules.decimalSeparator))
                << "'" << text << "' gave '" << result << "'";
    }
}

} // namespace
