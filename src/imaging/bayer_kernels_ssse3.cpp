// Demosaic row kernels for processors with SSSE3 (the byte shuffle that
// interleaves the three channels). Compiled for that instruction set only in
// this file and chosen at run time, so the library itself keeps running on
// the generic x86-64 baseline. Nothing here may call inline code of other
// headers: it would be compiled for SSSE3 and could be picked by the linker
// for callers on processors without it.

#include <immintrin.h>

#include "imaging/bayer_kernels.h"
#include "imaging/bayer_shuffle_masks.h"

#pragma GCC target("ssse3")

namespace orvica::bayer {

namespace {

constexpr ShuffleMasks kMasks8x3 = MakeShuffleMasks(1, 3);
constexpr ShuffleMasks kMasks8x4 = MakeShuffleMasks(1, 4);
constexpr ShuffleMasks kMasks16x3 = MakeShuffleMasks(2, 3);
constexpr ShuffleMasks kMasks16x4 = MakeShuffleMasks(2, 4);

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i Times3(__m128i a) { return _mm_add_epi16(_mm_add_epi16(a, a), a); }
inline __m128i Times3x32(__m128i a) { return _mm_add_epi32(_mm_add_epi32(a, a), a); }

struct ChannelShuffle {
    __m128i select[4][3];
    __m128i filler[4];
    int chunks;
};

inline void PrepareShuffle(ChannelShuffle& s, const ShuffleMasks& masks, int components, bool fill) {
    s.chunks = components;
    for (int c = 0; c < 4; ++c) {
        for (int ch = 0; ch < 3; ++ch)
            s.select[c][ch] = Load(masks.select[c][ch]);
        __m128i fillerMask = Load(masks.select[c][3]);
        s.filler[c] = fill ? _mm_cmpeq_epi8(fillerMask, _mm_set1_epi8(-1)) : _mm_setzero_si128();
    }
}

// Writes the pixels of the three channel registers (even pixels first, odd
// pixels second) as interleaved components.
inline void StorePixels(uint8_t* out, __m128i b, __m128i g, __m128i r, const ChannelShuffle& s) {
    for (int c = 0; c < s.chunks; ++c) {
        __m128i v = _mm_or_si128(_mm_shuffle_epi8(b, s.select[c][0]), _mm_shuffle_epi8(g, s.select[c][1]));
        v = _mm_or_si128(v, _mm_shuffle_epi8(r, s.select[c][2]));
        v = _mm_or_si128(v, s.filler[c]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * c), v);
    }
}

}  // namespace

void ConvertRow8Ssse3(const RowJob& job) {
    const uint8_t* r = static_cast<const uint8_t*>(job.red);
    const uint8_t* rf = static_cast<const uint8_t*>(job.redFar);
    const uint8_t* b = static_cast<const uint8_t*>(job.blue);
    const uint8_t* bf = static_cast<const uint8_t*>(job.blueFar);
    uint8_t* out = static_cast<uint8_t*>(job.out);
    const int comps = job.outComponents;

    ChannelShuffle shuffle;
    PrepareShuffle(shuffle, comps == 4 ? kMasks8x4 : kMasks8x3, comps, false);
    const __m128i low = _mm_set1_epi16(0x00FF);
    // (sum x factor) >> 11 as the high half of sum x (factor << 5).
    const __m128i fr = _mm_set1_epi16(static_cast<int16_t>(job.factorRed << 5));
    const __m128i fb = _mm_set1_epi16(static_cast<int16_t>(job.factorBlue << 5));

    int32_t x = job.begin;
    // The SIMD block starts on a red column and reads up to column x + 17.
    int32_t head = ((x & 1) == job.redColumnParity) ? x : x + 1;
    if (head > job.end)
        head = job.end;
    if (head > x) {
        RowJob part = job;
        part.end = head;
        ConvertRow8Scalar(part);
        x = head;
    }
    for (; x + 16 <= job.end && x + 18 <= job.width; x += 16) {
        __m128i rm = Load(r + x - 2), r0 = Load(r + x), rp = Load(r + x + 2);
        __m128i fm = Load(rf + x - 2), f0 = Load(rf + x), fp = Load(rf + x + 2);
        __m128i bm = Load(b + x - 2), b0 = Load(b + x);
        __m128i gm = Load(bf + x - 2), g0 = Load(bf + x);

        // Vertical (3, 1) sums at the red columns x + 2k - 2, x + 2k, x + 2k + 2
        __m128i vrm = _mm_add_epi16(Times3(_mm_and_si128(rm, low)), _mm_and_si128(fm, low));
        __m128i vr0 = _mm_add_epi16(Times3(_mm_and_si128(r0, low)), _mm_and_si128(f0, low));
        __m128i vrp = _mm_add_epi16(Times3(_mm_and_si128(rp, low)), _mm_and_si128(fp, low));
        // ... and at the blue columns x + 2k - 1, x + 2k + 1
        __m128i vbm = _mm_add_epi16(Times3(_mm_srli_epi16(bm, 8)), _mm_srli_epi16(gm, 8));
        __m128i vb0 = _mm_add_epi16(Times3(_mm_srli_epi16(b0, 8)), _mm_srli_epi16(g0, 8));

        __m128i t = Times3(vr0);
        __m128i redE = _mm_mulhi_epu16(_mm_add_epi16(t, vrm), fr);
        __m128i redO = _mm_mulhi_epu16(_mm_add_epi16(t, vrp), fr);
        __m128i blueE = _mm_mulhi_epu16(_mm_add_epi16(Times3(vbm), vb0), fb);
        __m128i blueO = _mm_mulhi_epu16(_mm_add_epi16(Times3(vb0), vbm), fb);
        __m128i bEven = _mm_and_si128(b0, low);
        __m128i greenE = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(rm, 8), bEven), 1);
        __m128i greenO = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(r0, 8), bEven), 1);

        StorePixels(out + static_cast<int64_t>(x) * comps, _mm_packus_epi16(blueE, blueO),
                    _mm_packus_epi16(greenE, greenO), _mm_packus_epi16(redE, redO), shuffle);
    }
    if (x < job.end) {
        RowJob part = job;
        part.begin = x;
        ConvertRow8Scalar(part);
    }
}

void ConvertRow16Ssse3(const RowJob& job) {
    const uint16_t* r = static_cast<const uint16_t*>(job.red);
    const uint16_t* rf = static_cast<const uint16_t*>(job.redFar);
    const uint16_t* b = static_cast<const uint16_t*>(job.blue);
    const uint16_t* bf = static_cast<const uint16_t*>(job.blueFar);
    uint8_t* out = static_cast<uint8_t*>(job.out);
    const int comps = job.outComponents;

    ChannelShuffle shuffle;
    PrepareShuffle(shuffle, comps == 4 ? kMasks16x4 : kMasks16x3, comps, true);
    const __m128i low = _mm_set1_epi32(0x0000FFFF);
    const __m128i high = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
    const __m128i signFlip16 = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i half32 = _mm_set1_epi32(0x8000);
    // Samples enter the multiply-add as signed words (sample - 32768); the
    // weights sum to 16, so 16 x 32768 x factor is added back.
    const uint32_t fR = job.factorRed, fB = job.factorBlue;
    const __m128i wr93 = _mm_set1_epi32(static_cast<int32_t>((3 * fR) << 16 | (9 * fR)));
    const __m128i wr31 = _mm_set1_epi32(static_cast<int32_t>(fR << 16 | (3 * fR)));
    const __m128i wb93 = _mm_set1_epi32(static_cast<int32_t>((3 * fB) << 16 | (9 * fB)));
    const __m128i wb31 = _mm_set1_epi32(static_cast<int32_t>(fB << 16 | (3 * fB)));
    const __m128i biasR = _mm_set1_epi32(static_cast<int32_t>(fR << 19));
    const __m128i biasB = _mm_set1_epi32(static_cast<int32_t>(fB << 19));

    // (near, far) sample pairs of one column in the two rows, as signed words
    auto evenPairs = [&](__m128i nearRow, __m128i farRow) {
        __m128i p = _mm_or_si128(_mm_and_si128(nearRow, low), _mm_slli_epi32(farRow, 16));
        return _mm_xor_si128(p, signFlip16);
    };
    auto oddPairs = [&](__m128i nearRow, __m128i farRow) {
        __m128i p = _mm_or_si128(_mm_srli_epi32(nearRow, 16), _mm_and_si128(farRow, high));
        return _mm_xor_si128(p, signFlip16);
    };
    // >> 11 and saturation to 16 bits of the even and odd results
    auto finish = [&](__m128i even, __m128i odd) {
        even = _mm_sub_epi32(_mm_srli_epi32(even, 11), half32);
        odd = _mm_sub_epi32(_mm_srli_epi32(odd, 11), half32);
        return _mm_xor_si128(_mm_packs_epi32(even, odd), signFlip16);
    };

    int32_t x = job.begin;
    int32_t head = ((x & 1) == job.redColumnParity) ? x : x + 1;
    if (head > job.end)
        head = job.end;
    if (head > x) {
        RowJob part = job;
        part.end = head;
        ConvertRow16Scalar(part);
        x = head;
    }
    for (; x + 8 <= job.end && x + 10 <= job.width; x += 8) {
        __m128i rm = Load(r + x - 2), r0 = Load(r + x), rp = Load(r + x + 2);
        __m128i fm = Load(rf + x - 2), f0 = Load(rf + x), fp = Load(rf + x + 2);
        __m128i bm = Load(b + x - 2), b0 = Load(b + x);
        __m128i gm = Load(bf + x - 2), g0 = Load(bf + x);

        __m128i pm = evenPairs(rm, fm), p0 = evenPairs(r0, f0), pp = evenPairs(rp, fp);
        __m128i qm = oddPairs(bm, gm), q0 = oddPairs(b0, g0);

        __m128i nearRed = _mm_add_epi32(_mm_madd_epi16(p0, wr93), biasR);
        __m128i redE = _mm_add_epi32(nearRed, _mm_madd_epi16(pm, wr31));
        __m128i redO = _mm_add_epi32(nearRed, _mm_madd_epi16(pp, wr31));
        __m128i blueE = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(qm, wb93), biasB), _mm_madd_epi16(q0, wb31));
        __m128i blueO = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(q0, wb93), biasB), _mm_madd_epi16(qm, wb31));
        __m128i bEven = _mm_and_si128(b0, low);
        // The green sum is shifted by 1 here and by 11 in finish(): pre-shift
        // it left by 10 so that finish() yields the plain mean.
        __m128i greenE = _mm_slli_epi32(_mm_add_epi32(_mm_srli_epi32(rm, 16), bEven), 10);
        __m128i greenO = _mm_slli_epi32(_mm_add_epi32(_mm_srli_epi32(r0, 16), bEven), 10);

        StorePixels(out + static_cast<int64_t>(x) * comps * 2, finish(blueE, blueO), finish(greenE, greenO),
                    finish(redE, redO), shuffle);
    }
    if (x < job.end) {
        RowJob part = job;
        part.begin = x;
        ConvertRow16Scalar(part);
    }
}

}  // namespace orvica::bayer
