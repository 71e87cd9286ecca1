#include "imaging/hot_pixel_filter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/bayer_phase.h"
#include "imaging/region_runner.h"

namespace orvica {

namespace {

struct FilterArgs {
    int phase;
    uint32_t factorRed;
    uint32_t factorBlue;
};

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
        for (int32_t x = c.rect.left + 2; x < c.rect.right - 2; ++x) {
            int p = row[x];
            int m = (row[x - 2] + row[x + 2] + up[x] + down[x]) >> 2;
            if (p - m < HotPixelFilter::kThreshold8)
                continue;
            int red, green, blue;
            EstimateColour(rows, a, x, y, red, green, blue);
            int falseColours = (std::abs(red - green) > 30) + (std::abs(red - blue) > 30) +
                               (std::abs(green - blue) > 30);
            if (falseColours >= 2) {
                out[x] = static_cast<uint8_t>(m);
                ++replaced;
            }
        }
    }
    return replaced;
}

int Filter16(const KernelCall& c) {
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
        for (int32_t x = c.rect.left + 2; x < c.rect.right - 2; ++x) {
            int p = row[x];
            int m = (row[x - 2] + row[x + 2] + up[x] + down[x]) >> 2;
            if (std::abs(p - m) < threshold)
                continue;
            bool isolated = true;
            for (int dy = 0; dy < 3 && isolated; ++dy)
                for (int dx = -1; dx <= 1 && isolated; ++dx)
                    if ((dx || dy != 1) && std::abs(p - near[dy][x + dx]) < threshold)
                        isolated = false;
            if (isolated) {
                out[x] = static_cast<uint16_t>(m);
                ++replaced;
            }
        }
    }
    return replaced;
}

}  // namespace

int HotPixelFilter::Apply(ImageBuffer& raw, int phase, const BayerGains& gains) {
    if (raw.Empty() || raw.Width() < 5 || raw.Height() < 5)
        return 0;
    FilterArgs args{phase & 3, BayerConverter::GainFactor(gains.red), BayerConverter::GainFactor(gains.blue)};
    if (raw.BitsPerPixel() == 8)
        return RunOnRegion(&raw, Filter8, &raw, nullptr, &args);
    if (raw.BitsPerPixel() == 16)
        return RunOnRegion(&raw, Filter16, &raw, nullptr, &args);
    return 0;
}

}  // namespace orvica
