// The numeric edit field's rules on any text and any settings: normalisation never fails, keeps a
// text field's text and leaves a number field without a range holding only its mode's characters; the
// number formats stay within their stated lengths. (A second pass may still change the result, and
// that is intended: an emptied text becomes "0", a separator left alone after a cut becomes "0.".)
#include "kit/edit_text.h"
#include "tests/fuzz/fuzz_input.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    NumberRules rules;
    const uint8_t flags = input.Take<uint8_t>();
    rules.mode = static_cast<EditFieldMode>(flags % 4);
    rules.valueRange = (flags & 4) != 0;
    rules.valueMin = input.Take<double>();
    rules.valueMax = input.Take<double>();
    rules.decimals = input.Take<int16_t>();
    // The separator comes from the locale: a point or a comma.
    rules.decimalSeparator = (flags & 8) != 0 ? ',' : '.';
    const std::string text(input.Rest());

    const std::string shown = NormalizedEditText(text, rules);
    if (rules.mode == mTextEdit) {
        if (shown != text) std::abort();
    } else if (!rules.valueRange) {
        // A clamped text is a bound's own text, which may be in the general number format with an
        // exponent ("1E-312"); only without a range is the result made of the mode's characters.
        for (const char c : shown) {
            if (!EditModeTextSetHas(rules.mode, c, rules.decimalSeparator)) std::abort();
        }
    }

    double value = 0;
    if (TryParseDecimal(text, rules.decimalSeparator, value) && !std::isfinite(value)) std::abort();
    const double number = rules.valueMin;
    if (std::isfinite(number)) { // the fixed format refuses what is not a finite number
        const std::string fixed = FormatFixedDecimals(number, rules.decimals, rules.decimalSeparator);
        if (fixed.size() > 320 + static_cast<size_t>(kMaxFormattedDecimals) + 3) std::abort();
    }
    (void)FormatGeneralNumber(number, rules.decimalSeparator);
    for (const double bound : {rules.valueMin, rules.valueMax}) {
        try {
            (void)HexBoundText(bound);
            (void)IntegerBoundText(bound);
        } catch (const std::range_error&) {
        }
    }
    (void)RoundHalfUp(number);
    return 0;
}
