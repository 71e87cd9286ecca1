/*
 * Tests WhiteBalance::Measure, which averages raw Bayer samples by site colour for a given phase.
 * It sets the red and blue gains to 100 times the green mean over that colour's mean, capped at
 * 400, and sets green to 100. When there is nothing to measure it returns false and leaves the
 * gains unchanged. FillSites builds frames with one constant value per site colour, and random
 * frames check the rounding against plain double-precision means.
 */
#include "imaging/white_balance.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/bayer_phase.h"
#include "raw_frames.h"

namespace orvica {
namespace {

// BayerPhase::ColourAt decides which of the three values each pixel gets, so the same values move
// to different sites as the phase changes.
void FillSites(ImageBuffer& raw, int phase, uint32_t green, uint32_t red, uint32_t blue) {
    for (int32_t y = 0; y < raw.Height(); ++y) {
        for (int32_t x = 0; x < raw.Width(); ++x) {
            BayerColour c = BayerPhase::ColourAt(phase, x, y);
            test::SetSample(raw, x, y, c == BayerColour::Green ? green : c == BayerColour::Red ? red : blue);
        }
    }
}

TEST(WhiteBalance, ScalesRedAndBlueToTheGreenMean) {
    struct Case {
        uint16_t bits;
        int phase;
        uint32_t green, red, blue;
        bool measured;
        int32_t wantRed, wantBlue;
    };
    const BayerGains start{150, 90, 170};
    // Worked values: green 100 over red 50 gives 200. Red 20 would give 500, which is capped to
    // 400. At 16 bits, 40000 over 9000 gives 444, also capped to 400. Green 90 over blue 45 gives
    // 200.
    const Case cases[] = {
        {8, 0, 100, 50, 50, true, 200, 200},
        {8, 1, 100, 50, 50, true, 200, 200},
        {8, 2, 100, 25, 50, true, 400, 200},
        {8, 3, 100, 20, 100, true, 400, 100},
        {8, 0, 100, 100, 200, true, 100, 50},
        {8, 0, 90, 30, 45, true, 300, 200},
        {16, 0, 40000, 20000, 10000, true, 200, 400},
        {16, 3, 40000, 9000, 80000 / 2, true, 400, 100},
        // A black frame has nothing to balance: every gain stays.
        {8, 0, 0, 0, 0, false, 150, 170},
        {16, 2, 0, 0, 0, false, 150, 170},
        // A dead colour keeps its gain; the other one is still measured.
        {8, 0, 100, 0, 50, true, 150, 200},
        {8, 0, 100, 50, 0, true, 200, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bits) + " phase " + std::to_string(c.phase) + " g/r/b " +
                     std::to_string(c.green) + "/" + std::to_string(c.red) + "/" + std::to_string(c.blue));
        ImageBuffer raw(10, 6, c.bits);
        FillSites(raw, c.phase, c.green, c.red, c.blue);
        BayerGains gains = start;
        EXPECT_EQ(WhiteBalance::Measure(raw, c.phase, gains), c.measured);
        EXPECT_EQ(gains.red, c.wantRed);
        EXPECT_EQ(gains.blue, c.wantBlue);
        // A successful measure always resets green to 100, whatever it was before.
        EXPECT_EQ(gains.green, c.measured ? 100 : start.green);
    }
}

TEST(WhiteBalance, FramesWithoutAllSiteKindsKeepTheGains) {
    BayerGains gains{150, 90, 170};
    // A single column at phase 0 has no blue sites, so blue keeps 170. The return value is not
    // checked here.
    ImageBuffer column(1, 8, 8);  // green and red only at phase 0
    FillSites(column, 0, 100, 50, 50);
    WhiteBalance::Measure(column, 0, gains);
    EXPECT_EQ(gains.blue, 170);
    ImageBuffer empty;
    EXPECT_FALSE(WhiteBalance::Measure(empty, 0, gains));
}

}  // namespace
}  // namespace orvica

namespace orvica {
namespace {

// Wide random frames run the sums through their SIMD runs; the gains must be
// those of the plain means.
TEST(WhiteBalance, MeansOfWideFramesMatchPlainSums) {
    for (uint16_t bits : {8, 16}) {
        // The widths 37 and 1031 are not multiples of any usual vector width, so the remainder
        // pixels are summed too.
        for (int32_t w : {37, 100, 1031}) {
            for (int phase = 0; phase < 4; ++phase) {
                ImageBuffer raw(w, 7, bits);
                // Random values cover the full range of the depth, and seeding with w + phase
                // varies the frame between cases.
                test::FillRandom(raw, static_cast<uint32_t>(w + phase), bits == 8 ? 255 : 65535);
                double sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
                for (int32_t y = 0; y < raw.Height(); ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        auto c = static_cast<int>(BayerPhase::ColourAt(phase, x, y));
                        sum[c] += test::Sample(raw, x, y);
                        count[c] += 1;
                    }
                }
                auto expected = [&](BayerColour c) {
                    // The test takes index 0 as green. The gain is 100 times the green mean over
                    // the colour mean, truncated toward zero by the cast.
                    double g = 100.0 * (sum[0] / count[0]) / (sum[static_cast<int>(c)] / count[static_cast<int>(c)]);
                    return g >= 400.0 ? 400 : static_cast<int32_t>(g);
                };
                BayerGains gains;
                ASSERT_TRUE(WhiteBalance::Measure(raw, phase, gains));
                EXPECT_EQ(gains.red, expected(BayerColour::Red)) << bits << " " << w << " phase " << phase;
                EXPECT_EQ(gains.blue, expected(BayerColour::Blue)) << bits << " " << w << " phase " << phase;
            }
        }
    }
}

}  // namespace
}  // namespace orvica
