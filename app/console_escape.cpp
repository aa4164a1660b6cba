/*
 * Each byte becomes one piece, either a backslash escape or its UTF-8 character, and pieces are
 * appended until the next one would pass maxBytes.
 */
#include "app/console_escape.h"

#include "platform/cp1252.h"

namespace pellora {

namespace {

// The escape of one byte, or nothing when the byte is shown as its character.
bool AppendEscape(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\\': out += "\\\\"; return true;
    case '\r': out += "\\r"; return true;
    case '\n': out += "\\n"; return true;
    case '\t': out += "\\t"; return true;
    default: break;
    }
    const char32_t codePoint = Cp1252ToCodePoint(byte);
    // Code points below 0x20, DEL and 0x80 to 0x9F get a hex escape; for example, byte 0x1B
    // becomes \x1b.
    if (codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint <= 0x9F)) return false;
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
    return true;
}

} // namespace

std::string EscapeForConsole(std::string_view line, std::size_t maxBytes)
{
    std::string out;
    out.reserve(std::min(line.size() + line.size() / 4, maxBytes) + 32);
    std::string piece;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char byte = line[i];
        piece.clear();
        if (!AppendEscape(piece, static_cast<unsigned char>(byte))) piece = Cp1252ToUtf8(std::string_view(&byte, 1));
        if (out.size() + piece.size() > maxBytes) {
            // Cut example: in a 10-byte line whose fourth piece would not fit (i = 3), the marker
            // says 7 more bytes, counting that byte and the rest.
            out += " ... [" + std::to_string(line.size() - i) + " more bytes]";
            return out;
        }
        out += piece;
    }
    return out;
}

} // namespace pellora
