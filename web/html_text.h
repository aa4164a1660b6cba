#pragma once
// Text helpers for building pages: keep what users typed from being read as markup, and show their
// line breaks as HTML breaks.
#include <string>
#include <string_view>

namespace pellora {

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;" in one left-to-right pass, so an "&"
// produced by the replacement is not replaced again. Every other byte stays as it is.
std::string EscapeHtml(std::string_view text);

// Every CR LF pair becomes "<br>"; a lone CR or a lone LF stays.
std::string LineBreaksToHtml(std::string_view text);

// The same two, appending their result to out: the page builder adds each stored text straight to
// the page instead of making a new string per cell.
void AppendEscapedHtml(std::string& out, std::string_view text);
void AppendLineBreaksToHtml(std::string& out, std::string_view text);

} // namespace pellora
