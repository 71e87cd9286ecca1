/*
 * Converts one row at a time from the buffer's blue-first layout into a packed file layout.
 * PackRow picks the converter by layout. For the four red/blue exchanges it first runs a 16-byte
 * shuffle kernel when the processor has SSSE3; the kernel reports how many pixels it finished, and
 * the scalar loop completes the row from that pixel on. The remaining layouts are plain copies or
 * high-byte reductions done in scalar code.
 */
#include "imaging/sample_packer.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVICA_PACKER_X86 1
#endif

namespace orvica {

namespace {

// Reading and writing words through memcpy avoids any alignment or aliasing assumption about the
// byte pointers.
inline uint16_t LoadWord(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreWord(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Scalar tails, also the whole row on processors without byte shuffles.
// `start` is the first pixel still to do.
void SwapRb8(const uint8_t* s, uint8_t* d, int32_t start, int32_t width, int32_t step, bool opaque) {
    for (int32_t x = start; x < width; ++x) {
        const uint8_t* p = s + static_cast<size_t>(x) * step;
        uint8_t* q = d + static_cast<size_t>(x) * step;
        // Bytes 10, 20, 30 come out as 30, 20, 10. With a 4-byte step the fourth byte is either
        // kept or forced to 255.
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        if (step == 4)
            q[3] = opaque ? 0xFF : p[3];
    }
}

void SwapRb16(const uint8_t* s, uint8_t* d, int32_t start, int32_t width, int32_t step, bool opaque) {
    for (int32_t x = start; x < width; ++x) {
        const uint8_t* p = s + static_cast<size_t>(x) * step;
        uint8_t* q = d + static_cast<size_t>(x) * step;
        // The same exchange on words: the third word moves to the front and the first word to the
        // third place.
        StoreWord(q + 0, LoadWord(p + 4));
        StoreWord(q + 2, LoadWord(p + 2));
        StoreWord(q + 4, LoadWord(p + 0));
        if (step == 8)
            StoreWord(q + 6, opaque ? 0xFFFF : LoadWord(p + 6));
    }
}

#ifdef ORVICA_PACKER_X86
// Byte-shuffle kernels: each handles whole pixels within one 16-byte block
// and returns the first pixel left for the scalar tail. A 3-byte layout
// advances 15 bytes per block and a 6-byte layout 12; the block's remaining
// bytes are stored unchanged and rewritten by the next block or the tail.

__attribute__((target("ssse3"))) int32_t SwapRb8x3Ssse3(const uint8_t* s, uint8_t* d, int32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t bytes = static_cast<size_t>(width) * 3;
    size_t i = 0;
    // The 16 <= bytes test keeps each 16-byte load inside the row, and stepping 15 bytes covers 5
    // pixels. For width 10 (30 bytes) only the block at 0 runs, 5 is returned, and the tail does
    // pixels 5 to 9.
    for (; i + 16 <= bytes; i += 15) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_shuffle_epi8(v, order));
    }
    return static_cast<int32_t>(i / 3);
}

__attribute__((target("ssse3"))) int32_t SwapRb8x4Ssse3(const uint8_t* s, uint8_t* d, int32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    // Set in each 32-bit lane, the top byte lands on the fourth byte of every pixel in x86's
    // little-endian order, which makes that byte 255.
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    size_t bytes = static_cast<size_t>(width) * 4;
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
    }
    return static_cast<int32_t>(i / 4);
}

__attribute__((target("ssse3"))) int32_t SwapRb16x3Ssse3(const uint8_t* s, uint8_t* d, int32_t width) {
    const __m128i order = _mm_setr_epi8(4, 5, 2, 3, 0, 1, 10, 11, 8, 9, 6, 7, 12, 13, 14, 15);
    size_t bytes = static_cast<size_t>(width) * 6;
    size_t i = 0;
    // Each block finishes 2 pixels. For width 5 (30 bytes) blocks start at 0 and 12, 4 is
    // returned, and the tail does pixel 4.
    for (; i + 16 <= bytes; i += 12) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_shuffle_epi8(v, order));
    }
    return static_cast<int32_t>(i / 6);
}

__attribute__((target("ssse3"))) int32_t SwapRb16x4Ssse3(const uint8_t* s, uint8_t* d, int32_t width) {
    const __m128i order = _mm_setr_epi8(4, 5, 2, 3, 0, 1, 6, 7, 12, 13, 10, 11, 8, 9, 14, 15);
    // The top word of each 64-bit lane is the fourth word of each of the two pixels, and it is
    // forced to 65535.
    const __m128i opaque = _mm_set1_epi64x(static_cast<int64_t>(0xFFFF000000000000ull));
    size_t bytes = static_cast<size_t>(width) * 8;
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
    }
    return static_cast<int32_t>(i / 8);
}

bool HasByteShuffle() {
    // The feature query runs once, on first use; every later row only reads the stored result.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

}  // namespace

int32_t SamplePacker::DestinationBytesPerPixel(Layout layout, int32_t sourceBytesPerPixel) {
    switch (layout) {
    case Layout::Copy: return sourceBytesPerPixel;
    case Layout::Rgb8FromBgr8: return 3;
    case Layout::Rgba8FromBgrx8: return 4;
    case Layout::Rgb16FromBgr16: return 6;
    case Layout::Rgba16FromBgrx16: return 8;
    case Layout::Gray8FromGray16: return 1;
    case Layout::Bgr8FromBgrx16: return 3;
    }
    // Reached only for a value outside the enumerators, in which case the source size is kept.
    return sourceBytesPerPixel;
}

void SamplePacker::PackRow(Layout layout, const uint8_t* s, uint8_t* d, int32_t width, int32_t sourceBytesPerPixel) {
    if (width <= 0)
        return;
    // This stays 0 when no shuffle kernel ran, so the scalar loop then does the whole row.
    int32_t done = 0;
    switch (layout) {
    case Layout::Copy:
        std::memcpy(d, s, static_cast<size_t>(width) * sourceBytesPerPixel);
        return;
    case Layout::Rgb8FromBgr8:
#ifdef ORVICA_PACKER_X86
        if (HasByteShuffle())
            done = SwapRb8x3Ssse3(s, d, width);
#endif
        SwapRb8(s, d, done, width, 3, false);
        return;
    case Layout::Rgba8FromBgrx8:
#ifdef ORVICA_PACKER_X86
        if (HasByteShuffle())
            done = SwapRb8x4Ssse3(s, d, width);
#endif
        SwapRb8(s, d, done, width, 4, true);
        return;
    case Layout::Rgb16FromBgr16:
#ifdef ORVICA_PACKER_X86
        if (HasByteShuffle())
            done = SwapRb16x3Ssse3(s, d, width);
#endif
        SwapRb16(s, d, done, width, 6, false);
        return;
    case Layout::Rgba16FromBgrx16:
#ifdef ORVICA_PACKER_X86
        if (HasByteShuffle())
            done = SwapRb16x4Ssse3(s, d, width);
#endif
        SwapRb16(s, d, done, width, 8, true);
        return;
    case Layout::Gray8FromGray16:
        for (int32_t x = 0; x < width; ++x)
            d[x] = static_cast<uint8_t>(LoadWord(s + 2 * static_cast<size_t>(x)) >> 8);
        return;
    case Layout::Bgr8FromBgrx16:
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = s + static_cast<size_t>(x) * sourceBytesPerPixel;
            uint8_t* q = d + static_cast<size_t>(x) * 3;
            // Blue-first order is kept. Pixel x starts at x times sourceBytesPerPixel (for
            // example, 8 bytes for a 64-bit source), and its fourth word is skipped.
            q[0] = static_cast<uint8_t>(LoadWord(p + 0) >> 8);
            q[1] = static_cast<uint8_t>(LoadWord(p + 2) >> 8);
            q[2] = static_cast<uint8_t>(LoadWord(p + 4) >> 8);
        }
        return;
    }
}

}  // namespace orvica
