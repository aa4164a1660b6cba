#include "web/html_text.h"

#include "kit/QEL_strings.h"

#include <algorithm>

namespace {

// For each byte: the markup that replaces it, and how many bytes longer that markup is than the byte
// (0 for every byte without a meaning in HTML).
struct EscapeTable {
    std::string_view markup[256];
    unsigned char growth[256];
    constexpr EscapeTable() : markup(), growth()
    {
        Set('&', "&amp;");
        Set('<', "&lt;");
        Set('>', "&gt;");
        Set('"', "&quot;");
    }
    constexpr void Set(char byte, std::string_view replacement)
    {
        markup[static_cast<unsigned char>(byte)] = replacement;
        growth[static_cast<unsigned char>(byte)] = static_cast<unsigned char>(replacement.size() - 1);
    }
};
constexpr EscapeTable kEscapes;

} // namespace

void AppendEscapedHtml(std::string& out, std::string_view text)
{
    // First the length of the result, so that out grows once and is then filled in place; most texts
    // hold no markup byte at all and are copied whole.
    size_t growth = 0;
    for (const char c : text) growth += kEscapes.growth[static_cast<unsigned char>(c)];
    if (growth == 0) {
        out += text;
        return;
    }
    const size_t start = out.size();
    out.resize(start + text.size() + growth);
    char* to = out.data() + start;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (kEscapes.growth[byte] == 0) {
            *to++ = c;
        } else {
            const std::string_view markup = kEscapes.markup[byte];
            to = std::copy(markup.begin(), markup.end(), to);
        }
    }
}

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscapedHtml(out, text);
    return out;
}

void AppendLineBreaksToHtml(std::string& out, std::string_view text)
{
    AppendReplacedText(out, text, "\r\n", "<br>", true);
}

std::string LineBreaksToHtml(std::string_view text)
{
    std::string copy(text);
    ReplaceText(copy, "\r\n", "<br>", true);
    return copy;
}
