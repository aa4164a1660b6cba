#include "kit/QEL_strings.h"

#include "platform/cp1252.h"

#include <cstdio>

std::string NumberToText(int32_t value, int32_t digits)
{
    char buffer[32];
    if (digits <= 0)
        std::snprintf(buffer, sizeof buffer, "%d", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.*d", digits > 20 ? 20 : digits, value);
    return buffer;
}

int32_t FindText(std::string_view needle, std::string_view text)
{
    const size_t at = text.find(needle);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::string EncodeText64(std::string_view data)
{
    std::string out;
    out.reserve((data.size() * 8 + 5) / 6);
    uint32_t accumulator = 0;
    int pending = 0;
    for (const char c : data) {
        accumulator = (accumulator << 8) | static_cast<unsigned char>(c);
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out += kText64Alphabet[accumulator >> pending];
            accumulator &= (1u << pending) - 1;
        }
    }
    if (pending != 0) out += kText64Alphabet[accumulator << (6 - pending)];
    return out;
}

namespace {

// The value of each byte as a symbol, -1 for bytes outside the alphabet.
struct SymbolTable {
    int8_t value[256];
    constexpr SymbolTable() : value()
    {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (size_t i = 0; i < kText64Alphabet.size(); ++i)
            value[static_cast<unsigned char>(kText64Alphabet[i])] = static_cast<int8_t>(i);
    }
};
constexpr SymbolTable kSymbols;

} // namespace

std::string DecodeText64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 6 / 8);
    uint32_t accumulator = 0;
    int pending = 0;
    for (const char c : text) {
        const int value = kSymbols.value[static_cast<unsigned char>(c)];
        if (value < 0) break;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out += static_cast<char>(accumulator >> pending);
            accumulator &= (1u << pending) - 1;
        }
    }
    return out;
}

void ReplaceText(std::string& text, std::string_view oldPattern, std::string_view newPattern, bool ignoreCase)
{
    if (oldPattern.empty() || newPattern.empty() || oldPattern == newPattern) return;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const bool match = i + oldPattern.size() <= text.size() &&
            (ignoreCase ? AnsiSameText(std::string_view(text).substr(i, oldPattern.size()), oldPattern)
                        : std::string_view(text).substr(i, oldPattern.size()) == oldPattern);
        if (match) {
            out += newPattern;
            i += oldPattern.size();
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}
