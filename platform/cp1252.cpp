/*
 * Converts between windows-1252 bytes and Unicode. kHighControls is the only table: it covers
 * bytes 0x80..0x9F, and every other byte is its own code point. The UTF-8 converters run on these
 * single-character mappings, and AnsiSameText compares texts byte by byte through Cp1252Lower.
 */
#include "platform/cp1252.h"

#include <array>

namespace pellora {

namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Chooses the 1- to 4-byte form from the code point's range. For example, 0xE9 is below 0x800, so
// it becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

char32_t Cp1252ToCodePoint(unsigned char byte)
{
    // The table index is the byte minus 0x80, so byte 0x85 reads entry 5.
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

char Cp1252FromCodePoint(char32_t codePoint)
{
    // Code points 0x80..0x9F are not taken directly: they are found only if the table holds them,
    // as it does for 0x81, which maps back to byte 0x81.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<char>(codePoint);
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == codePoint) return static_cast<char>(0x80 + i);
    return '?';
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // This is only a lower bound: each byte of 0x80 or above grows to two or three UTF-8 bytes.
    out.reserve(bytes.size());
    for (const char c : bytes) AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        // The lead byte decides how many continuation bytes follow and how many of its own bits
        // carry payload: 7, 5, 4 or 3.
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte, or a lead of 0xF8 or above, becomes one '?' and consumes
            // one byte.
            out += '?';
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the text counts as invalid.
            if (i + k >= utf8.size()) {
                valid = false;
                break;
            }
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Only the lead byte is consumed, so the bytes after it are read again. For "\xC3A"
            // this gives "?A", and each stray continuation byte gives its own '?'.
            out += '?';
            ++i;
            continue;
        }
        out += Cp1252FromCodePoint(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

unsigned char Cp1252Lower(unsigned char byte)
{
    if (byte >= 'A' && byte <= 'Z') return static_cast<unsigned char>(byte + 32);
    // Upper-case accented letters sit 32 below their lower-case forms. 0xD7 is excluded and stays
    // as it is, and so does 0xDF, which lies above the range.
    if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return static_cast<unsigned char>(byte + 32);
    switch (byte) {
    case 0x8A: return 0x9A; // S caron
    case 0x8C: return 0x9C; // OE
    case 0x8E: return 0x9E; // Z caron
    case 0x9F: return 0xFF; // Y diaeresis
    default: return byte;
    }
}

bool AnsiSameText(std::string_view a, std::string_view b)
{
    // The lower-casing maps one byte to one byte, so texts of different lengths can never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Cp1252Lower(static_cast<unsigned char>(a[i])) != Cp1252Lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace pellora
