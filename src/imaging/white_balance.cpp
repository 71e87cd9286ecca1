/*
 * Estimates red and blue gains from a raw Bayer frame. Each row is summed into even-column and
 * odd-column totals, and the Bayer phase names which colour each column parity holds in that row.
 * The totals and sample counts build up per colour, and Measure then turns the colour means into
 * gains relative to green.
 */
#include "imaging/white_balance.h"

#include "imaging/bayer_phase.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvica {

namespace {

struct SiteSums {
    uint64_t sum[3] = {0, 0, 0};  // by BayerColour
    uint64_t count[3] = {0, 0, 0};
};

// Sums of the even and of the odd samples of one row.
struct RowSums {
    uint64_t even = 0;
    uint64_t odd = 0;
};

RowSums SumRow(const uint8_t* row, int32_t w) {
    RowSums sums;
    int32_t x = 0;
#if defined(__SSE2__)
    // On little-endian lanes the mask keeps the even-indexed bytes and the shift by 8 keeps the
    // odd ones. Summing absolute differences against zero adds them into two 64-bit lanes.
    const __m128i evenMask = _mm_set1_epi16(0x00FF);
    __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
    for (; x + 16 <= w; x += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        even = _mm_add_epi64(even, _mm_sad_epu8(_mm_and_si128(v, evenMask), _mm_setzero_si128()));
        odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_srli_epi16(v, 8), _mm_setzero_si128()));
    }
    alignas(16) uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), even);
    sums.even = lanes[0] + lanes[1];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), odd);
    sums.odd = lanes[0] + lanes[1];
#endif
    // x is a multiple of 16 here, so the parity test still matches each sample's column.
    for (; x < w; ++x)
        (x & 1 ? sums.odd : sums.even) += row[x];
    return sums;
}

RowSums SumRow(const uint16_t* row, int32_t w) {
    RowSums sums;
    int32_t x = 0;
#if defined(__SSE2__)
    // 32-bit lanes hold at most 2^16 samples of 16 bits each before they
    // could overflow; rows are summed in runs well below that.
    const __m128i evenMask = _mm_set1_epi32(0xFFFF);
    while (x + 8 <= w) {
        __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
        // A run of 8192 samples puts 1024 values in each lane, at most 1024 x 65535, well under
        // 2^32. The lanes are then folded into 64-bit totals.
        for (int32_t run = 0; run < 8192 && x + 8 <= w; run += 8, x += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            even = _mm_add_epi32(even, _mm_and_si128(v, evenMask));
            odd = _mm_add_epi32(odd, _mm_srli_epi32(v, 16));
        }
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), even);
        sums.even += uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), odd);
        sums.odd += uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    }
#endif
    for (; x < w; ++x)
        (x & 1 ? sums.odd : sums.even) += row[x];
    return sums;
}

template <typename Sample>
void SumSites(const ImageBuffer& raw, int phase, SiteSums& sums) {
    const int32_t w = raw.Width();
    for (int32_t y = 0; y < raw.Height(); ++y) {
        RowSums row = SumRow(reinterpret_cast<const Sample*>(raw.Row(y)), w);
        auto evenColour = static_cast<int>(BayerPhase::ColourAt(phase, 0, y));
        auto oddColour = static_cast<int>(BayerPhase::ColourAt(phase, 1, y));
        sums.sum[evenColour] += row.even;
        // The colours at columns 0 and 1 stand for every even and every odd column of the row. For
        // width 5 that gives 3 even and 2 odd samples.
        sums.count[evenColour] += static_cast<uint64_t>((w + 1) / 2);
        sums.sum[oddColour] += row.odd;
        sums.count[oddColour] += static_cast<uint64_t>(w / 2);
    }
}

}  // namespace

bool WhiteBalance::Measure(const ImageBuffer& raw, int phase, BayerGains& gains) {
    if (raw.Empty())
        return false;
    SiteSums sums;
    if (raw.BitsPerPixel() == 8)
        SumSites<uint8_t>(raw, phase, sums);
    else if (raw.BitsPerPixel() == 16)
        SumSites<uint16_t>(raw, phase, sums);
    else
        return false;

    auto mean = [&](BayerColour c) {
        auto i = static_cast<int>(c);
        return sums.count[i] ? static_cast<double>(sums.sum[i]) / static_cast<double>(sums.count[i]) : 0.0;
    };
    const double green = mean(BayerColour::Green);
    // A frame with no green samples, or with all of them zero, gives no reference and leaves the
    // gains untouched.
    if (green <= 0.0)
        return false;
    // Each colour in percent of the green mean: 100 x green / colour.
    auto gainFor = [&](double colourMean, int32_t current) {
        if (colourMean <= 0.0)
            return current;
        double gain = 100.0 * green / colourMean;
        // For example, a green mean of 120 and a red mean of 60 give 200. A red mean of 70 gives
        // 171 after truncation. A red mean of 20 would give 600 and is capped at 400.
        return gain >= 400.0 ? 400 : static_cast<int32_t>(gain);
    };
    gains.red = gainFor(mean(BayerColour::Red), gains.red);
    gains.blue = gainFor(mean(BayerColour::Blue), gains.blue);
    gains.green = 100;
    return true;
}

}  // namespace orvica
