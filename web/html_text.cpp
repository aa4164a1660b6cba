#include "web/html_text.h"

#include "common/text_functions.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace pellora {
#endif

namespace {

// For each byte: the markup that replaces it, and how many bytes longer that markup is than the byte
// (0 for every byte without a meaning in HTML).
struct EscapeTable {
    std::string_view markup[256];
    unsigned char growth[256];
    constexpr EscapeTable() : markup(), growth()
    {
        Set('&', "&amp;");
        Set('<', "&lt;");
        Set('>', "&gt;");
        Set('"', "&quot;");
    }
    constexpr void Set(char byte, std::string_view replacement)
    {
        markup[static_cast<unsigned char>(byte)] = replacement;
        growth[static_cast<unsigned char>(byte)] = static_cast<unsigned char>(replacement.size() - 1);
    }
};
constexpr EscapeTable kEscapes;

bool IsMarkupByte(char c)
{
    return kEscapes.growth[static_cast<unsigned char>(c)] != 0;
}

#if defined(__SSE2__)
// Sixteen bytes at a time: a mask with one bit per byte of the block that is the given markup byte.
struct MarkupMasks {
    int amp, lt, gt, quote;
};

MarkupMasks MaskMarkup(const char* block)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    return {_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))),
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))),
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))),
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')))};
}
#endif

// How many bytes longer text becomes when escaped: 0 when it holds no markup byte.
size_t EscapeGrowth(std::string_view text)
{
    size_t growth = 0;
    size_t at = 0;
#if defined(__SSE2__)
    for (; at + 16 <= text.size(); at += 16) {
        const MarkupMasks m = MaskMarkup(text.data() + at);
        if ((m.amp | m.lt | m.gt | m.quote) == 0) continue;
        // Markup bytes are rare: a block that holds some is counted byte by byte.
        for (size_t i = at; i < at + 16; ++i) growth += kEscapes.growth[static_cast<unsigned char>(text[i])];
    }
#endif
    for (; at < text.size(); ++at) growth += kEscapes.growth[static_cast<unsigned char>(text[at])];
    return growth;
}

// Position of the first markup byte of text at or after from; text.size() when there is none.
size_t FindMarkupByte(std::string_view text, size_t from)
{
#if defined(__SSE2__)
    for (; from + 16 <= text.size(); from += 16) {
        const MarkupMasks m = MaskMarkup(text.data() + from);
        const int any = m.amp | m.lt | m.gt | m.quote;
        if (any != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(any)));
    }
#endif
    while (from < text.size() && !IsMarkupByte(text[from])) ++from;
    return from;
}

} // namespace

void AppendEscapedHtml(std::string& out, std::string_view text)
{
    // First the length of the result, so that out grows once and is then filled in place, plain runs
    // copied whole; most texts hold no markup byte at all and are appended as they are.
    const size_t growth = EscapeGrowth(text);
    if (growth == 0) {
        out += text;
        return;
    }
    const size_t start = out.size();
    out.resize(start + text.size() + growth);
    char* to = out.data() + start;
    size_t runStart = 0;
    for (size_t at = FindMarkupByte(text, 0); at < text.size(); at = FindMarkupByte(text, runStart)) {
        to = std::copy(text.data() + runStart, text.data() + at, to);
        const std::string_view markup = kEscapes.markup[static_cast<unsigned char>(text[at])];
        to = std::copy(markup.begin(), markup.end(), to);
        runStart = at + 1;
    }
    std::copy(text.data() + runStart, text.data() + text.size(), to);
}

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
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
