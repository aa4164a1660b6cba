#pragma once
// Loads a text shorter than sixteen bytes as one SSE2 block, for the text helpers that work sixteen
// bytes at a time (decoding stored fields, finding markup): most of a page's texts are that short, or
// end in such a rest. Used by the page builder's threads, holds no state.
#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pellora {

// The `size` (< 16) bytes at `text` as the start of a block, every later byte of the block `fill`.
// Nothing past the text is read, and the block is put together in registers: a block loaded from
// bytes just stored to memory would wait for those stores to finish.
inline __m128i LoadShortBlock(const char* text, size_t size, char fill)
{
    const auto load8 = [text](size_t at) {
        uint64_t bytes;
        std::memcpy(&bytes, text + at, 8);
        return bytes;
    };
    const auto load4 = [text](size_t at) {
        uint32_t bytes;
        std::memcpy(&bytes, text + at, 4);
        return static_cast<uint64_t>(bytes);
    };
    const uint64_t fills = 0x0101010101010101u * static_cast<unsigned char>(fill);
    // Each half as its bytes, low byte first: the text's bytes, then fills past its end. Two loads
    // that overlap cover a length between two powers of two; the second is shifted down past the
    // bytes the first already holds.
    uint64_t low = fills;
    uint64_t high = fills;
    if (size >= 8) {
        low = load8(0);
        if (size > 8) high = (load8(size - 8) >> (8 * (16 - size))) | (fills << (8 * (size - 8)));
    } else if (size >= 4) {
        low = load4(0) | ((load4(size - 4) >> (8 * (8 - size))) << 32) | (fills << (8 * size));
    } else {
        low = fills << (8 * size);
        for (size_t i = 0; i < size; ++i) low |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    return _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low));
}

} // namespace pellora
#endif
