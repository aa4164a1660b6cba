#include "web/html_text.h"

#include "common/short_block.h"
#include "common/text_functions.h"

#include <algorithm>
#include <cstring>

namespace pellora {

namespace {

// The markup that replaces each byte, padded to eight bytes so that it is written with one store of
// known size (the writer's slack takes the padding); size 0 for every byte without a meaning in HTML.
struct Markup {
    char text[8] = {};
    unsigned char size = 0;
};

struct EscapeTable {
    Markup markup[256];
    constexpr EscapeTable() : markup()
    {
        Set('&', "&amp;");
        Set('<', "&lt;");
        Set('>', "&gt;");
        Set('"', "&quot;");
    }
    constexpr void Set(char byte, std::string_view replacement)
    {
        Markup& entry = markup[static_cast<unsigned char>(byte)];
        for (size_t i = 0; i < replacement.size(); ++i) entry.text[i] = replacement[i];
        entry.size = static_cast<unsigned char>(replacement.size());
    }
};
constexpr EscapeTable kEscapes;

// One bit for each byte of a block of (up to) sixteen at `block` that the writer stops at: a markup
// byte, or CR when it makes line breaks.
unsigned StopMask(const char* block, size_t size, bool lineBreaks)
{
#if defined(__SSE2__)
    const __m128i bytes = size == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(block))
                                     : LoadShortBlock(block, size, 'a'); // filled up with a byte that never stops
    // The four markup bytes are two pairs that differ in one bit: '<' 0x3C and '>' 0x3E in bit 1,
    // '"' 0x22 and '&' 0x26 in bit 2; setting that bit finds both of a pair with one comparison.
    const __m128i angles = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
    const __m128i others = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(4)), _mm_set1_epi8('&'));
    __m128i stops = _mm_or_si128(angles, others);
    if (lineBreaks) stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
#else
    unsigned mask = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(block[i]);
        if (kEscapes.markup[c].size != 0 || (lineBreaks && c == '\r')) mask |= 1u << i;
    }
    return mask;
#endif
}

// Copies the bytes from `from` to `end`; may write up to kEscapeSlack bytes more.
char* CopyRun(char* to, const char* from, const char* end)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time, the last (shorter) piece put together without reading past the end
    // and stored whole: a libc call per short run costs more than the run.
    for (; end - from >= 16; from += 16, to += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    const auto rest = static_cast<size_t>(end - from);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), LoadShortBlock(from, rest, 0));
    return to + rest;
#else
    std::memcpy(to, from, static_cast<size_t>(end - from));
    return to + (end - from);
#endif
}

} // namespace

char* WriteEscapedHtml(char* to, std::string_view text, bool lineBreaks)
{
    // Bytes are written in runs: a run ends at a byte to replace, which is written as its markup, or
    // at a CR LF pair, written as a break; a lone CR stays in the run. No markup holds CR or LF, so
    // escaping and breaking in one pass gives what escaping first and breaking the result then gives.
    const char* const end = text.data() + text.size();
    const char* runStart = text.data();
    for (const char* block = text.data(); block < end; block += 16) {
        for (unsigned stops = StopMask(block, std::min<size_t>(16, end - block), lineBreaks); stops != 0;
             stops &= stops - 1) {
            const char* at = block + __builtin_ctz(stops);
            if (*at == '\r') {
                if (at + 1 == end || at[1] != '\n') continue;
                to = CopyRun(to, runStart, at);
                std::memcpy(to, "<br>", 4);
                to += 4;
                runStart = at + 2;
                continue;
            }
            to = CopyRun(to, runStart, at);
            const Markup& markup = kEscapes.markup[static_cast<unsigned char>(*at)];
            std::memcpy(to, markup.text, sizeof markup.text);
            to += markup.size;
            runStart = at + 1;
        }
    }
    return CopyRun(to, runStart, end);
}

void AppendEscapedHtml(std::string& out, std::string_view text)
{
    const size_t start = out.size();
    out.resize(start + MostEscapedBytes(text.size()));
    out.resize(static_cast<size_t>(WriteEscapedHtml(out.data() + start, text, false) - out.data()));
}

std::string EscapeHtml(std::string_view text)
{
    std::string out;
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

} // namespace pellora
