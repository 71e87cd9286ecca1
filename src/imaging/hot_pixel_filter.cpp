#include "imaging/hot_pixel_filter.h"

#include <cstdlib>

#include "imaging/bayer_phase.h"
#include "imaging/region_runner.h"

namespace orvica {

namespace {

struct FilterArgs {
    int phase;
    uint32_t factorRed;
    uint32_t factorBlue;
};

inline const uint8_t* Row8(const KernelCall& c, int32_t y) {
    return c.destination + static_cast<int64_t>(y) * c.destinationStride;
}

// The demosaic's colour at output position (x, y); needs x - 2 .. x + 1 and
// y - 2 .. y + 1 inside the frame.
void EstimateColour(const KernelCall& c, const FilterArgs& a, int32_t x, int32_t y, int& red, int& green,
                    int& blue) {
    const int redRowParity = BayerPhase::RedRowParity(a.phase);
    const int redColumnParity = BayerPhase::RedColumnParity(a.phase);
    int32_t redRow = ((y & 1) == redRowParity) ? y : y - 1;
    int32_t redFar = (redRow == y) ? y - 2 : y + 1;
    int32_t blueRow = (redRow == y) ? y - 1 : y;
    int32_t blueFar = (blueRow == y) ? y - 2 : y + 1;
    const uint8_t* r = Row8(c, redRow);
    const uint8_t* rf = Row8(c, redFar);
    const uint8_t* b = Row8(c, blueRow);
    const uint8_t* bf = Row8(c, blueFar);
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

// Runs in place (destination is the source); the rectangle is the frame.
int Filter8(const KernelCall& c) {
    const FilterArgs& a = *static_cast<const FilterArgs*>(c.args);
    int replaced = 0;
    for (int32_t y = c.rect.top + 2; y < c.rect.bottom - 2; ++y) {
        uint8_t* row = c.destination + static_cast<int64_t>(y) * c.destinationStride;
        const uint8_t* up = Row8(c, y - 2);
        const uint8_t* down = Row8(c, y + 2);
        for (int32_t x = c.rect.left + 2; x < c.rect.right - 2; ++x) {
            int p = row[x];
            int m = (row[x - 2] + row[x + 2] + up[x] + down[x]) >> 2;
            if (p - m < HotPixelFilter::kThreshold8)
                continue;
            int red, green, blue;
            EstimateColour(c, a, x, y, red, green, blue);
            int falseColours = (std::abs(red - green) > 30) + (std::abs(red - blue) > 30) +
                               (std::abs(green - blue) > 30);
            if (falseColours >= 2) {
                row[x] = static_cast<uint8_t>(m);
                ++replaced;
            }
        }
    }
    return replaced;
}

int Filter16(const KernelCall& c) {
    const int threshold = HotPixelFilter::kThreshold16;
    int replaced = 0;
    auto at = [&](int32_t x, int32_t y) -> uint16_t& {
        return reinterpret_cast<uint16_t*>(c.destination + static_cast<int64_t>(y) * c.destinationStride)[x];
    };
    for (int32_t y = c.rect.top + 2; y < c.rect.bottom - 2; ++y) {
        for (int32_t x = c.rect.left + 2; x < c.rect.right - 2; ++x) {
            int p = at(x, y);
            int m = (at(x - 2, y) + at(x + 2, y) + at(x, y - 2) + at(x, y + 2)) >> 2;
            if (std::abs(p - m) < threshold)
                continue;
            bool isolated = true;
            for (int dy = -1; dy <= 1 && isolated; ++dy)
                for (int dx = -1; dx <= 1 && isolated; ++dx)
                    if ((dx || dy) && std::abs(p - at(x + dx, y + dy)) < threshold)
                        isolated = false;
            if (isolated) {
                at(x, y) = static_cast<uint16_t>(m);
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
