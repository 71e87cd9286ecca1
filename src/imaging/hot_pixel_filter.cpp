#include "imaging/hot_pixel_filter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/bayer_phase.h"
#include "imaging/region_runner.h"

namespace orvica {

namespace {

struct FilterArgs {
    int phase;
    uint32_t factorRed;
    uint32_t factorBlue;
    bool screen;
};

// Most pixels are nowhere near the threshold. Sixteen (or eight) at a time
// are screened with the exact same-colour mean, and only the blocks that hold
// a pixel past the threshold go through the per-pixel test. The mean of four
// samples is formed without widening: floor((l + r + u + d) / 4) is the
// floor mean of the two pair means, plus one when both pair sums and the sum
// of the pair means are odd.
#if defined(__SSE2__)
inline __m128i FloorMean8(__m128i a, __m128i b) {
    __m128i halfXor = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), _mm_set1_epi8(0x7F));
    return _mm_add_epi8(_mm_and_si128(a, b), halfXor);
}

inline __m128i FloorMean16(__m128i a, __m128i b) {
    return _mm_add_epi16(_mm_and_si128(a, b), _mm_srli_epi16(_mm_xor_si128(a, b), 1));
}

// Bit i set: pixel x + i is at least 30 brighter than its mean.
inline uint32_t Screen8(const uint8_t* row, const uint8_t* up, const uint8_t* down, int32_t x) {
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i l = load(row + x - 2), r = load(row + x + 2), u = load(up + x), d = load(down + x);
    __m128i p = load(row + x);
    __m128i m1 = FloorMean8(l, r), m2 = FloorMean8(u, d);
    __m128i carry = _mm_and_si128(_mm_and_si128(_mm_xor_si128(l, r), _mm_xor_si128(u, d)),
                                  _mm_and_si128(_mm_xor_si128(m1, m2), _mm_set1_epi8(1)));
    __m128i m = _mm_add_epi8(FloorMean8(m1, m2), carry);
    __m128i over = _mm_subs_epu8(_mm_subs_epu8(p, m), _mm_set1_epi8(HotPixelFilter::kThreshold8 - 1));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128()))) & 0xFFFFu;
}

// Bits 2i and 2i + 1 set: pixel x + i differs from its mean by 480 or more.
inline uint32_t Screen16(const uint16_t* row, const uint16_t* up, const uint16_t* down, int32_t x) {
    auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i l = load(row + x - 2), r = load(row + x + 2), u = load(up + x), d = load(down + x);
    __m128i p = load(row + x);
    __m128i m1 = FloorMean16(l, r), m2 = FloorMean16(u, d);
    __m128i carry = _mm_and_si128(_mm_and_si128(_mm_xor_si128(l, r), _mm_xor_si128(u, d)),
                                  _mm_and_si128(_mm_xor_si128(m1, m2), _mm_set1_epi16(1)));
    __m128i m = _mm_add_epi16(FloorMean16(m1, m2), carry);
    __m128i diff = _mm_or_si128(_mm_subs_epu16(p, m), _mm_subs_epu16(m, p));
    __m128i over = _mm_subs_epu16(diff, _mm_set1_epi16(HotPixelFilter::kThreshold16 - 1));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128()))) & 0xFFFFu;
}

// Bits 2i and 2i + 1 set: all eight direct neighbours of pixel x + i differ
// from it by 480 or more. near: rows y - 1, y, y + 1.
inline uint32_t Isolated16(const uint16_t* const near[3], int32_t x) {
    auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i limit = _mm_set1_epi16(HotPixelFilter::kThreshold16 - 1);
    __m128i p = load(near[1] + x);
    __m128i close = _mm_setzero_si128();  // lanes with a neighbour within the threshold
    for (int dy = 0; dy < 3; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 1)
                continue;
            __m128i n = load(near[dy] + x + dx);
            __m128i diff = _mm_or_si128(_mm_subs_epu16(p, n), _mm_subs_epu16(n, p));
            close = _mm_or_si128(close, _mm_cmpeq_epi16(_mm_subs_epu16(diff, limit), _mm_setzero_si128()));
        }
    }
    return ~static_cast<uint32_t>(_mm_movemask_epi8(close)) & 0xFFFFu;
}
#endif

// The verdict for every pixel is taken on the frame as it came in: a pixel
// replaced a moment ago must not make its neighbour look falsely coloured
// (that would eat a small white spot from its corner inward). The rows a
// verdict reads, y - 2 .. y + 2, are kept as they were in a ring of five.
class OriginalRows {
public:
    OriginalRows(const KernelCall& call) : m_call(call), m_rowBytes(RowBytes(call)) {
        m_store.resize(m_rowBytes * 5);
        for (int32_t y = call.rect.top; y < call.rect.top + 4 && y < call.rect.bottom; ++y)
            Keep(y);
    }
    // Before row y is filtered: row y + 2 joins, row y - 3 leaves.
    void Advance(int32_t y) {
        if (y + 2 < m_call.rect.bottom)
            Keep(y + 2);
    }
    template <typename Sample>
    const Sample* Row(int32_t y) const {
        return reinterpret_cast<const Sample*>(m_store.data() + Slot(y) * m_rowBytes) - m_call.rect.left;
    }

private:
    static size_t RowBytes(const KernelCall& c) {
        return static_cast<size_t>(c.rect.right - c.rect.left) * static_cast<size_t>(c.sourcePixelBytes);
    }
    size_t Slot(int32_t y) const { return static_cast<size_t>(y - m_call.rect.top) % 5; }
    void Keep(int32_t y) {
        const uint8_t* src = m_call.source + static_cast<int64_t>(y) * m_call.sourceStride +
                             static_cast<int64_t>(m_call.rect.left) * m_call.sourcePixelBytes;
        std::memcpy(m_store.data() + Slot(y) * m_rowBytes, src, m_rowBytes);
    }

    const KernelCall& m_call;
    size_t m_rowBytes;
    std::vector<uint8_t> m_store;
};

// The demosaic's colour at output position (x, y); needs x - 2 .. x + 1 and
// y - 2 .. y + 1 inside the frame.
void EstimateColour(const OriginalRows& rows, const FilterArgs& a, int32_t x, int32_t y, int& red, int& green,
                    int& blue) {
    const int redRowParity = BayerPhase::RedRowParity(a.phase);
    const int redColumnParity = BayerPhase::RedColumnParity(a.phase);
    int32_t redRow = ((y & 1) == redRowParity) ? y : y - 1;
    int32_t redFar = (redRow == y) ? y - 2 : y + 1;
    int32_t blueRow = (redRow == y) ? y - 1 : y;
    int32_t blueFar = (blueRow == y) ? y - 2 : y + 1;
    const uint8_t* r = rows.Row<uint8_t>(redRow);
    const uint8_t* rf = rows.Row<uint8_t>(redFar);
    const uint8_t* b = rows.Row<uint8_t>(blueRow);
    const uint8_t* bf = rows.Row<uint8_t>(blueFar);
    auto vr = [&](int32_t col) { return 3u * r[col] + rf[col]; };
    auto vb = [&](int32_t col) { return 3u * b[col] + bf[col]; };
    uint32_t rs, bs, gs;
    if ((x & 1) == redColumnParity) {
        rs = 3u * vr(x) + vr(x - 2);
        bs = 3u * vb(x - 1) + vb(x + 1);
        gs = (static_cast<uint32_t>(r[x - 1]) + b[x]) >> 1;
    } else {
        rs = 3u * vr(x - 1) + vr(x + 1);
        bs = 3u * vb(x) + vb(x - 2);
        gs = (static_cast<uint32_t>(r[x]) + b[x - 1]) >> 1;
    }
    uint32_t rv = (rs * a.factorRed) >> 11;
    uint32_t bv = (bs * a.factorBlue) >> 11;
    red = static_cast<int>(rv > 255 ? 255 : rv);
    blue = static_cast<int>(bv > 255 ? 255 : bv);
    green = static_cast<int>(gs);
}

// Runs in place (the destination is the source); the rectangle is the frame.
int Filter8(const KernelCall& c) {
    const FilterArgs& a = *static_cast<const FilterArgs*>(c.args);
    OriginalRows rows(c);
    int replaced = 0;
    for (int32_t y = c.rect.top + 2; y < c.rect.bottom - 2; ++y) {
        rows.Advance(y);
        uint8_t* out = c.destination + static_cast<int64_t>(y) * c.destinationStride;
        const uint8_t* row = rows.Row<uint8_t>(y);
        const uint8_t* up = rows.Row<uint8_t>(y - 2);
        const uint8_t* down = rows.Row<uint8_t>(y + 2);
        auto test = [&](int32_t x) {
            int p = row[x];
            int m = (row[x - 2] + row[x + 2] + up[x] + down[x]) >> 2;
            if (p - m < HotPixelFilter::kThreshold8)
                return;
            int red, green, blue;
            EstimateColour(rows, a, x, y, red, green, blue);
            int falseColours = (std::abs(red - green) > 30) + (std::abs(red - blue) > 30) +
                               (std::abs(green - blue) > 30);
            if (falseColours >= 2) {
                out[x] = static_cast<uint8_t>(m);
                ++replaced;
            }
        };
        int32_t x = c.rect.left + 2;
#if defined(__SSE2__)
        if (a.screen) {
            for (; x + 16 <= c.rect.right - 2; x += 16)
                for (uint32_t bits = Screen8(row, up, down, x); bits != 0; bits &= bits - 1)
                    test(x + __builtin_ctz(bits));
        }
#endif
        for (; x < c.rect.right - 2; ++x)
            test(x);
    }
    return replaced;
}

int Filter16(const KernelCall& c) {
    [[maybe_unused]] const FilterArgs& a = *static_cast<const FilterArgs*>(c.args);
    const int threshold = HotPixelFilter::kThreshold16;
    OriginalRows rows(c);
    int replaced = 0;
    for (int32_t y = c.rect.top + 2; y < c.rect.bottom - 2; ++y) {
        rows.Advance(y);
        uint16_t* out = reinterpret_cast<uint16_t*>(c.destination + static_cast<int64_t>(y) * c.destinationStride);
        const uint16_t* row = rows.Row<uint16_t>(y);
        const uint16_t* up = rows.Row<uint16_t>(y - 2);
        const uint16_t* down = rows.Row<uint16_t>(y + 2);
        const uint16_t* near[3] = {rows.Row<uint16_t>(y - 1), row, rows.Row<uint16_t>(y + 1)};
        auto test = [&](int32_t x) {
            int p = row[x];
            int m = (row[x - 2] + row[x + 2] + up[x] + down[x]) >> 2;
            if (std::abs(p - m) < threshold)
                return;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy != 1) && std::abs(p - near[dy][x + dx]) < threshold)
                        return;
            out[x] = static_cast<uint16_t>(m);
            ++replaced;
        };
        int32_t x = c.rect.left + 2;
#if defined(__SSE2__)
        if (a.screen) {
            for (; x + 8 <= c.rect.right - 2; x += 8) {
                uint32_t bits = Screen16(row, up, down, x);
                if (bits != 0)
                    bits &= Isolated16(near, x);
                while (bits != 0) {
                    int lane = __builtin_ctz(bits) >> 1;
                    test(x + lane);
                    bits &= ~(3u << (2 * lane));
                }
            }
        }
#endif
        for (; x < c.rect.right - 2; ++x)
            test(x);
    }
    return replaced;
}

}  // namespace

int HotPixelFilter::Apply(ImageBuffer& raw, int phase, const BayerGains& gains, bool screen) {
    if (raw.Empty() || raw.Width() < 5 || raw.Height() < 5)
        return 0;
    FilterArgs args{phase & 3, BayerConverter::GainFactor(gains.red), BayerConverter::GainFactor(gains.blue), screen};
    if (raw.BitsPerPixel() == 8)
        return RunOnRegion(&raw, Filter8, &raw, nullptr, &args);
    if (raw.BitsPerPixel() == 16)
        return RunOnRegion(&raw, Filter16, &raw, nullptr, &args);
    return 0;
}

}  // namespace orvica
