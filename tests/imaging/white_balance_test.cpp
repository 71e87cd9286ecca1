#include "imaging/white_balance.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/bayer_phase.h"
#include "raw_frames.h"

namespace orvica {
namespace {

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
        EXPECT_EQ(gains.green, c.measured ? 100 : start.green);
    }
}

TEST(WhiteBalance, FramesWithoutAllSiteKindsKeepTheGains) {
    BayerGains gains{150, 90, 170};
    ImageBuffer column(1, 8, 8);  // green and red only at phase 0
    FillSites(column, 0, 100, 50, 50);
    WhiteBalance::Measure(column, 0, gains);
    EXPECT_EQ(gains.blue, 170);
    ImageBuffer empty;
    EXPECT_FALSE(WhiteBalance::Measure(empty, 0, gains));
}

}  // namespace
}  // namespace orvica
