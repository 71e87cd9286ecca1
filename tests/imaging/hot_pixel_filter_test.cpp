/*
 * Checks the hot-pixel filter on raw Bayer frames: which isolated spots it replaces, which
 * patterns it keeps, and that its screened path changes the same pixels by the same count as
 * testing every pixel. Frames are a uniform background with a few placed spots, or ramps and
 * random noise. Apply works in place and returns how many pixels it changed.
 */
#include "imaging/hot_pixel_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw_frames.h"

namespace orvica {
namespace {

struct Spot {
    int32_t x, y;
    uint32_t value;
};

struct Case {
    const char* what;
    uint16_t bits;
    uint32_t background;
    std::vector<Spot> spots;
    int32_t checkX, checkY;
    bool replaced;  // the checked pixel becomes the mean of its neighbours
};

// 16 x 16 frames at phase 0: green at even/even, blue at odd column of even
// rows, red at even column of odd rows.
TEST(HotPixelFilter, ReplacesFalselyColouredSpotsAndKeepsTrueOnes) {
    std::vector<Spot> whiteBlock;
    for (int32_t y = 7; y <= 9; ++y)
        for (int32_t x = 7; x <= 9; ++x)
            whiteBlock.push_back({x, y, 200});
    // At 8 bits, a site 100 above a background of 100 is replaced while one at 129 is not, and
    // dark spots are kept. At 16 bits, both bright and dark spikes of 10000 are replaced and 20479
    // is not. A spike with a bright diagonal neighbour, or a block of equal brightness, is kept.
    // Nothing in the outer two rows or columns is touched.
    const Case cases[] = {
        {"bright green site", 8, 100, {{8, 8, 200}}, 8, 8, true},
        {"bright red site", 8, 100, {{8, 9, 200}}, 8, 9, true},
        {"bright blue site", 8, 100, {{9, 8, 200}}, 9, 8, true},
        {"just below the threshold", 8, 100, {{8, 9, 129}}, 8, 9, false},
        {"dark spot stays in 8-bit frames", 8, 100, {{8, 9, 10}}, 8, 9, false},
        {"centre of a white spot", 8, 100, whiteBlock, 8, 8, false},
        {"spot on the two-sample border", 8, 100, {{1, 1, 255}}, 1, 1, false},
        {"16-bit bright spike", 16, 20000, {{8, 8, 30000}}, 8, 8, true},
        {"16-bit dark spike", 16, 20000, {{8, 9, 10000}}, 8, 9, true},
        {"16-bit spike with a bright neighbour", 16, 20000, {{8, 8, 30000}, {9, 9, 29800}}, 8, 8, false},
        {"16-bit step below the threshold", 16, 20000, {{8, 8, 20479}}, 8, 8, false},
        {"16-bit spike on the border", 16, 20000, {{14, 8, 60000}}, 14, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer raw(16, 16, c.bits);
        raw.FillSamples(static_cast<uint16_t>(c.background));
        for (const Spot& s : c.spots)
            test::SetSample(raw, s.x, s.y, s.value);
        uint32_t before = test::Sample(raw, c.checkX, c.checkY);
        // Phase 0 and default gains match the layout described above.
        int count = HotPixelFilter::Apply(raw, 0, BayerGains{});
        uint32_t after = test::Sample(raw, c.checkX, c.checkY);
        if (c.replaced) {
            // The replaced site equals the background because its neighbours all hold the
            // background value.
            EXPECT_EQ(after, c.background);
            EXPECT_GE(count, 1);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

TEST(HotPixelFilter, LeavesSmoothFramesAlone) {
    for (uint16_t bits : {8, 16}) {
        ImageBuffer raw(33, 21, bits);
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 33; ++x)
                test::SetSample(raw, x, y, bits == 8 ? (x * 3 + y) : (x * 700 + y * 300));
        ImageBuffer copy(33, 21, bits);
        std::copy(raw.Data(), raw.Data() + raw.SizeBytes(), copy.Data());
        EXPECT_EQ(HotPixelFilter::Apply(raw, 0, BayerGains{}), 0) << bits;
        EXPECT_TRUE(std::equal(raw.Data(), raw.Data() + raw.SizeBytes(), copy.Data())) << bits;
    }
}

TEST(HotPixelFilter, TinyOrEmptyFramesAreNoOps) {
    ImageBuffer empty;
    EXPECT_EQ(HotPixelFilter::Apply(empty, 0, BayerGains{}), 0);
    // In a 4 x 4 frame every site lies within two samples of an edge, so (2, 2) is never examined.
    ImageBuffer tiny(4, 4, 8);
    tiny.FillSamples(0);
    test::SetSample(tiny, 2, 2, 255);
    EXPECT_EQ(HotPixelFilter::Apply(tiny, 0, BayerGains{}), 0);
    EXPECT_EQ(test::Sample(tiny, 2, 2), 255u);
}

}  // namespace
}  // namespace orvica

namespace orvica {
namespace {

// The screened path against every pixel through the per-pixel test, on noisy
// frames where many pixels pass the threshold and some are replaced.
TEST(HotPixelFilter, ScreenedPathEqualsThePerPixelTest) {
    for (uint16_t bits : {8, 16}) {
        for (auto [w, h] : {std::pair{37, 11}, std::pair{64, 9}, std::pair{23, 23}, std::pair{6, 6}}) {
            for (int phase = 0; phase < 4; ++phase) {
                ImageBuffer screened(w, h, bits), plain(w, h, bits);
                // At 16 bits, odd widths use the full range while even widths cap samples at 4000,
                // so the screen is tried on both wide and narrow spreads.
                test::FillRandom(screened, static_cast<uint32_t>(w * 100 + h * 10 + phase), bits == 8 ? 255 : (w % 2 ? 65535 : 4000));
                std::copy(screened.Data(), screened.Data() + screened.SizeBytes(), plain.Data());
                BayerGains gains{170, 100, 80};
                // The last argument selects the screened path (true) or the per-pixel test
                // (false). Both frames start identical, so the counts and the samples must agree.
                int a = HotPixelFilter::Apply(screened, phase, gains, true);
                int b = HotPixelFilter::Apply(plain, phase, gains, false);
                EXPECT_EQ(a, b) << bits << " " << w << "x" << h << " phase " << phase;
                EXPECT_TRUE(std::equal(screened.Data(), screened.Data() + screened.SizeBytes(), plain.Data()))
                    << bits << " " << w << "x" << h << " phase " << phase;
                // Confirms that the random frames actually trigger replacements, so the equality
                // is not just between two untouched frames.
                if (w == 64 && phase == 0) {
                    EXPECT_GT(a, 0) << "the frame should hold some hot pixels";
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvica
