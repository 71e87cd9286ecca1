#include "imaging/white_balance.h"

#include "imaging/bayer_phase.h"

namespace orvica {

namespace {

struct SiteSums {
    uint64_t sum[3] = {0, 0, 0};  // by BayerColour
    uint64_t count[3] = {0, 0, 0};
};

template <typename Sample>
void SumSites(const ImageBuffer& raw, int phase, SiteSums& sums) {
    const int32_t w = raw.Width();
    for (int32_t y = 0; y < raw.Height(); ++y) {
        const Sample* row = reinterpret_cast<const Sample*>(raw.Row(y));
        uint64_t even = 0, odd = 0;
        int32_t x = 0;
        for (; x + 1 < w; x += 2) {
            even += row[x];
            odd += row[x + 1];
        }
        if (x < w)
            even += row[x];
        auto evenColour = static_cast<int>(BayerPhase::ColourAt(phase, 0, y));
        auto oddColour = static_cast<int>(BayerPhase::ColourAt(phase, 1, y));
        sums.sum[evenColour] += even;
        sums.count[evenColour] += static_cast<uint64_t>((w + 1) / 2);
        sums.sum[oddColour] += odd;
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
    if (green <= 0.0)
        return false;
    // Each colour in percent of the green mean: 100 x green / colour.
    auto gainFor = [&](double colourMean, int32_t current) {
        if (colourMean <= 0.0)
            return current;
        double gain = 100.0 * green / colourMean;
        return gain >= 400.0 ? 400 : static_cast<int32_t>(gain);
    };
    gains.red = gainFor(mean(BayerColour::Red), gains.red);
    gains.blue = gainFor(mean(BayerColour::Blue), gains.blue);
    gains.green = 100;
    return true;
}

}  // namespace orvica
