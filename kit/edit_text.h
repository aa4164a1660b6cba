#pragma once
// The rules of the kit's numeric edit field that do not depend on a window: which characters each
// edit mode lets through, and how a field's text is normalised to an integer, a decimal number or a
// hexadecimal number. Texts are windows-1252 bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace pellora {

// What the text of an edit field must be.
enum EditFieldMode : uint8_t { mNumEdit = 0, mFloatEdit = 1, mTextEdit = 2, mHexEdit = 3 };

// The integer part of x (cut toward zero), plus one when x minus that part is at least 0.5; for
// negative x that difference is negative, so the result is the integer part. Values outside the
// 32-bit range saturate, NaN gives 0.
int32_t RoundHalfUp(double x);

// Whether a typed character passes the filter of a mode (Backspace and Enter pass in every mode).
bool EditModeAcceptsKey(EditFieldMode mode, char key, char decimalSeparator);

// Whether a character belongs to the text set of a mode; characters outside it cut the text.
bool EditModeTextSetHas(EditFieldMode mode, char c, char decimalSeparator);

// Everything the normalisation depends on besides the text.
struct NumberRules {
    EditFieldMode mode = mTextEdit;
    bool valueRange = false;
    double valueMin = 0.0;
    double valueMax = 0.0;
    int32_t decimals = 2;
    char decimalSeparator = '.';
};

// The text a field shows after normalisation: cut before the first character outside the mode's
// set, "0" for an empty text, at most one decimal separator, clamped to the range when it applies,
// and in a fixed count of decimals in decimal mode. In text mode the text is returned unchanged.
// Never throws for any input: texts that cannot be read as numbers become zero.
std::string NormalizedEditText(std::string_view text, const NumberRules& rules);

// The largest count of decimals the fixed decimal format writes; larger counts are treated as this
// (a double has no digits beyond it, and an unbounded count would make an unbounded text).
inline constexpr int32_t kMaxFormattedDecimals = 340;

// The value in the fixed format "0." followed by `decimals` zeros: at least one digit before the
// separator, exactly `decimals` after it, rounded with halves away from zero (on the shortest
// decimal text that reads back as the same double), no minus sign on a result of zero.
std::string FormatFixedDecimals(double value, int32_t decimals, char decimalSeparator);

// The general number format of the kit (up to 15 significant digits, no trailing zeros, the given
// separator; an exponent "E" form below 0.00001 and from 1E15 on).
std::string FormatGeneralNumber(double value, char decimalSeparator);

// A bound written as hexadecimal text: rounded to the nearest integer (halves to even), upper-case
// digits, zero-padded to RoundHalfUp(bound / 16) digits (no padding above 32 digits), a negative
// value as the sixteen digits of its 64-bit two's complement. Throws std::range_error when the
// bound has no 64-bit integer value.
std::string HexBoundText(double bound);

// A bound rounded to the nearest integer (halves to even) in decimal. Throws std::range_error when
// the bound has no 64-bit integer value.
std::string IntegerBoundText(double bound);

// Reads a decimal number: an optional sign, digits, an optional separator and digits, at least one
// digit and nothing else. False when the text is no such number or lies beyond the double range.
bool TryParseDecimal(std::string_view text, char decimalSeparator, double& value);

} // namespace pellora
