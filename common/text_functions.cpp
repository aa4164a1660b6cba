#include "common/text_functions.h"

#include "common/short_block.h"
#include "platform/cp1252.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>

namespace pellora {
#endif

std::string NumberToText(int32_t value, int32_t digits)
{
    char buffer[32];
    if (digits <= 0) {
        // Plain decimal, the text "%d" gives; every page row writes one, so skip the printf machinery.
        const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, end.ptr);
    }
    std::snprintf(buffer, sizeof buffer, "%.*d", digits > 20 ? 20 : digits, value);
    return buffer;
}

int32_t FindText(std::string_view needle, std::string_view text)
{
    // A one-byte needle (the field separator of stored lines) is a plain byte search.
    const size_t at = needle.size() == 1 ? text.find(needle.front()) : text.find(needle);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::string EncodeText64(std::string_view data)
{
    std::string out;
    out.reserve((data.size() * 8 + 5) / 6);
    uint32_t accumulator = 0;
    int pending = 0;
    for (const char c : data) {
        accumulator = (accumulator << 8) | static_cast<unsigned char>(c);
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out += kText64Alphabet[accumulator >> pending];
            accumulator &= (1u << pending) - 1;
        }
    }
    if (pending != 0) out += kText64Alphabet[accumulator << (6 - pending)];
    return out;
}

namespace {

// The value of each byte as a symbol, -1 for bytes outside the alphabet.
struct SymbolTable {
    int8_t value[256];
    constexpr SymbolTable() : value()
    {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (size_t i = 0; i < kText64Alphabet.size(); ++i)
            value[static_cast<unsigned char>(kText64Alphabet[i])] = static_cast<int8_t>(i);
    }
};
constexpr SymbolTable kSymbols;

} // namespace

#if defined(__SSE2__)
// Decodes 16 symbols into 12 bytes when all 16 are symbols of the alphabet; false, writing nothing,
// otherwise. The alphabet is four runs of consecutive characters, so a symbol's value is its byte
// minus the offset of its run.
inline bool DecodeSixteenSymbolsSse2(__m128i c, char* bytes)
{
    const auto within = [&c](char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(high + 1)), c));
    };
    const __m128i digit = within('0', '9');
    const __m128i upper = within('A', 'Z');
    const __m128i lower = within('a', 'z');
    const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
    const __m128i valid = _mm_or_si128(_mm_or_si128(digit, upper), _mm_or_si128(_mm_or_si128(lower, plus), slash));
    if (_mm_movemask_epi8(valid) != 0xFFFF) return false;
    __m128i offset = _mm_and_si128(digit, _mm_set1_epi8('0'));
    offset = _mm_or_si128(offset, _mm_and_si128(upper, _mm_set1_epi8('A' - 10)));
    offset = _mm_or_si128(offset, _mm_and_si128(lower, _mm_set1_epi8('a' - 36)));
    offset = _mm_or_si128(offset, _mm_and_si128(plus, _mm_set1_epi8(static_cast<char>('+' - 62))));
    offset = _mm_or_si128(offset, _mm_and_si128(slash, _mm_set1_epi8(static_cast<char>('/' - 63))));
    const __m128i values = _mm_sub_epi8(c, offset);
    // Pairs of 6-bit values into 12 bits (first value high), then pairs of those into 24 bits.
    const __m128i pairs =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 6), _mm_srli_epi16(values, 8));
    const __m128i quads =
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)), 12), _mm_srli_epi32(pairs, 16));
    // Each 32-bit lane holds its three bytes as a number, first byte highest: reversing the lane's
    // bytes and shifting out the empty one lays them in memory in order, then the four lanes' three
    // bytes are joined into twelve (the machine is little-endian wherever SSE2 is).
    __m128i ordered = _mm_shufflehi_epi16(_mm_shufflelo_epi16(quads, 0xB1), 0xB1);
    ordered = _mm_or_si128(_mm_srli_epi16(ordered, 8), _mm_slli_epi16(ordered, 8));
    ordered = _mm_srli_epi32(ordered, 8);
    const auto join = [](uint64_t lanes) { return (lanes & 0xFFFFFF) | ((lanes >> 32) << 24); };
    const uint64_t first = join(static_cast<uint64_t>(_mm_cvtsi128_si64(ordered)));
    const uint64_t second = join(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(ordered, ordered))));
    const uint64_t head = first | (second << 48);
    const auto tail = static_cast<uint32_t>(second >> 16);
    std::memcpy(bytes, &head, 8);
    std::memcpy(bytes + 8, &tail, 4);
    return true;
}

// The same with SSSE3's byte shuffles, about three times as fast; writes 16 bytes, the last 4 junk.
// A byte is a symbol when the classes its high and its low half-byte allow share a bit:
//   bit 0 "+" and "/" (high 2, low B or F), bit 1 digits (high 3, low 0-9),
//   bit 2 "A"-"O" and "a"-"o" (high 4 or 6, low 1-F), bit 3 "P"-"Z" and "p"-"z" (high 5 or 7, low 0-A).
// Its value is the byte plus a shift chosen by the high half-byte, and "/" 3 less than "+"'s shift.
[[gnu::target("ssse3")]] inline bool DecodeSixteenSymbolsSsse3(__m128i c, char* bytes)
{
    const __m128i highHalves = _mm_and_si128(_mm_srli_epi32(c, 4), _mm_set1_epi8(0x0F));
    const __m128i lowHalves = _mm_and_si128(c, _mm_set1_epi8(0x0F));
    const __m128i highClasses = _mm_setr_epi8(0, 0, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i lowClasses =
        _mm_setr_epi8(0xA, 0xE, 0xE, 0xE, 0xE, 0xE, 0xE, 0xE, 0xE, 0xE, 0xC, 0x5, 0x4, 0x4, 0x4, 0x5);
    const __m128i classes =
        _mm_and_si128(_mm_shuffle_epi8(highClasses, highHalves), _mm_shuffle_epi8(lowClasses, lowHalves));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())) != 0) return false;
    const __m128i shifts =
        _mm_setr_epi8(0, 0, 62 - '+', -'0', 10 - 'A', 10 - 'A', 36 - 'a', 36 - 'a', 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i slash = _mm_and_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('/')), _mm_set1_epi8(63 - '/' - (62 - '+')));
    const __m128i values = _mm_add_epi8(_mm_add_epi8(c, _mm_shuffle_epi8(shifts, highHalves)), slash);
    // Pairs of 6-bit values into 12 bits (first value high), pairs of those into 24 bits, then each
    // group's three bytes taken highest first.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi16(0x0140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i ordered =
        _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), ordered);
    return true;
}
#endif

namespace {

// The whole decoding, with the block decoder of the processor at hand.
template <bool (*DecodeSixteenSymbols)(__m128i, char*)>
[[gnu::always_inline]] inline char* DecodeText64With(std::string_view text, char* bytes)
{
    // Whole groups of four symbols carry exactly three bytes and leave no bits pending.
    const auto symbol = [&](size_t at) {
        return static_cast<int32_t>(kSymbols.value[static_cast<unsigned char>(text[at])]);
    };
    size_t at = 0;
#if defined(__SSE2__)
    for (; text.size() - at >= 16; at += 16) {
        if (!DecodeSixteenSymbols(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)), bytes)) break;
        bytes += 12;
    }
    // A shorter rest (most stored fields are one) is decoded as a block too, filled up with the symbol
    // of value 0: the bytes its own symbols complete come out as they would one by one, and the bits
    // they leave pending are dropped with the filling.
    if (text.size() - at < 16 &&
        DecodeSixteenSymbols(LoadShortBlock(text.data() + at, text.size() - at, kText64Alphabet[0]), bytes))
        return bytes + (text.size() - at) * 6 / 8;
#endif
    for (; text.size() - at >= 4; at += 4) {
        const int32_t a = symbol(at), b = symbol(at + 1), c = symbol(at + 2), d = symbol(at + 3);
        if ((a | b | c | d) < 0) break; // a character outside the alphabet: finish one by one
        const uint32_t bits = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
        *bytes++ = static_cast<char>(bits >> 16);
        *bytes++ = static_cast<char>(bits >> 8);
        *bytes++ = static_cast<char>(bits);
    }
    // The last symbols, or those before the first character outside the alphabet, symbol by symbol;
    // pending bits (fewer than 8) at the end are dropped.
    uint32_t accumulator = 0;
    int pending = 0;
    for (; at < text.size(); ++at) {
        const int32_t value = symbol(at);
        if (value < 0) break;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *bytes++ = static_cast<char>(accumulator >> pending);
            accumulator &= (1u << pending) - 1;
        }
    }
    return bytes;
}

[[gnu::target("ssse3")]] char* DecodeText64Ssse3(std::string_view text, char* bytes)
{
    return DecodeText64With<DecodeSixteenSymbolsSsse3>(text, bytes);
}

} // namespace

char* DecodeText64WithSse2(std::string_view text, char* bytes)
{
    return DecodeText64With<DecodeSixteenSymbolsSse2>(text, bytes);
}

char* DecodeText64To(std::string_view text, char* bytes)
{
    // Every processor since about 2006 has SSSE3, but the program's baseline is SSE2 only.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3 ? DecodeText64Ssse3(text, bytes) : DecodeText64WithSse2(text, bytes);
}

void DecodeText64Into(std::string_view text, std::string& out)
{
    // The output is sized once for the most the text can carry, filled in place and cut to what was
    // decoded.
    out.resize(text.size() * 6 / 8 + kText64DecodeSlack);
    out.resize(static_cast<size_t>(DecodeText64To(text, out.data()) - out.data()));
}

std::string DecodeText64(std::string_view text)
{
    std::string out;
    DecodeText64Into(text, out);
    return out;
}

namespace {

// Letter case in windows-1252 as tables: the lower-case form of every byte, and whether a byte is
// equal without regard to case only to itself (digits, punctuation, control bytes such as CR and LF).
struct CaseTable {
    unsigned char lower[256];
    bool caseless[256];
    CaseTable() : lower(), caseless()
    {
        int sameLower[256] = {};
        for (int b = 0; b < 256; ++b) {
            lower[b] = Cp1252Lower(static_cast<unsigned char>(b));
            ++sameLower[lower[b]];
        }
        for (int b = 0; b < 256; ++b) caseless[b] = sameLower[lower[b]] == 1;
    }
};

const CaseTable& Cases()
{
    static const CaseTable table;
    return table;
}

// Position of the first occurrence of pattern (not empty) in text at or after from; npos when none.
size_t FindOccurrence(std::string_view text, size_t from, std::string_view pattern, bool ignoreCase)
{
    if (!ignoreCase) return text.find(pattern, from);
    const CaseTable& cases = Cases();
    bool caseless = true;
    for (const char c : pattern) caseless = caseless && cases.caseless[static_cast<unsigned char>(c)];
    // A pattern without letters (CR LF, say) matches without regard to case exactly where it matches
    // byte for byte.
    if (caseless) return text.find(pattern, from);
    if (text.size() < pattern.size()) return std::string_view::npos;
    const auto lower = [&](char c) { return cases.lower[static_cast<unsigned char>(c)]; };
    for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < pattern.size() && lower(text[i + k]) == lower(pattern[k])) ++k;
        if (k == pattern.size()) return i;
    }
    return std::string_view::npos;
}

bool ReplacesNothing(std::string_view oldPattern, std::string_view newPattern)
{
    return oldPattern.empty() || newPattern.empty() || oldPattern == newPattern;
}

} // namespace

void AppendReplacedText(std::string& out, std::string_view text, std::string_view oldPattern,
                        std::string_view newPattern, bool ignoreCase)
{
    if (ReplacesNothing(oldPattern, newPattern)) {
        out += text;
        return;
    }
    size_t from = 0;
    for (;;) {
        const size_t at = FindOccurrence(text, from, oldPattern, ignoreCase);
        if (at == std::string_view::npos) break;
        out += text.substr(from, at - from);
        out += newPattern;
        from = at + oldPattern.size(); // the replaced part is not scanned again
    }
    out += text.substr(from);
}

void ReplaceText(std::string& text, std::string_view oldPattern, std::string_view newPattern, bool ignoreCase)
{
    if (ReplacesNothing(oldPattern, newPattern)) return;
    // Most texts hold nothing to replace: they are left as they are, without a copy.
    const size_t first = FindOccurrence(text, 0, oldPattern, ignoreCase);
    if (first == std::string_view::npos) return;
    std::string out;
    out.reserve(text.size() + (newPattern.size() > oldPattern.size() ? text.size() / 2 : 0));
    out.append(text, 0, first);
    AppendReplacedText(out, std::string_view(text).substr(first), oldPattern, newPattern, ignoreCase);
    text = std::move(out);
}

} // namespace pellora
