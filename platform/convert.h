#pragma once
// Text-to-integer conversion with the exact rules our stored data and form fields rely on.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pellora {

// Raised when a text is no integer; the message is "'<text>' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const std::string& message) : std::runtime_error(message) {}
};

// Optional leading blanks, one optional "+" or "-", then either decimal digits whose value lies in
// the signed 32-bit range, or hexadecimal digits after "$", "x", "X", "0x" or "0X" taken as a 32-bit
// pattern ("$FFFFFFFF" is -1). Nothing may follow the digits.
bool TryStrToInt(std::string_view text, int32_t& value);

// As TryStrToInt, but raises ConvertError for text that is no integer.
int32_t StrToInt(std::string_view text);

// As TryStrToInt, giving `fallback` for text that is no integer.
int32_t StrToIntDef(std::string_view text, int32_t fallback);

} // namespace pellora
