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
constexpr RotationMasks kRotation16 = MakeRotationMasks16();
constexpr int kAlign = 32;

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline __m256i Times3(__m256i a) { return _mm256_add_epi16(_mm256_add_epi16(a, a), a); }

struct ChannelShuffle {
    __m256i select[4][3];
    __m256i filler[4];
    int chunks;
    bool fill;
};

inline void PrepareShuffle(ChannelShuffle& s, const ShuffleMasks& masks, int components, bool fill) {
    s.chunks = components;
    s.fill = fill;
    for (int c = 0; c < 4; ++c) {
        for (int ch = 0; ch < 3; ++ch)
            s.select[c][ch] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks.select[c][ch])));
        __m256i fillerMask =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(masks.select[c][3])));
        s.filler[c] = fill ? _mm256_cmpeq_epi8(fillerMask, _mm256_set1_epi8(-1)) : _mm256_setzero_si256();
    }
}

inline void Put(__m256i* dst, __m256i v, bool stream) {
    if (stream)
        _mm256_stream_si256(dst, v);
    else
        _mm256_storeu_si256(dst, v);
}

// Each channel register holds two runs of pixels, one per 16-byte lane (even
// pixels first, odd pixels second within a lane); the interleaved chunks of
// the first lane go out before those of the second.
template <bool kStream>
inline void StorePixels(uint8_t* out, __m256i b, __m256i g, __m256i r, const ChannelShuffle& s) {
    __m256i chunk[4];
    for (int c = 0; c < s.chunks; ++c) {
        __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(b, s.select[c][0]), _mm256_shuffle_epi8(g, s.select[c][1]));
        v = _mm256_or_si256(v, _mm256_shuffle_epi8(r, s.select[c][2]));
        chunk[c] = s.fill ? _mm256_or_si256(v, s.filler[c]) : v;
    }
    __m256i* dst = reinterpret_cast<__m256i*>(out);
    if (s.chunks == 3) {
        Put(dst + 0, _mm256_permute2x128_si256(chunk[0], chunk[1], 0x20), kStream);
        Put(dst + 1, _mm256_permute2x128_si256(chunk[2], chunk[0], 0x30), kStream);
        Put(dst + 2, _mm256_permute2x128_si256(chunk[1], chunk[2], 0x31), kStream);
    } else {
        Put(dst + 0, _mm256_permute2x128_si256(chunk[0], chunk[1], 0x20), kStream);
        Put(dst + 1, _mm256_permute2x128_si256(chunk[2], chunk[3], 0x20), kStream);
        Put(dst + 2, _mm256_permute2x128_si256(chunk[0], chunk[1], 0x31), kStream);
        Put(dst + 3, _mm256_permute2x128_si256(chunk[2], chunk[3], 0x31), kStream);
    }
}

// Three 16-bit components per pixel: one shuffle per channel and two word
// blends per chunk instead of three shuffles per chunk.
template <bool kStream>
inline void StoreRotated48(uint8_t* out, __m256i b, __m256i g, __m256i r, const __m256i rotate[3]) {
    b = _mm256_shuffle_epi8(b, rotate[0]);
    g = _mm256_shuffle_epi8(g, rotate[1]);
    r = _mm256_shuffle_epi8(r, rotate[2]);
    __m256i c0 = _mm256_blend_epi16(_mm256_blend_epi16(b, g, BlendGreen16(0)), r, BlendRed16(0));
    __m256i c1 = _mm256_blend_epi16(_mm256_blend_epi16(b, g, BlendGreen16(1)), r, BlendRed16(1));
    __m256i c2 = _mm256_blend_epi16(_mm256_blend_epi16(b, g, BlendGreen16(2)), r, BlendRed16(2));
    __m256i* dst = reinterpret_cast<__m256i*>(out);
    Put(dst + 0, _mm256_permute2x128_si256(c0, c1, 0x20), kStream);
    Put(dst + 1, _mm256_permute2x128_si256(c2, c0, 0x30), kStream);
    Put(dst + 2, _mm256_permute2x128_si256(c1, c2, 0x31), kStream);
}

// Splits a row job into a scalar head, SIMD blocks and a scalar tail. With
// streaming stores the head runs up to the first column whose output address
// is aligned for them. Blocks may start on either colour's column: the colour
// whose sites share the parity of the block start is computed as "near", the
// other as "across", and they are stored as red or blue accordingly.
struct BlockPlan {
    int32_t first;  // first SIMD column
    bool stream;
    bool startsOnRed;
};

inline BlockPlan PlanBlocks(const RowJob& job, int pixelBytes) {
    BlockPlan plan{job.begin, false, false};
    if (job.streamStores) {
        const auto base = reinterpret_cast<uintptr_t>(job.out);
        for (int32_t k = 0; k < kAlign; ++k) {
            if (((base + static_cast<uintptr_t>(job.begin + k) * pixelBytes) & (kAlign - 1)) == 0) {
                plan.first = job.begin + k;
                plan.stream = true;
                break;
            }
        }
    }
    if (plan.first > job.end)
        plan.first = job.end;
    plan.startsOnRed = (plan.first & 1) == job.redColumnParity;
    return plan;
}

template <bool kStream>
int32_t Blocks8(const RowJob& job, int32_t x, bool startsOnRed) {
    const auto* nearRow = static_cast<const uint8_t*>(startsOnRed ? job.red : job.blue);
    const auto* nearFar = static_cast<const uint8_t*>(startsOnRed ? job.redFar : job.blueFar);
    const auto* acrossRow = static_cast<const uint8_t*>(startsOnRed ? job.blue : job.red);
    const auto* acrossFar = static_cast<const uint8_t*>(startsOnRed ? job.blueFar : job.redFar);
    uint8_t* out = static_cast<uint8_t*>(job.out);
    const int comps = job.outComponents;

    ChannelShuffle shuffle;
    PrepareShuffle(shuffle, comps == 4 ? kMasks8x4 : kMasks8x3, comps, false);
    const __m256i low = _mm256_set1_epi16(0x00FF);
    // (sum x factor) >> 11 as the high half of sum x (factor << 5).
    const uint32_t nearFactor = startsOnRed ? job.factorRed : job.factorBlue;
    const uint32_t acrossFactor = startsOnRed ? job.factorBlue : job.factorRed;
    const __m256i fn = _mm256_set1_epi16(static_cast<int16_t>(nearFactor << 5));
    const __m256i fa = _mm256_set1_epi16(static_cast<int16_t>(acrossFactor << 5));

    const auto* ahead = static_cast<const char*>(job.prefetch);
    // A block covers columns x .. x + 31 and reads up to column x + 33.
    for (; x + 32 <= job.end && x + 34 <= job.width; x += 32) {
        if (ahead)
            _mm_prefetch(ahead + x, _MM_HINT_T0);
        __m256i nm = Load(nearRow + x - 2), n0 = Load(nearRow + x), np = Load(nearRow + x + 2);
        __m256i fm = Load(nearFar + x - 2), f0 = Load(nearFar + x), fp = Load(nearFar + x + 2);
        __m256i am = Load(acrossRow + x - 2), a0 = Load(acrossRow + x);
        __m256i gm = Load(acrossFar + x - 2), g0 = Load(acrossFar + x);

        // Vertical (3, 1) sums at the near colour's columns x + 2k - 2,
        // x + 2k, x + 2k + 2 and at the other colour's x + 2k - 1, x + 2k + 1
        __m256i vnm = _mm256_add_epi16(Times3(_mm256_and_si256(nm, low)), _mm256_and_si256(fm, low));
        __m256i vn0 = _mm256_add_epi16(Times3(_mm256_and_si256(n0, low)), _mm256_and_si256(f0, low));
        __m256i vnp = _mm256_add_epi16(Times3(_mm256_and_si256(np, low)), _mm256_and_si256(fp, low));
        __m256i vam = _mm256_add_epi16(Times3(_mm256_srli_epi16(am, 8)), _mm256_srli_epi16(gm, 8));
        __m256i va0 = _mm256_add_epi16(Times3(_mm256_srli_epi16(a0, 8)), _mm256_srli_epi16(g0, 8));

        __m256i t = Times3(vn0);
        __m256i nearE = _mm256_mulhi_epu16(_mm256_add_epi16(t, vnm), fn);
        __m256i nearO = _mm256_mulhi_epu16(_mm256_add_epi16(t, vnp), fn);
        __m256i acrossE = _mm256_mulhi_epu16(_mm256_add_epi16(Times3(vam), va0), fa);
        __m256i acrossO = _mm256_mulhi_epu16(_mm256_add_epi16(Times3(va0), vam), fa);
        __m256i aEven = _mm256_and_si256(a0, low);
        __m256i greenE = _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(nm, 8), aEven), 1);
        __m256i greenO = _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(n0, 8), aEven), 1);

        __m256i nearPx = _mm256_packus_epi16(nearE, nearO);
        __m256i acrossPx = _mm256_packus_epi16(acrossE, acrossO);
        StorePixels<kStream>(out + static_cast<int64_t>(x) * comps, startsOnRed ? acrossPx : nearPx,
                             _mm256_packus_epi16(greenE, greenO), startsOnRed ? nearPx : acrossPx, shuffle);
    }
    return x;
}

// Everything that stays fixed along a row is a template argument, so the
// block loop holds nothing but the arithmetic and one compare.
template <bool kStream, int kComps, bool startsOnRed>
int32_t Blocks16(const RowJob& job, int32_t x) {
    const auto* nearRow = static_cast<const uint16_t*>(startsOnRed ? job.red : job.blue);
    const auto* nearFar = static_cast<const uint16_t*>(startsOnRed ? job.redFar : job.blueFar);
    const auto* acrossRow = static_cast<const uint16_t*>(startsOnRed ? job.blue : job.red);
    const auto* acrossFar = static_cast<const uint16_t*>(startsOnRed ? job.blueFar : job.redFar);
    uint8_t* out = static_cast<uint8_t*>(job.out);
    constexpr int comps = kComps;

    ChannelShuffle shuffle;
    PrepareShuffle(shuffle, comps == 4 ? kMasks16x4 : kMasks16x3, comps, true);
    __m256i rotate[3];
    for (int ch = 0; ch < 3; ++ch)
        rotate[ch] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRotation16.rotate[ch])));
    const __m256i low = _mm256_set1_epi32(0x0000FFFF);
    const __m256i signFlip16 = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    // Samples enter the multiply-add as signed words (sample - 32768); the
    // weights sum to 16, so 16 x 32768 x factor is added back.
    const uint32_t fN = startsOnRed ? job.factorRed : job.factorBlue;
    const uint32_t fA = startsOnRed ? job.factorBlue : job.factorRed;
    const __m256i wn93 = _mm256_set1_epi32(static_cast<int32_t>((3 * fN) << 16 | (9 * fN)));
    const __m256i wn31 = _mm256_set1_epi32(static_cast<int32_t>(fN << 16 | (3 * fN)));
    const __m256i wa93 = _mm256_set1_epi32(static_cast<int32_t>((3 * fA) << 16 | (9 * fA)));
    const __m256i wa31 = _mm256_set1_epi32(static_cast<int32_t>(fA << 16 | (3 * fA)));
    const __m256i biasN = _mm256_set1_epi32(static_cast<int32_t>(fN << 19));
    const __m256i biasA = _mm256_set1_epi32(static_cast<int32_t>(fA << 19));

    // (near row, far row) sample pairs of one column, as signed words
    auto evenPairs = [&](__m256i nearRowV, __m256i farRowV) {
        __m256i p = _mm256_blend_epi16(nearRowV, _mm256_slli_epi32(farRowV, 16), 0xAA);
        return _mm256_xor_si256(p, signFlip16);
    };
    auto oddPairs = [&](__m256i nearRowV, __m256i farRowV) {
        __m256i p = _mm256_blend_epi16(_mm256_srli_epi32(nearRowV, 16), farRowV, 0xAA);
        return _mm256_xor_si256(p, signFlip16);
    };
    // >> 11 and saturation to 16 bits of the even and odd results
    auto finish = [&](__m256i even, __m256i odd) {
        return _mm256_packus_epi32(_mm256_srli_epi32(even, 11), _mm256_srli_epi32(odd, 11));
    };

    const auto* ahead = static_cast<const char*>(job.prefetch ? job.prefetch : job.red);
    // A block covers columns x .. x + 15 and reads up to column x + 17.
    const int32_t lastBlock = (job.end - 16 < job.width - 18) ? job.end - 16 : job.width - 18;
    for (; x <= lastBlock; x += 16) {
        _mm_prefetch(ahead + 2 * x, _MM_HINT_T0);  // each line twice: cheaper than testing
        __m256i nm = Load(nearRow + x - 2), n0 = Load(nearRow + x), np = Load(nearRow + x + 2);
        __m256i fm = Load(nearFar + x - 2), f0 = Load(nearFar + x), fp = Load(nearFar + x + 2);
        __m256i am = Load(acrossRow + x - 2), a0 = Load(acrossRow + x);
        __m256i gm = Load(acrossFar + x - 2), g0 = Load(acrossFar + x);

        __m256i pm = evenPairs(nm, fm), p0 = evenPairs(n0, f0), pp = evenPairs(np, fp);
        __m256i qm = oddPairs(am, gm), q0 = oddPairs(a0, g0);

        __m256i nearSum = _mm256_add_epi32(_mm256_madd_epi16(p0, wn93), biasN);
        __m256i nearE = _mm256_add_epi32(nearSum, _mm256_madd_epi16(pm, wn31));
        __m256i nearO = _mm256_add_epi32(nearSum, _mm256_madd_epi16(pp, wn31));
        __m256i acrossE = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(qm, wa93), biasA), _mm256_madd_epi16(q0, wa31));
        __m256i acrossO = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(q0, wa93), biasA), _mm256_madd_epi16(qm, wa31));
        __m256i aEven = _mm256_and_si256(a0, low);
        __m256i greenE = _mm256_srli_epi32(_mm256_add_epi32(_mm256_srli_epi32(nm, 16), aEven), 1);
        __m256i greenO = _mm256_srli_epi32(_mm256_add_epi32(_mm256_srli_epi32(n0, 16), aEven), 1);

        __m256i nearPx = finish(nearE, nearO);
        __m256i acrossPx = finish(acrossE, acrossO);
        __m256i greenPx = _mm256_packus_epi32(greenE, greenO);
        __m256i bluePx = startsOnRed ? acrossPx : nearPx;
        __m256i redPx = startsOnRed ? nearPx : acrossPx;
        uint8_t* dst = out + static_cast<int64_t>(x) * comps * 2;
        if constexpr (comps == 3)
            StoreRotated48<kStream>(dst, bluePx, greenPx, redPx, rotate);
        else
            StorePixels<kStream>(dst, bluePx, greenPx, redPx, shuffle);
    }
    return x;
}

template <int32_t (*kStreamed)(const RowJob&, int32_t, bool), int32_t (*kPlain)(const RowJob&, int32_t, bool)>
void RunRow(const RowJob& job, int pixelBytes, RowKernel scalar) {
    BlockPlan plan = PlanBlocks(job, pixelBytes);
    if (plan.first > job.begin) {
        RowJob part = job;
        part.end = plan.first;
        scalar(part);
    }
    int32_t x = plan.stream ? kStreamed(job, plan.first, plan.startsOnRed) : kPlain(job, plan.first, plan.startsOnRed);
    if (plan.stream)
        _mm_sfence();
    if (x < job.end) {
        RowJob part = job;
        part.begin = x;
        scalar(part);
    }
}

}  // namespace

void ConvertRow8Avx2(const RowJob& job) {
    RunRow<Blocks8<true>, Blocks8<false>>(job, job.outComponents, ConvertRow8Scalar);
}

template <bool kStream, int kComps>
int32_t Blocks16Any(const RowJob& job, int32_t x, bool startsOnRed) {
    return startsOnRed ? Blocks16<kStream, kComps, true>(job, x) : Blocks16<kStream, kComps, false>(job, x);
}

void ConvertRow16Avx2(const RowJob& job) {
    if (job.outComponents == 3)
        RunRow<Blocks16Any<true, 3>, Blocks16Any<false, 3>>(job, 6, ConvertRow16Scalar);
    else
        RunRow<Blocks16Any<true, 4>, Blocks16Any<false, 4>>(job, 8, ConvertRow16Scalar);
}

}  // namespace orvica::bayer
