/*
 * Header lookups scan the fields in the order they were added. Names are compared with ASCII-only
 * case folding, so every byte outside A to Z must match exactly.
 */
#include "platform/http/http_headers.h"

namespace pellora {

bool SameAsciiText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<std::string_view> HttpHeaders::Find(std::string_view name) const
{
    // The first match wins, so a repeated header gives its earliest value; Count tells whether
    // there were more.
    for (const Field& field : fields_)
        if (SameAsciiText(field.name, name)) return std::string_view(field.value);
    return std::nullopt;
}

std::size_t HttpHeaders::Count(std::string_view name) const
{
    std::size_t count = 0;
    for (const Field& field : fields_)
        if (SameAsciiText(field.name, name)) ++count;
    return count;
}

} // namespace pellora
