#pragma once
// Decoding of URL-encoded form fields and request paths.
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// Resolves the %-escapes of a text, left to right: "%XX" is the byte with the hexadecimal value XX;
// "%uXXXX" (or "%UXXXX") is the character with that code, converted to windows-1252 ("?" when the code
// page has no byte for it). A "%" consumes the characters of its escape even when they are not
// hexadecimal digits or the text ends early; an escape whose characters do not form a hexadecimal
// number adds nothing. Every other character is kept.
std::string DecodeEscapes(std::string_view text);

// One form field as sent: every "+" becomes a blank, then the escapes are resolved.
std::string DecodeFormField(std::string_view piece);

// The form-field text cut at every "&", each piece decoded whole (so an encoded "=" may split a name
// later). An empty piece gives an empty line; a final "&" adds no line; an empty text gives no lines.
std::vector<std::string> DecodeFormFields(std::string_view text);

} // namespace pellora
