#include "web/html_text.h"

#include "kit/QEL_strings.h"

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string LineBreaksToHtml(std::string_view text)
{
    std::string copy(text);
    ReplaceText(copy, "\r\n", "<br>", true);
    return copy;
}
