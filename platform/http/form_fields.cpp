#include "platform/http/form_fields.h"

#include "platform/cp1252.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

namespace pellora {

namespace {

std::optional<uint32_t> HexValue(std::string_view digits)
{
    if (digits.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit; // at most four digits: no overflow
    }
    return value;
}

// Appends the text with its escapes resolved; with plusIsBlank, every "+" outside an escape becomes
// a blank (inside one it is no hexadecimal digit either way, so turning it first changes nothing).
void AppendDecoded(std::string& out, std::string_view text, bool plusIsBlank)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '%') {
            out.push_back(plusIsBlank && c == '+' ? ' ' : c);
            ++i;
            continue;
        }
        if (i + 1 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
            // "%u" and four hexadecimal digits: a character code; near the end, what remains.
            if (auto code = HexValue(text.substr(i + 2, 4)))
                out.push_back(Cp1252FromCodePoint(static_cast<char32_t>(*code)));
            i += 6;
        } else {
            // "%" and two hexadecimal digits: a byte; near the end, what remains.
            if (auto byte = HexValue(text.substr(i + 1, 2))) out.push_back(static_cast<char>(*byte));
            i += 3;
        }
    }
}

} // namespace

std::string DecodeEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendDecoded(out, text, false);
    return out;
}

std::string DecodeFormField(std::string_view piece)
{
    std::string out;
    out.reserve(piece.size());
    AppendDecoded(out, piece, true);
    return out;
}

FormFields::FormFields(std::string_view text)
{
    // Decoding never lengthens a piece, so every end fits when the whole text does.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("form-field text too long");
    text_.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        AppendDecoded(text_, text.substr(start, amp - start), true);
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        start = amp + 1;
    }
}

} // namespace pellora
