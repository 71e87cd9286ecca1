// Demosaic row kernels for processors with AVX2: the SSSE3 kernels widened to
// two 16-byte lanes per register. Compiled for AVX2 only in this file and
// chosen at run time; like the SSSE3 file it calls no inline code of other
// headers, which would otherwise be emitted for AVX2 and might be shared with
// callers on older processors.

#include <immintrin.h>

#include "imaging/bayer_kernels.h"
#include "imaging/bayer_shuffle_masks.h"

#pragma GCC target("avx2")

namespace orvica::bayer {

namespace {

constexpr ShuffleMasks kMasks8x3 = MakeShuffleMasks(1, 3);
constexpr ShuffleMasks kMasks8x4 = MakeShuffleMasks(1, 4);
constexpr ShuffleMasks kMasks16x3 = MakeShuffleMasks(2, 3);
constexpr ShuffleMasks kMasks16x4 = MakeShuffleMasks(2, 4);

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline __m256i Times3(__m256i a) { return _mm256_add_epi16(_mm256_add_epi16(a, a), a); }

struct ChannelShuffle {
    __m256i select[4][3];
    __m256i filler[4];
    int chunks;
};

inline void PrepareShuffle(ChannelShuffle& s, const ShuffleMasks& masks, int components, bool fill) {
    s.chunks = components;
    for (int c = 0; c < 4; ++c) {
        for (int ch = 0; ch < 3; ++ch)
            s.select[c][ch] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks.select[c][ch])));
        __m256i fillerMask =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(masks.select[c][3])));
        s.filler[c] = fill ? _mm256_cmpeq_epi8(fillerMask, _mm256_set1_epi8(-1)) : _mm256_setzero_si256();
    }
}

// Each channel register holds two runs of pixels, one per 16-byte lane; the
// interleaved chunks of the first lane go out before those of the second.
inline void StorePixels(uint8_t* out, __m256i b, __m256i g, __m256i r, const ChannelShuffle& s) {
    __m256i chunk[4];
    for (int c = 0; c < s.chunks; ++c) {
        __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(b, s.select[c][0]), _mm256_shuffle_epi8(g, s.select[c][1]));
        v = _mm256_or_si256(v, _mm256_shuffle_epi8(r, s.select[c][2]));
        chunk[c] = _mm256_or_si256(v, s.filler[c]);
    }
    __m256i* dst = reinterpret_cast<__m256i*>(out);
    if (s.chunks == 3) {
        _mm256_storeu_si256(dst + 0, _mm256_permute2x128_si256(chunk[0], chunk[1], 0x20));
        _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(chunk[2], chunk[0], 0x30));
        _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(chunk[1], chunk[2], 0x31));
    } else {
        _mm256_storeu_si256(dst + 0, _mm256_permute2x128_si256(chunk[0], chunk[1], 0x20));
        _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(chunk[2], chunk[3], 0x20));
        _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(chunk[0], chunk[1], 0x31));
        _mm256_storeu_si256(dst + 3, _mm256_permute2x128_si256(chunk[2], chunk[3], 0x31));
    }
}

}  // namespace

void ConvertRow8Avx2(const RowJob& job) {
    const uint8_t* r = static_cast<const uint8_t*>(job.red);
    const uint8_t* rf = static_cast<const uint8_t*>(job.redFar);
    const uint8_t* b = static_cast<const uint8_t*>(job.blue);
    const uint8_t* bf = static_cast<const uint8_t*>(job.blueFar);
    uint8_t* out = static_cast<uint8_t*>(job.out);
    const int comps = job.outComponents;

    ChannelShuffle shuffle;
    PrepareShuffle(shuffle, comps == 4 ? kMasks8x4 : kMasks8x3, comps, false);
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i fr = _mm256_set1_epi16(static_cast<int16_t>(job.factorRed << 5));
    const __m256i fb = _mm256_set1_epi16(static_cast<int16_t>(job.factorBlue << 5));

    int32_t x = job.begin;
    int32_t head = ((x & 1) == job.redColumnParity) ? x : x + 1;
    if (head > job.end)
        head = job.end;
    if (head > x) {
        RowJob part = job;
        part.end = head;
        ConvertRow8Scalar(part);
        x = head;
    }
    for (; x + 32 <= job.end && x + 34 <= job.width; x += 32) {
        __m256i rm = Load(r + x - 2), r0 = Load(r + x), rp = Load(r + x + 2);
        __m256i fm = Load(rf + x - 2), f0 = Load(rf + x), fp = Load(rf + x + 2);
        __m256i bm = Load(b + x - 2), b0 = Load(b + x);
        __m256i gm = Load(bf + x - 2), g0 = Load(bf + x);

        __m256i vrm = _mm256_add_epi16(Times3(_mm256_and_si256(rm, low)), _mm256_and_si256(fm, low));
        __m256i vr0 = _mm256_add_epi16(Times3(_mm256_and_si256(r0, low)), _mm256_and_si256(f0, low));
        __m256i vrp = _mm256_add_epi16(Times3(_mm256_and_si256(rp, low)), _mm256_and_si256(fp, low));
        __m256i vbm = _mm256_add_epi16(Times3(_mm256_srli_epi16(bm, 8)), _mm256_srli_epi16(gm, 8));
        __m256i vb0 = _mm256_add_epi16(Times3(_mm256_srli_epi16(b0, 8)), _mm256_srli_epi16(g0, 8));

        __m256i t = Times3(vr0);
        __m256i redE = _mm256_mulhi_epu16(_mm256_add_epi16(t, vrm), fr);
        __m256i redO = _mm256_mulhi_epu16(_mm256_add_epi16(t, vrp), fr);
        __m256i blueE = _mm256_mulhi_epu16(_mm256_add_epi16(Times3(vbm), vb0), fb);
        __m256i blueO = _mm256_mulhi_epu16(_mm256_add_epi16(Times3(vb0), vbm), fb);
        __m256i bEven = _mm256_and_si256(b0, low);
        __m256i greenE = _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(rm, 8), bEven), 1);
        __m256i greenO = _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(r0, 8), bEven), 1);

        StorePixels(out + static_cast<int64_t>(x) * comps, _mm256_packus_epi16(blueE, blueO),
                    _mm256_packus_epi16(greenE, greenO), _mm256_packus_epi16(redE, redO), shuffle);
    }
    if (x < job.end) {
        RowJob part = job;
        part.begin = x;
        ConvertRow8Scalar(part);
    }
}

void ConvertRow16Avx2(const RowJob& job) {
    const uint16_t* r = static_cast<const uint16_t*>(job.red);
    const uint16_t* rf = static_cast<const uint16_t*>(job.redFar);
    const uint16_t* b = static_cast<const uint16_t*>(job.blue);
    const uint16_t* bf = static_cast<const uint16_t*>(job.blueFar);
    uint8_t* out = static_cast<uint8_t*>(job.out);
    const int comps = job.outComponents;

    ChannelShuffle shuffle;
    PrepareShuffle(shuffle, comps == 4 ? kMasks16x4 : kMasks16x3, comps, true);
    const __m256i low = _mm256_set1_epi32(0x0000FFFF);
    const __m256i high = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
    const __m256i signFlip16 = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i half32 = _mm256_set1_epi32(0x8000);
    const uint32_t fR = job.factorRed, fB = job.factorBlue;
    const __m256i wr93 = _mm256_set1_epi32(static_cast<int32_t>((3 * fR) << 16 | (9 * fR)));
    const __m256i wr31 = _mm256_set1_epi32(static_cast<int32_t>(fR << 16 | (3 * fR)));
    const __m256i wb93 = _mm256_set1_epi32(static_cast<int32_t>((3 * fB) << 16 | (9 * fB)));
    const __m256i wb31 = _mm256_set1_epi32(static_cast<int32_t>(fB << 16 | (3 * fB)));
    const __m256i biasR = _mm256_set1_epi32(static_cast<int32_t>(fR << 19));
    const __m256i biasB = _mm256_set1_epi32(static_cast<int32_t>(fB << 19));

    auto evenPairs = [&](__m256i nearRow, __m256i farRow) {
        __m256i p = _mm256_or_si256(_mm256_and_si256(nearRow, low), _mm256_slli_epi32(farRow, 16));
        return _mm256_xor_si256(p, signFlip16);
    };
    auto oddPairs = [&](__m256i nearRow, __m256i farRow) {
        __m256i p = _mm256_or_si256(_mm256_srli_epi32(nearRow, 16), _mm256_and_si256(farRow, high));
        return _mm256_xor_si256(p, signFlip16);
    };
    auto finish = [&](__m256i even, __m256i odd) {
        even = _mm256_sub_epi32(_mm256_srli_epi32(even, 11), half32);
        odd = _mm256_sub_epi32(_mm256_srli_epi32(odd, 11), half32);
        return _mm256_xor_si256(_mm256_packs_epi32(even, odd), signFlip16);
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
    for (; x + 16 <= job.end && x + 18 <= job.width; x += 16) {
        __m256i rm = Load(r + x - 2), r0 = Load(r + x), rp = Load(r + x + 2);
        __m256i fm = Load(rf + x - 2), f0 = Load(rf + x), fp = Load(rf + x + 2);
        __m256i bm = Load(b + x - 2), b0 = Load(b + x);
        __m256i gm = Load(bf + x - 2), g0 = Load(bf + x);

        __m256i pm = evenPairs(rm, fm), p0 = evenPairs(r0, f0), pp = evenPairs(rp, fp);
        __m256i qm = oddPairs(bm, gm), q0 = oddPairs(b0, g0);

        __m256i nearRed = _mm256_add_epi32(_mm256_madd_epi16(p0, wr93), biasR);
        __m256i redE = _mm256_add_epi32(nearRed, _mm256_madd_epi16(pm, wr31));
        __m256i redO = _mm256_add_epi32(nearRed, _mm256_madd_epi16(pp, wr31));
        __m256i blueE =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(qm, wb93), biasB), _mm256_madd_epi16(q0, wb31));
        __m256i blueO =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(q0, wb93), biasB), _mm256_madd_epi16(qm, wb31));
        __m256i bEven = _mm256_and_si256(b0, low);
        __m256i greenE = _mm256_slli_epi32(_mm256_add_epi32(_mm256_srli_epi32(rm, 16), bEven), 10);
        __m256i greenO = _mm256_slli_epi32(_mm256_add_epi32(_mm256_srli_epi32(r0, 16), bEven), 10);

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
