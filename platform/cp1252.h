#pragma once
// The system's single-byte code page is windows-1252: texts are bytes and pass through unchanged.
// These helpers convert at the edges, where bytes meet Unicode (form escapes, locale texts, display).
#include <string>
#include <string_view>

namespace pellora {

// The windows-1252 byte of a Unicode code point, or '?' when the code page has none.
char Cp1252FromCodePoint(char32_t codePoint);

// The Unicode code point that a windows-1252 byte stands for (undefined bytes map to themselves).
char32_t Cp1252ToCodePoint(unsigned char byte);

// windows-1252 bytes as UTF-8, for showing them as characters.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 text as windows-1252 bytes, "?" for every character without a byte. Invalid UTF-8 sequences
// become "?" too.
std::string Utf8ToCp1252(std::string_view utf8);

// Letter case in windows-1252 (ASCII and the accented letters of the code page).
unsigned char Cp1252Lower(unsigned char byte);

// Case-insensitive equality of two windows-1252 texts.
bool AnsiSameText(std::string_view a, std::string_view b);

} // namespace pellora
