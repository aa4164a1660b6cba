#pragma once
// Text helpers for building pages: keep what users typed from being read as markup, and show their
// line breaks as HTML breaks.
#include <cstddef>
#include <string>
#include <string_view>

namespace pellora {

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;" in one left-to-right pass, so an "&"
// produced by the replacement is not replaced again. Every other byte stays as it is.
std::string EscapeHtml(std::string_view text);

// Every CR LF pair becomes "<br>"; a lone CR or a lone LF stays.
std::string LineBreaksToHtml(std::string_view text);

// The same two, appending their result to out.
void AppendEscapedHtml(std::string& out, std::string_view text);
void AppendLineBreaksToHtml(std::string& out, std::string_view text);

// Both in one pass, written at `to` for a page builder that fills its own buffer: text escaped as
// EscapeHtml does, and when lineBreaks is set every CR LF pair made "<br>" as LineBreaksToHtml then
// would. Returns the end of what it wrote; `to` must have room for MostEscapedBytes(text.size())
// bytes, and those past the end returned hold junk (runs and markup are written in whole blocks).
char* WriteEscapedHtml(char* to, std::string_view text, bool lineBreaks);

inline constexpr size_t kEscapeSlack = 16;
constexpr size_t MostEscapedBytes(size_t textBytes)
{
    return textBytes * 6 + kEscapeSlack; // '"' -> "&quot;"
}

} // namespace pellora
