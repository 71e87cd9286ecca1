/*
 * Checks the demosaic converter against a reference that is written out sample by sample, and
 * checks each instruction-set level against the others. The scalar path is compared with the
 * reference pixel by pixel, and every other available level is then compared byte for byte with
 * the scalar path. Further cases pin down the gain factor and saturation, edge handling on uniform
 * frames, one hand-worked neighbourhood, the refusal of buffers that do not fit, and the fourth
 * output component. Levels that Supports rejects are left out of every loop.
 */
#include "imaging/bayer_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/bayer_phase.h"
#include "raw_frames.h"

namespace orvica {
namespace {

using test::Component;
using test::Sample;

// The demosaic written out sample by sample, independently of the row
// kernels: the four nearest samples of a colour around the point
// (x - 1/2, y - 1/2) weigh 9, 3, 3, 1. Outside samples are replaced by the
// same-colour sample two positions further in.
struct Rgb {
    // Members are in output component order: component 0 is blue, 1 is green and 2 is red, which
    // is how the comparisons below read them.
    uint32_t b, g, r;
};

// Reflects a coordinate that lies one or two positions outside [0, n) back by two, which keeps the
// Bayer colour of the site; e.g. with n = 8, -1 becomes 1, -2 becomes 0 and 8 becomes 6. Only one
// step is taken; the smallest frames used here are 2 samples wide, where the reflected index still
// lands inside.
int32_t Inward(int32_t c, int32_t n) {
    if (c < 0)
        return c + 2;
    if (c >= n)
        return c - 2;
    return c;
}

// Builds the expected pixel at (x, y) from the 2 x 2 cell spanning columns x-1..x and rows y-1..y.
// Red and blue each take their one site in that cell with weight 9, plus the same-colour sites on
// the far side in x, in y and diagonally with weights 3, 3 and 1, for a total weight of 16. Green
// is the mean of the cell's two green sites and takes no gain.
Rgb ReferencePixel(const ImageBuffer& raw, int phase, const BayerGains& gains, int32_t x, int32_t y) {
    // The saturation limit follows the raw depth: 16-bit raw feeds the 48- and 64-bit outputs, and
    // 8-bit raw feeds the 24- and 32-bit outputs.
    const uint32_t maxValue = raw.BitsPerPixel() == 16 ? 65535 : 255;
    auto s = [&](int32_t cx, int32_t cy) { return Sample(raw, Inward(cx, raw.Width()), Inward(cy, raw.Height())); };
    auto weighted = [&](BayerColour colour, int32_t gain) {
        for (int32_t cy = y - 1; cy <= y; ++cy) {
            for (int32_t cx = x - 1; cx <= x; ++cx) {
                if (BayerPhase::ColourAt(phase, cx, cy) != colour)
                    continue;
                // A site in column x has its same-colour partner two columns left, at x-2; a site
                // in column x-1 has it two columns right, at x+1. Rows follow the same rule.
                int32_t fx = (cx == x) ? x - 2 : x + 1;  // the same colour on the far side
                int32_t fy = (cy == y) ? y - 2 : y + 1;
                uint32_t sum = 9 * s(cx, cy) + 3 * s(fx, cy) + 3 * s(cx, fy) + s(fx, fy);
                // The weights sum to 16 and GainFactor(100) is 128, so 16 * 128 = 2048 = 1 << 11
                // and a gain of 100 yields the plain weighted mean. For example, a uniform 63 at
                // gain 400 gives 1008 * 512 >> 11 = 252.
                uint64_t v = (static_cast<uint64_t>(sum) * BayerConverter::GainFactor(gain)) >> 11;
                return static_cast<uint32_t>(std::min<uint64_t>(v, maxValue));
            }
        }
        // Every 2 x 2 cell of a Bayer pattern holds exactly one red and one blue site, so this is
        // reached only if ColourAt disagrees with that layout.
        ADD_FAILURE() << "no site of the colour in the cell";
        return 0u;
    };
    uint32_t greens = 0;
    for (int32_t cy = y - 1; cy <= y; ++cy)
        for (int32_t cx = x - 1; cx <= x; ++cx)
            if (BayerPhase::ColourAt(phase, cx, cy) == BayerColour::Green)
                greens += s(cx, cy);
    // Halving the sum of the two greens rounds down; e.g. 3 and 4 give 3.
    return {weighted(BayerColour::Blue, gains.blue), greens >> 1, weighted(BayerColour::Red, gains.red)};
}

// Collects the levels that Supports accepts, in the order Scalar, Ssse3, Avx2, so each loop below
// covers only paths this processor can run.
std::vector<SimdLevel> AvailableLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Ssse3, SimdLevel::Avx2})
        if (BayerConverter::Supports(level))
            levels.push_back(level);
    return levels;
}

const char* Name(SimdLevel level) {
    switch (level) {
    case SimdLevel::Scalar:
        return "scalar";
    case SimdLevel::Ssse3:
        return "ssse3";
    case SimdLevel::Avx2:
        return "avx2";
    }
    // Reached only for a value outside the three listed enumerators.
    return "?";
}

// The 48- and 64-bit outputs take 16-bit raw samples; the 24- and 32-bit outputs take 8-bit ones.
uint16_t RawBitsFor(uint16_t outBits) { return outBits >= 48 ? 16 : 8; }

TEST(BayerConverter, UniformFrameGivesEqualChannelsEverywhereIncludingTheEdge) {
    struct Case {
        uint16_t outBits;
        uint32_t value;
    };
    // The values include both ends of each range. At the default gains a uniform frame must
    // reproduce its value exactly in all three channels, at every phase and on every border pixel.
    const Case cases[] = {{24, 0}, {24, 1}, {24, 77}, {24, 255}, {32, 200},
                          {48, 0}, {48, 0xFFF0}, {48, 65535}, {64, 4096}};
    for (SimdLevel level : AvailableLevels()) {
        for (const Case& c : cases) {
            for (int phase = 0; phase < 4; ++phase) {
                SCOPED_TRACE(std::string(Name(level)) + " out " + std::to_string(c.outBits) + " value " +
                             std::to_string(c.value) + " phase " + std::to_string(phase));
                // 71 is prime, so no SIMD block width divides it, and heads, tails and the
                // reflected last column are all exercised.
                ImageBuffer raw(71, 9, RawBitsFor(c.outBits));
                raw.FillSamples(static_cast<uint16_t>(c.value));
                ImageBuffer out(71, 9, c.outBits);
                ASSERT_TRUE(BayerConverter::Convert(raw, out, phase, BayerGains{}, level));
                for (int32_t y = 0; y < out.Height(); ++y)
                    for (int32_t x = 0; x < out.Width(); ++x)
                        for (int ch = 0; ch < 3; ++ch)
                            ASSERT_EQ(Component(out, x, y, ch), c.value) << "at " << x << "," << y << " ch " << ch;
            }
        }
    }
}

TEST(BayerConverter, HighGainSaturatesInsteadOfWrapping) {
    struct Case {
        uint16_t outBits;
        uint32_t value;
        int32_t gain;
        uint32_t expected;  // red and blue
    };
    // Red and blue scale by GainFactor(gain) / 128 and clamp at the output maximum, while green
    // keeps the value. For example, 128 at gain 400 would give 512 and clamps to 255; 200 at gain
    // 50 gives 100; 40000 at gain 50 gives 20000; a negative gain gives a zero factor and a zero
    // channel.
    const Case cases[] = {
        {24, 255, 400, 255},     {24, 128, 400, 255},      {24, 63, 400, 252},       {32, 255, 400, 255},
        {48, 65535, 400, 65535}, {48, 32768, 200, 65535},  {64, 65535, 400, 65535}, {24, 200, 0, 0},
        {24, 200, 50, 100},      {48, 40000, 50, 20000},   {24, 255, 1000, 255},    {24, 100, -5, 0},
    };
    for (SimdLevel level : AvailableLevels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(level)) + " out " + std::to_string(c.outBits) + " value " +
                         std::to_string(c.value) + " gain " + std::to_string(c.gain));
            ImageBuffer raw(40, 6, RawBitsFor(c.outBits));
            raw.FillSamples(static_cast<uint16_t>(c.value));
            ImageBuffer out(40, 6, c.outBits);
            // The first and last fields carry the red and blue gain; green is expected to keep the
            // raw value.
            ASSERT_TRUE(BayerConverter::Convert(raw, out, 0, BayerGains{c.gain, 100, c.gain}, level));
            for (int32_t y = 0; y < out.Height(); ++y) {
                for (int32_t x = 0; x < out.Width(); ++x) {
                    ASSERT_EQ(Component(out, x, y, 0), c.expected) << x << "," << y;
                    ASSERT_EQ(Component(out, x, y, 1), c.value) << x << "," << y;
                    ASSERT_EQ(Component(out, x, y, 2), c.expected) << x << "," << y;
                }
            }
        }
    }
}

TEST(BayerConverter, GainFactorFoldsPercentIntoTheWeights) {
    // The factor behaves as gain * 128 / 100 rounded down, with gain held to 0..400. So 133 gives
    // 170 (from 170.24), -1 gives 0, and 401 gives the same 512 as 400.
    const std::pair<int32_t, uint32_t> cases[] = {{100, 128}, {0, 0}, {400, 512}, {200, 256},
                                                  {50, 64},   {133, 170}, {-1, 0}, {401, 512}};
    for (auto [gain, factor] : cases)
        EXPECT_EQ(BayerConverter::GainFactor(gain), factor) << gain;
}

TEST(BayerConverter, ScalarPathFollowsTheNineThreeThreeOneWeights) {
    struct Size {
        int32_t w, h;
    };
    // Sizes down to 2 x 2 put most pixels on the border, where every far-side sample comes through
    // Inward.
    const Size sizes[] = {{2, 2}, {3, 3}, {4, 2}, {5, 4}, {7, 9}, {33, 17}};
    const BayerGains gains[] = {{100, 100, 100}, {250, 100, 60}, {400, 100, 0}};
    // The seed advances for each combination, so every frame gets different random samples.
    uint32_t seed = 1;
    for (uint16_t outBits : {24, 32, 48, 64}) {
        for (const Size& size : sizes) {
            for (int phase = 0; phase < 4; ++phase) {
                for (const BayerGains& g : gains) {
                    SCOPED_TRACE("out " + std::to_string(outBits) + " size " + std::to_string(size.w) + "x" +
                                 std::to_string(size.h) + " phase " + std::to_string(phase) + " gains " +
                                 std::to_string(g.red) + "/" + std::to_string(g.blue));
                    ImageBuffer raw(size.w, size.h, RawBitsFor(outBits));
                    test::FillRandom(raw, seed++, outBits >= 48 ? 65535 : 255);
                    ImageBuffer out(size.w, size.h, outBits);
                    ASSERT_TRUE(BayerConverter::Convert(raw, out, phase, g, SimdLevel::Scalar));
                    for (int32_t y = 0; y < size.h; ++y) {
                        for (int32_t x = 0; x < size.w; ++x) {
                            // Only the scalar path is held to the reference here; the SIMD levels
                            // are checked against scalar in SimdPathsEqualScalarBitForBit.
                            Rgb want = ReferencePixel(raw, phase, g, x, y);
                            ASSERT_EQ(Component(out, x, y, 0), want.b) << x << "," << y;
                            ASSERT_EQ(Component(out, x, y, 1), want.g) << x << "," << y;
                            ASSERT_EQ(Component(out, x, y, 2), want.r) << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(BayerConverter, DocumentedNeighboursAtPhaseZeroEvenPosition) {
    // Red at (x, y-1) x 9, (x-2, y-1) x 3, (x, y+1) x 3, (x-2, y+1) x 1;
    // blue at (x-1, y) x 9, (x-1, y-2) x 3, (x+1, y) x 3, (x+1, y-2) x 1.
    ImageBuffer raw(8, 8, 8);
    raw.FillSamples(0);
    // At phase 0 the cell of (4, 4) holds red at (4, 3) and blue at (3, 4), and its green sites
    // (3, 3) and (4, 4) stay 0. The expected red is 448 / 16 = 28 and the expected blue 928 / 16 =
    // 58; both divide exactly, so the gain shift loses nothing.
    const int32_t x = 4, y = 4;
    test::SetSample(raw, x, y - 1, 16);
    test::SetSample(raw, x - 2, y - 1, 32);
    test::SetSample(raw, x, y + 1, 48);
    test::SetSample(raw, x - 2, y + 1, 64);
    test::SetSample(raw, x - 1, y, 80);
    test::SetSample(raw, x - 1, y - 2, 16);
    test::SetSample(raw, x + 1, y, 32);
    test::SetSample(raw, x + 1, y - 2, 64);
    for (SimdLevel level : AvailableLevels()) {
        ImageBuffer out(8, 8, 24);
        ASSERT_TRUE(BayerConverter::Convert(raw, out, 0, BayerGains{}, level));
        EXPECT_EQ(Component(out, x, y, 2), (9u * 16 + 3 * 32 + 3 * 48 + 64) / 16) << Name(level);
        EXPECT_EQ(Component(out, x, y, 0), (9u * 80 + 3 * 16 + 3 * 32 + 64) / 16) << Name(level);
        EXPECT_EQ(Component(out, x, y, 1), 0u) << Name(level);
    }
}

struct Frame {
    int32_t w, h;
};

// Converts one random frame with the scalar path and with the level under test, then compares the
// packed bytes of each row, so row padding is left out of the comparison.
void ExpectSameAsScalar(SimdLevel level, StoreMode mode, uint16_t outBits, Frame size, int phase,
                        const BayerGains& gains, uint32_t seed) {
    SCOPED_TRACE(std::string(Name(level)) + (mode == StoreMode::Streamed ? " streamed" : "") + " out " +
                 std::to_string(outBits) + " size " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                 " phase " + std::to_string(phase) + " gains " + std::to_string(gains.red) + "/" +
                 std::to_string(gains.blue));
    ImageBuffer raw(size.w, size.h, RawBitsFor(outBits));
    test::FillRandom(raw, seed, outBits >= 48 ? 65535 : 255);
    ImageBuffer want(size.w, size.h, outBits);
    ImageBuffer got(size.w, size.h, outBits);
    // Pre-filling with 0xA5 makes any pixel the tested path fails to write show up as a mismatch.
    test::FillBytes(got, 0xA5);
    ASSERT_TRUE(BayerConverter::Convert(raw, want, phase, gains, SimdLevel::Scalar));
    ASSERT_TRUE(BayerConverter::Convert(raw, got, phase, gains, level, mode));
    for (int32_t y = 0; y < size.h; ++y) {
        const size_t bytes = want.PackedRowBytes();
        ASSERT_TRUE(std::equal(want.Row(y), want.Row(y) + bytes, got.Row(y))) << "row " << y;
    }
}

// Every SIMD path, with cached and with streamed stores, against the scalar
// one on random frames whose widths leave odd heads and tails around the SIMD
// blocks.
TEST(BayerConverter, SimdPathsEqualScalarBitForBit) {
    // Widths run from 2 to 263 and are mostly odd, so SIMD blocks are followed by tails of many
    // lengths.
    const Frame sizes[] = {{2, 2}, {3, 5}, {19, 4}, {35, 5}, {37, 11}, {67, 13}, {101, 7}, {130, 9}, {263, 6}};
    const BayerGains gains[] = {{100, 100, 100}, {400, 100, 400}, {0, 100, 137}, {321, 100, 99}};
    bool ranSimd = false;
    for (SimdLevel level : AvailableLevels()) {
        if (level == SimdLevel::Scalar)
            continue;
        ranSimd = true;
        uint32_t seed = 100;
        for (StoreMode mode : {StoreMode::Cached, StoreMode::Streamed})
            for (uint16_t outBits : {24, 32, 48, 64})
                for (const Frame& size : sizes)
                    for (int phase = 0; phase < 4; ++phase)
                        for (const BayerGains& g : gains)
                            ExpectSameAsScalar(level, mode, outBits, size, phase, g, seed++);
    }
    // Skipping, rather than passing, keeps a processor with only the scalar path from reporting
    // SIMD coverage it never had.
    if (!ranSimd)
        GTEST_SKIP() << "this processor has no SIMD path to compare";
}

TEST(BayerConverter, BestLevelIsOneTheProcessorSupports) {
    // The scalar path must always be supported, since it is the baseline that the other levels are
    // compared against.
    EXPECT_TRUE(BayerConverter::Supports(BayerConverter::BestLevel()));
    EXPECT_TRUE(BayerConverter::Supports(SimdLevel::Scalar));
}

TEST(BayerConverter, RefusesBuffersThatDoNotFit) {
    struct Case {
        int32_t rw, rh;
        uint16_t rawBits;
        int32_t ow, oh;
        uint16_t outBits;
    };
    // Each case breaks one condition: the raw depth does not match the output (8 into 48, 16 into
    // 24), the width or height differs, the output is 8-bit, the raw is 24-bit, or the frame is
    // one sample wide or high.
    const Case cases[] = {
        {8, 8, 8, 8, 8, 48},   {8, 8, 16, 8, 8, 24}, {8, 8, 8, 7, 8, 24},  {8, 8, 8, 8, 9, 24},
        {8, 8, 8, 8, 8, 8},    {8, 8, 24, 8, 8, 24}, {1, 8, 8, 1, 8, 24},  {8, 1, 16, 8, 1, 48},
    };
    for (const Case& c : cases) {
        ImageBuffer raw(c.rw, c.rh, c.rawBits);
        ImageBuffer out(c.ow, c.oh, c.outBits);
        // The 0x5A fill shows that a refused conversion writes nothing to the output.
        test::FillBytes(out, 0x5A);
        EXPECT_FALSE(BayerConverter::Convert(raw, out, 0, BayerGains{}))
            << c.rw << "x" << c.rh << "/" << c.rawBits << " -> " << c.ow << "x" << c.oh << "/" << c.outBits;
        EXPECT_TRUE(std::all_of(out.Data(), out.Data() + out.SizeBytes(), [](uint8_t b) { return b == 0x5A; }));
    }
    ImageBuffer empty;
    ImageBuffer out(8, 8, 24);
    // A default-constructed raw buffer is refused as well.
    EXPECT_FALSE(BayerConverter::Convert(empty, out, 0, BayerGains{}));
}

TEST(BayerConverter, FourthComponentIsOpaqueFiller) {
    for (uint16_t outBits : {32, 64}) {
        ImageBuffer raw(40, 6, RawBitsFor(outBits));
        test::FillRandom(raw, 7, outBits == 64 ? 65535 : 255);
        ImageBuffer out(40, 6, outBits);
        test::FillBytes(out, 0x33);
        ASSERT_TRUE(BayerConverter::Convert(raw, out, 0, BayerGains{}));
        // The fourth component is 0xFFFF in 64-bit output and 0 in 32-bit output, whatever the
        // samples; the 0x33 fill shows that it is written rather than left as it was.
        const uint32_t filler = outBits == 64 ? 0xFFFF : 0;
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(Component(out, x, y, 3), filler) << outBits << " at " << x << "," << y;
    }
}

}  // namespace
}  // namespace orvica
