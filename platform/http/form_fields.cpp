#include "platform/http/form_fields.h"

#include "platform/cp1252.h"

#include <cstdint>
#include <optional>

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

} // namespace

std::string DecodeEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '%') {
            out.push_back(c);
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
    return out;
}

std::string DecodeFormField(std::string_view piece)
{
    std::string blanks(piece);
    for (char& c : blanks)
        if (c == '+') c = ' ';
    return DecodeEscapes(blanks);
}

std::vector<std::string> DecodeFormFields(std::string_view text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) {
            fields.push_back(DecodeFormField(text.substr(start)));
            break;
        }
        fields.push_back(DecodeFormField(text.substr(start, amp - start)));
        start = amp + 1;
    }
    return fields;
}

} // namespace pellora
