#pragma once
// The kit's string helpers: number text, byte search, the 6-bit field encoding and replacement.
#include <cstdint>
#include <string>
#include <string_view>

namespace pellora {

// A 32-bit signed integer as decimal text. When digits is 0 or less: plain decimal, "-" before
// negative values, no leading zeros. Otherwise zero-padded on the left to at least `digits` digits.
std::string NumberToText(int32_t value, int32_t digits);

// Position, counting from 1, of the first occurrence of needle in text (byte for byte); 0 when absent.
int32_t FindText(std::string_view needle, std::string_view text);

// The alphabet of the field encoding, value 0 first.
inline constexpr std::string_view kText64Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

// Bytes as 6-bit symbols, most significant bit first, Base64's grouping without "=" filler.
std::string EncodeText64(std::string_view data);

// The reverse; stops at the first character outside the alphabet, drops pending bits.
std::string DecodeText64(std::string_view text);

// DecodeText64 into out, replacing what out held but keeping its capacity, so that a caller that
// decodes many fields into the same strings allocates only while they grow. text must not view out.
void DecodeText64Into(std::string_view text, std::string& out);

// DecodeText64 written at bytes, for a caller that fills its own buffer; returns the end of the
// decoded bytes. bytes must have room for text.size() * 6 / 8 + kText64DecodeSlack bytes: sixteen
// symbols are decoded at a time, the rest of a text as a whole block too, and the bytes written past
// the decoded ones are junk.
inline constexpr size_t kText64DecodeSlack = 16;
char* DecodeText64To(std::string_view text, char* bytes);
// The same without the instructions DecodeText64To uses when the processor has them (SSSE3): what
// it does on a processor without, here so that tests can compare the two anywhere.
char* DecodeText64WithSse2(std::string_view text, char* bytes);

// Replaces every occurrence of oldPattern in text by newPattern, left to right, without overlaps and
// without scanning inserted text again. Does nothing when either pattern is empty or when they are
// equal. With ignoreCase, occurrences are found without regard to letter case (windows-1252).
void ReplaceText(std::string& text, std::string_view oldPattern, std::string_view newPattern, bool ignoreCase);

// Appends text to out with the replacements ReplaceText would make, so that a page builder can add a
// replaced text without an intermediate string.
void AppendReplacedText(std::string& out, std::string_view text, std::string_view oldPattern,
                        std::string_view newPattern, bool ignoreCase);

} // namespace pellora
