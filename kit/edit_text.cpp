/*
 * Holds the key filters and text normalisation of the numeric edit field as plain functions on
 * byte strings. NormalizedEditText runs the steps in order. Unknown characters become NULs, an
 * empty text becomes "0", and decimal mode checks its separators. ClampToRange then swaps an
 * out-of-range value for the bound's text, and FormatFixedDecimals rewrites decimal texts. The
 * result is cut at the first NUL. Both number formatters break std::to_chars scientific output
 * into digits and an exponent with SplitScientific, then round on those digits as text.
 */
#include "kit/edit_text.h"

#include "platform/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace pellora {

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The part of a text that parses and the field see: everything before the first NUL.
std::string_view BeforeFirstNul(std::string_view text)
{
    // With no NUL, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

// A double as its significant decimal digits and the power of ten of the first one, from a text in
// the form "d.ddde+XX" or "de+XX" written by std::to_chars.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Example: "-1.234e-03" gives negative, digits "1234" and exponent -3; the point is skipped
// because only digits are collected.
DecimalDigits SplitScientific(std::string_view text)
{
    DecimalDigits result;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        result.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i)
        if (IsDigit(text[i])) result.digits += text[i];
    if (i < text.size()) {
        const std::string exponent(text.substr(i + 1));
        // std::atoi reads the sign after 'e', so "e+03" gives 3 and "e-03" gives -3.
        result.exponent = std::atoi(exponent.c_str());
    }
    return result;
}

// The value as an integer, rounded to the nearest one with halves to even (the default rounding
// mode), or a range error when it has no 64-bit value.
int64_t RoundHalfEvenToInt64(double value)
{
    const double rounded = std::nearbyint(value);
    // Example: 2.5 gives 2 and 3.5 gives 4; 2^63 itself is excluded because int64_t cannot hold
    // it, while -2^63 can be held.
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        throw std::range_error("the bound has no 64-bit integer value");
    return static_cast<int64_t>(rounded);
}

// The range step of the normalisation for one mode; a parse that fails gives "0". The text is the
// full working copy (with any NULs); only the part before the first NUL is read.
void ClampToRange(std::string& text, const NumberRules& rules)
{
    const std::string_view head = BeforeFirstNul(text);
    switch (rules.mode) {
    case mNumEdit: {
        int32_t value = 0;
        if (!TryStrToInt(head, value)) {
            text = "0";
            return;
        }
        // Both checks test the value read before any replacement, so when both hold the minimum's
        // text wins; a bound beyond 64 bits throws, and NormalizedEditText then uses "0".
        if (value > rules.valueMax) text = IntegerBoundText(rules.valueMax);
        if (!(value >= rules.valueMin)) text = IntegerBoundText(rules.valueMin);
        return;
    }
    case mFloatEdit: {
        double value = 0.0;
        if (!TryParseDecimal(head, rules.decimalSeparator, value)) {
            text = "0";
            return;
        }
        if (value > rules.valueMax) text = FormatGeneralNumber(rules.valueMax, rules.decimalSeparator);
        if (!(value >= rules.valueMin)) text = FormatGeneralNumber(rules.valueMin, rules.decimalSeparator);
        return;
    }
    case mHexEdit: {
        int32_t value = 0;
        // Hex text is read by TryStrToInt with "$" put in front, and the 32-bit result is compared
        // with the double bounds.
        if (!TryStrToInt("$" + std::string(head), value)) {
            text = "0";
            return;
        }
        if (value > rules.valueMax) text = HexBoundText(rules.valueMax);
        if (!(value >= rules.valueMin)) text = HexBoundText(rules.valueMin);
        return;
    }
    case mTextEdit: return;
    }
}

} // namespace

int32_t RoundHalfUp(double x)
{
    if (std::isnan(x)) return 0;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Both limits are the first values whose truncation plus one would leave the int32 range, so
    // the cast and the increment below never overflow.
    if (x >= 2147483647.5) return kMax;
    if (x <= -2147483649.0) return kMin;
    const double integerPart = std::trunc(x);
    const int32_t result = static_cast<int32_t>(integerPart);
    // Example: 2.5 gives 3, while -2.5 has part -2 and difference -0.5, so it gives -2.
    return x - integerPart >= 0.5 ? result + 1 : result;
}

bool EditModeAcceptsKey(EditFieldMode mode, char key, char decimalSeparator)
{
    if (mode == mTextEdit) return true;
    // Backspace and Enter are editing keys and pass before the mode's own set is checked.
    if (key == kBackspace || key == kEnter) return true;
    switch (mode) {
    case mNumEdit: return IsDigit(key) || key == '+' || key == '-';
    case mFloatEdit: return IsDigit(key) || key == '+' || key == '-' || key == decimalSeparator;
    case mHexEdit: return IsHexDigit(key);
    case mTextEdit: return true;
    }
    return false;
}

bool EditModeTextSetHas(EditFieldMode mode, char c, char decimalSeparator)
{
    switch (mode) {
    case mNumEdit: return IsDigit(c) || c == '+' || c == '-' || c == kBackspace || c == kEnter;
    case mFloatEdit:
        return IsDigit(c) || c == '+' || c == '-' || c == kBackspace || c == kEnter || c == decimalSeparator;
    // Unlike the key filter, hex mode's set holds no Backspace or Enter, so such bytes cut a hex
    // text.
    case mHexEdit: return IsHexDigit(c);
    case mTextEdit: return true;
    }
    return false;
}

bool TryParseDecimal(std::string_view text, char decimalSeparator, double& value)
{
    size_t i = 0;
    bool negative = false;
    // One leading sign is taken; a second sign fails the end check below.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t integerStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    const std::string_view integerDigits = text.substr(integerStart, i - integerStart);
    std::string_view fractionDigits;
    if (i < text.size() && text[i] == decimalSeparator) {
        const size_t fractionStart = ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        fractionDigits = text.substr(fractionStart, i - fractionStart);
    }
    // Example with '.': "-" and "." have no digits and fail, while ".5" and "5." pass as 0.5 and
    // 5.
    if (i != text.size() || (integerDigits.empty() && fractionDigits.empty())) return false;

    // Rebuilt in the form std::from_chars reads, whatever the separator is.
    std::string plain = negative ? "-" : "";
    plain += integerDigits.empty() ? std::string_view("0") : integerDigits;
    if (!fractionDigits.empty()) {
        plain += '.';
        plain += fractionDigits;
    }
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    // An out-of-range magnitude makes from_chars report an error, so such a text fails rather than
    // giving infinity.
    if (error != std::errc() || end != plain.data() + plain.size()) return false;
    value = parsed;
    return true;
}

std::string FormatFixedDecimals(double value, int32_t decimals, char decimalSeparator)
{
    if (!std::isfinite(value)) throw std::range_error("no finite number");
    // A negative count gives no decimals and no separator; a count above kMaxFormattedDecimals is
    // capped.
    const size_t places = static_cast<size_t>(std::clamp(decimals, int32_t{0}, kMaxFormattedDecimals));

    char buffer[64];
    // Scientific form without a precision gives the shortest digits that read back as the same
    // double.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const DecimalDigits number = SplitScientific(std::string_view(buffer, written.ptr - buffer));

    // Integer and fraction digits of the shortest exact text, without an exponent.
    std::string integerDigits;
    std::string fractionDigits;
    // Example: 0.001234 is "1.234e-03", so the point position is -2, the fraction is "00" + "1234"
    // and the integer part is "0".
    const int pointPosition = number.exponent + 1; // digits before the separator
    if (value == 0.0) {
        integerDigits = "0";
    } else if (pointPosition <= 0) {
        integerDigits = "0";
        fractionDigits = std::string(static_cast<size_t>(-pointPosition), '0') + number.digits;
    } else if (static_cast<size_t>(pointPosition) >= number.digits.size()) {
        // Example: 1500 has digits "15" and point position 4, so the integer part is "15" padded
        // to "1500".
        integerDigits = number.digits + std::string(pointPosition - number.digits.size(), '0');
    } else {
        integerDigits = number.digits.substr(0, pointPosition);
        fractionDigits = number.digits.substr(pointPosition);
    }

    // Halves away from zero: the magnitude is rounded up when the first dropped digit is 5 or more.
    bool roundUp = false;
    if (fractionDigits.size() > places) {
        // Only the first dropped digit decides: 2.675 with two places has fraction "675", and its
        // '5' turns "267" into "268", giving "2.68".
        roundUp = fractionDigits[places] >= '5';
        fractionDigits.resize(places);
    } else {
        fractionDigits.append(places - fractionDigits.size(), '0');
    }
    std::string all = integerDigits + fractionDigits;
    if (roundUp) {
        size_t i = all.size();
        while (i > 0 && all[i - 1] == '9') all[--i] = '0';
        if (i == 0)
            all.insert(all.begin(), '1');
        else
            ++all[i - 1];
    }
    std::string integerPart = all.substr(0, all.size() - places);
    const std::string fractionPart = all.substr(all.size() - places);
    const size_t firstSignificant = integerPart.find_first_not_of('0');
    integerPart = firstSignificant == std::string::npos ? "0" : integerPart.substr(firstSignificant);

    const bool isZero = all.find_first_not_of('0') == std::string::npos;
    // A value that rounds to zero gets no minus sign: -0.001 with two places gives "0.00".
    std::string result = number.negative && !isZero ? "-" : "";
    result += integerPart;
    if (places > 0) {
        result += decimalSeparator;
        result += fractionPart;
    }
    return result;
}

std::string FormatGeneralNumber(double value, char decimalSeparator)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0.0) return "0";

    char buffer[64];
    // Precision 14 in scientific form gives 15 significant digits, rounded by to_chars; trailing
    // zeros are cut next, so 1234.5 keeps digits "12345".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    DecimalDigits number = SplitScientific(std::string_view(buffer, written.ptr - buffer));
    const size_t lastSignificant = number.digits.find_last_not_of('0');
    number.digits.resize(lastSignificant == std::string::npos ? 1 : lastSignificant + 1);

    std::string result = number.negative ? "-" : "";
    const int exponent = number.exponent;
    // Example: 1.5e-6 has exponent -6 and is written "1.5E-6"; 1e15 becomes "1E15".
    if (exponent >= 15 || exponent < -5) {
        result += number.digits[0];
        if (number.digits.size() > 1) {
            result += decimalSeparator;
            result += number.digits.substr(1);
        }
        result += 'E';
        result += std::to_string(exponent);
        return result;
    }
    // Example: 0.00012 has exponent -4 and becomes "0." + "000" + "12".
    if (exponent < 0) {
        result += '0';
        result += decimalSeparator;
        result += std::string(static_cast<size_t>(-exponent - 1), '0');
        result += number.digits;
        return result;
    }
    const size_t integerCount = static_cast<size_t>(exponent) + 1;
    // Example: 1234.5 has 4 integer digits, giving "1234" and ".5"; 120000 pads "12" to six
    // digits.
    if (number.digits.size() <= integerCount) {
        result += number.digits + std::string(integerCount - number.digits.size(), '0');
    } else {
        result += number.digits.substr(0, integerCount);
        result += decimalSeparator;
        result += number.digits.substr(integerCount);
    }
    return result;
}

std::string IntegerBoundText(double bound)
{
    return std::to_string(RoundHalfEvenToInt64(bound));
}

std::string HexBoundText(double bound)
{
    const uint64_t pattern = static_cast<uint64_t>(RoundHalfEvenToInt64(bound));
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    uint64_t rest = pattern;
    // The do loop writes at least one digit, so a bound of zero gives "0".
    do {
        digits.insert(digits.begin(), kDigits[rest & 0xF]);
        rest >>= 4;
    } while (rest != 0);

    // Example: a bound of 255 gives "FF" and a width of RoundHalfUp(15.9375) = 15, so 13 zeros go
    // in front; a negative bound gives a width of 0 or less and no padding.
    const int32_t width = RoundHalfUp(bound / 16);
    if (width <= 32 && static_cast<int32_t>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

std::string NormalizedEditText(std::string_view text, const NumberRules& rules)
{
    if (rules.mode == mTextEdit) return std::string(text);
    const char separator = rules.decimalSeparator;

    // Characters outside the set become NULs: the text keeps its length, and everything from the
    // first NUL on is invisible to the parses and to the field.
    std::string working(text);
    // Example in integer mode: "12a3" becomes "12", a NUL and "3", which every later step reads as
    // "12".
    for (char& c : working)
        if (!EditModeTextSetHas(rules.mode, c, separator)) c = '\0';

    // Only a text that was empty from the start is empty here.
    if (working.empty()) working = "0";

    if (rules.mode == mFloatEdit) {
        // A lone separator becomes "0" plus the separator, which TryParseDecimal reads as zero.
        if (working.size() == 1 && working[0] == separator) working = std::string("0") + separator;
        // Separators are counted in the whole text, also after a NUL.
        if (std::count(working.begin(), working.end(), separator) > 1) working = "0";
    }

    // Clamping comes before the fixed format, so the formatted value is the clamped one.
    if (rules.valueRange) {
        try {
            // A bound text throws std::range_error for a bound beyond 64 bits; the whole text then
            // becomes "0".
            ClampToRange(working, rules);
        } catch (const std::exception&) {
            working = "0";
        }
    }

    if (rules.mode == mFloatEdit && rules.decimals > 0) {
        try {
            double value = 0.0;
            // Example: "+" fails the parse and, with two decimals, is written as "0.00".
            if (!TryParseDecimal(BeforeFirstNul(working), separator, value)) value = 0.0;
            working = FormatFixedDecimals(value, rules.decimals, separator);
        } catch (const std::exception&) {
            working = FormatFixedDecimals(0.0, rules.decimals, separator);
        }
    }

    // The cut comes last, so texts that clamping or formatting left alone lose what follows their
    // first NUL here.
    return std::string(BeforeFirstNul(working));
}

} // namespace pellora
