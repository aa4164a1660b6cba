/*
 * Parses integers under the rules stated with TryStrToInt, in one pass over the text: blanks, then
 * a sign, then a hex prefix, then digits. StrToInt and StrToIntDef both call TryStrToInt and
 * differ only in what they do when it fails.
 */
#include "platform/convert.h"

namespace pellora {

namespace {

// Gives -1 for anything that is not a hex digit, which makes the hex loop reject the whole text.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool TryStrToInt(std::string_view text, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    // A lone "$", "x" or "X" is checked first, so for "0x1F" the '0' fails this test and the
    // two-character prefix below is taken.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Text with no digits after the sign or prefix is rejected, such as "", "-" or "$".
    if (i >= text.size()) return false;

    uint64_t magnitude = 0;
    if (hex) {
        for (; i < text.size(); ++i) {
            const int d = HexDigitValue(text[i]);
            if (d < 0) return false;
            magnitude = magnitude * 16 + static_cast<uint64_t>(d);
            // Checked after every digit, so the value stays below 2^36 and cannot overflow;
            // leading zeros are allowed.
            if (magnitude > 0xFFFFFFFFull) return false;
        }
        // A 32-bit pattern: $FFFFFFFF reads as -1.
        uint32_t pattern = static_cast<uint32_t>(magnitude);
        // The negation wraps in unsigned arithmetic, so "-$1" gives 0xFFFFFFFF, which is -1.
        if (negative) pattern = 0u - pattern;
        value = static_cast<int32_t>(pattern);
        return true;
    }

    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Trailing blanks land here too and are rejected.
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        // 2147483648 is let through so that "-2147483648" parses; the check below rejects it when
        // there is no minus sign.
        if (magnitude > 2147483648ull) return false;
    }
    if (!negative && magnitude > 2147483647ull) return false;
    // The negation is done in 64 bits because negating 2147483648 as an int32_t would overflow.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return true;
}

int32_t StrToInt(std::string_view text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value)) throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback)
{
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

} // namespace pellora
