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
constexpr int kAlign = 16;

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i Times3(__m128i a) { return _mm_add_epi16(_mm_add_epi16(a, a), a); }

struct ChannelShuffle {
    __m128i select[4][3];
    __m128i filler[4];
    int chunks;
    bool fill;
};

inline void PrepareShuffle(ChannelShuffle& s, const ShuffleMasks& masks, int components, bool fill) {
    s.chunks = components;
    s.fill = fill;
    for (int c = 0; c < 4; ++c) {
        for (int ch = 0; ch < 3; ++ch)
            s.select[c][ch] = Load(masks.select[c][ch]);
        __m128i fillerMask = Load(masks.select[c][3]);
        s.filler[c] = fill ? _mm_cmpeq_epi8(fillerMask, _mm_set1_epi8(-1)) : _mm_setzero_si128();
    }
}

// Writes the pixels of the three channel registers (even pixels first, odd
// pixels second) as interleaved components.
template <bool kStream>
inline void StorePixels(uint8_t* out, __m128i b, __m128i g, __m128i r, const ChannelShuffle& s) {
    for (int c = 0; c < s.chunks; ++c) {
        __m128i v = _mm_or_si128(_mm_shuffle_epi8(b, s.select[c][0]), _mm_shuffle_epi8(g, s.select[c][1]));
        v = _mm_or_si128(v, _mm_shuffle_epi8(r, s.select[c][2]));
        v = s.fill ? _mm_or_si128(v, s.filler[c]) : v;
        if (kStream)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16 * c), v);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * c), v);
    }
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
    const __m128i low = _mm_set1_epi16(0x00FF);
    // (sum x factor) >> 11 as the high half of sum x (factor << 5).
    const uint32_t nearFactor = startsOnRed ? job.factorRed : job.factorBlue;
    const uint32_t acrossFactor = startsOnRed ? job.factorBlue : job.factorRed;
    const __m128i fn = _mm_set1_epi16(static_cast<int16_t>(nearFactor << 5));
    const __m128i fa = _mm_set1_epi16(static_cast<int16_t>(acrossFactor << 5));

    const auto* ahead = static_cast<const char*>(job.prefetch);
    // A block covers columns x .. x + 15 and reads up to column x + 17.
    for (; x + 16 <= job.end && x + 18 <= job.width; x += 16) {
        if (ahead)
            _mm_prefetch(ahead + x, _MM_HINT_T0);
        __m128i nm = Load(nearRow + x - 2), n0 = Load(nearRow + x), np = Load(nearRow + x + 2);
        __m128i fm = Load(nearFar + x - 2), f0 = Load(nearFar + x), fp = Load(nearFar + x + 2);
        __m128i am = Load(acrossRow + x - 2), a0 = Load(acrossRow + x);
        __m128i gm = Load(acrossFar + x - 2), g0 = Load(acrossFar + x);

        // Vertical (3, 1) sums at the near colour's columns x + 2k - 2,
        // x + 2k, x + 2k + 2 and at the other colour's x + 2k - 1, x + 2k + 1
        __m128i vnm = _mm_add_epi16(Times3(_mm_and_si128(nm, low)), _mm_and_si128(fm, low));
        __m128i vn0 = _mm_add_epi16(Times3(_mm_and_si128(n0, low)), _mm_and_si128(f0, low));
        __m128i vnp = _mm_add_epi16(Times3(_mm_and_si128(np, low)), _mm_and_si128(fp, low));
        __m128i vam = _mm_add_epi16(Times3(_mm_srli_epi16(am, 8)), _mm_srli_epi16(gm, 8));
        __m128i va0 = _mm_add_epi16(Times3(_mm_srli_epi16(a0, 8)), _mm_srli_epi16(g0, 8));

        __m128i t = Times3(vn0);
        __m128i nearE = _mm_mulhi_epu16(_mm_add_epi16(t, vnm), fn);
        __m128i nearO = _mm_mulhi_epu16(_mm_add_epi16(t, vnp), fn);
        __m128i acrossE = _mm_mulhi_epu16(_mm_add_epi16(Times3(vam), va0), fa);
        __m128i acrossO = _mm_mulhi_epu16(_mm_add_epi16(Times3(va0), vam), fa);
        __m128i aEven = _mm_and_si128(a0, low);
        __m128i greenE = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(nm, 8), aEven), 1);
        __m128i greenO = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(n0, 8), aEven), 1);

        __m128i nearPx = _mm_packus_epi16(nearE, nearO);
        __m128i acrossPx = _mm_packus_epi16(acrossE, acrossO);
        StorePixels<kStream>(out + static_cast<int64_t>(x) * comps, startsOnRed ? acrossPx : nearPx,
                             _mm_packus_epi16(greenE, greenO), startsOnRed ? nearPx : acrossPx, shuffle);
    }
    return x;
}

template <bool kStream>
int32_t Blocks16(const RowJob& job, int32_t x, bool startsOnRed) {
    const auto* nearRow = static_cast<const uint16_t*>(startsOnRed ? job.red : job.blue);
    const auto* nearFar = static_cast<const uint16_t*>(startsOnRed ? job.redFar : job.blueFar);
    const auto* acrossRow = static_cast<const uint16_t*>(startsOnRed ? job.blue : job.red);
    const auto* acrossFar = static_cast<const uint16_t*>(startsOnRed ? job.blueFar : job.redFar);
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
    const uint32_t fN = startsOnRed ? job.factorRed : job.factorBlue;
    const uint32_t fA = startsOnRed ? job.factorBlue : job.factorRed;
    const __m128i wn93 = _mm_set1_epi32(static_cast<int32_t>((3 * fN) << 16 | (9 * fN)));
    const __m128i wn31 = _mm_set1_epi32(static_cast<int32_t>(fN << 16 | (3 * fN)));
    const __m128i wa93 = _mm_set1_epi32(static_cast<int32_t>((3 * fA) << 16 | (9 * fA)));
    const __m128i wa31 = _mm_set1_epi32(static_cast<int32_t>(fA << 16 | (3 * fA)));
    const __m128i biasN = _mm_set1_epi32(static_cast<int32_t>(fN << 19));
    const __m128i biasA = _mm_set1_epi32(static_cast<int32_t>(fA << 19));

    // (near row, far row) sample pairs of one column, as signed words
    auto evenPairs = [&](__m128i nearRowV, __m128i farRowV) {
        __m128i p = _mm_or_si128(_mm_and_si128(nearRowV, low), _mm_slli_epi32(farRowV, 16));
        return _mm_xor_si128(p, signFlip16);
    };
    auto oddPairs = [&](__m128i nearRowV, __m128i farRowV) {
        __m128i p = _mm_or_si128(_mm_srli_epi32(nearRowV, 16), _mm_and_si128(farRowV, high));
        return _mm_xor_si128(p, signFlip16);
    };
    // >> 11 and saturation to 16 bits of the even and odd results
    auto finish = [&](__m128i even, __m128i odd) {
        even = _mm_sub_epi32(_mm_srli_epi32(even, 11), half32);
        odd = _mm_sub_epi32(_mm_srli_epi32(odd, 11), half32);
        return _mm_xor_si128(_mm_packs_epi32(even, odd), signFlip16);
    };

    const auto* ahead = static_cast<const char*>(job.prefetch);
    // A block covers columns x .. x + 7 and reads up to column x + 9.
    for (; x + 8 <= job.end && x + 10 <= job.width; x += 8) {
        if (ahead && (x & 15) < 8)
            _mm_prefetch(ahead + 2 * x, _MM_HINT_T0);
        __m128i nm = Load(nearRow + x - 2), n0 = Load(nearRow + x), np = Load(nearRow + x + 2);
        __m128i fm = Load(nearFar + x - 2), f0 = Load(nearFar + x), fp = Load(nearFar + x + 2);
        __m128i am = Load(acrossRow + x - 2), a0 = Load(acrossRow + x);
        __m128i gm = Load(acrossFar + x - 2), g0 = Load(acrossFar + x);

        __m128i pm = evenPairs(nm, fm), p0 = evenPairs(n0, f0), pp = evenPairs(np, fp);
        __m128i qm = oddPairs(am, gm), q0 = oddPairs(a0, g0);

        __m128i nearSum = _mm_add_epi32(_mm_madd_epi16(p0, wn93), biasN);
        __m128i nearE = _mm_add_epi32(nearSum, _mm_madd_epi16(pm, wn31));
        __m128i nearO = _mm_add_epi32(nearSum, _mm_madd_epi16(pp, wn31));
        __m128i acrossE = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(qm, wa93), biasA), _mm_madd_epi16(q0, wa31));
        __m128i acrossO = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(q0, wa93), biasA), _mm_madd_epi16(qm, wa31));
        __m128i aEven = _mm_and_si128(a0, low);
        // The green sum is shifted by 1 here and by 11 in finish(): pre-shift
        // it left by 10 so that finish() yields the plain mean.
        __m128i greenE = _mm_slli_epi32(_mm_add_epi32(_mm_srli_epi32(nm, 16), aEven), 10);
        __m128i greenO = _mm_slli_epi32(_mm_add_epi32(_mm_srli_epi32(n0, 16), aEven), 10);

        __m128i nearPx = finish(nearE, nearO);
        __m128i acrossPx = finish(acrossE, acrossO);
        StorePixels<kStream>(out + static_cast<int64_t>(x) * comps * 2, startsOnRed ? acrossPx : nearPx,
                             finish(greenE, greenO), startsOnRed ? nearPx : acrossPx, shuffle);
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

void ConvertRow8Ssse3(const RowJob& job) {
    RunRow<Blocks8<true>, Blocks8<false>>(job, job.outComponents, ConvertRow8Scalar);
}

void ConvertRow16Ssse3(const RowJob& job) {
    RunRow<Blocks16<true>, Blocks16<false>>(job, job.outComponents * 2, ConvertRow16Scalar);
}

}  // namespace orvica::bayer
