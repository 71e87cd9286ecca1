/*
 * Runs the frame processor through recording hooks and checks the order of its pipeline steps,
 * which output buffer it fills, and how mirroring, white balance and the hot-pixel filter change
 * the raw frame. Each test builds one set of buffers indexed by output type, calls ProcessFrame
 * with chosen settings, and compares the hooks' call log or the resulting images with expectations
 * built here. BayerConverter and SoftwareMirror often serve as the reference for those
 * expectations. The phase arithmetic after mirroring is checked on its own, and the software
 * mirror gets a direct test at the end.
 */
#include "imaging/frame_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bayer_phase.h"
#include "imaging/software_mirror.h"
#include "raw_frames.h"

namespace orvica {
namespace {

// Compares size, depth and the packed bytes of each row, so row padding never affects the result.
bool SameImage(const ImageBuffer& a, const ImageBuffer& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel())
        return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (!std::equal(a.Row(y), a.Row(y) + a.PackedRowBytes(), b.Row(y)))
            return false;
    return true;
}

void CopyImage(const ImageBuffer& from, ImageBuffer& to) {
    to.Allocate(from.Width(), from.Height(), from.BitsPerPixel());
    // Copies SizeBytes bytes, padding included, into a buffer freshly allocated with the same size
    // and depth.
    std::copy(from.Data(), from.Data() + from.SizeBytes(), to.Data());
}

// Mirroring both ways is a 180-degree turn: the sample at (x, y) moves to (w-1-x, h-1-y).
void Rotate180(const ImageBuffer& from, ImageBuffer& to) {
    to.Allocate(from.Width(), from.Height(), from.BitsPerPixel());
    for (int32_t y = 0; y < from.Height(); ++y)
        for (int32_t x = 0; x < from.Width(); ++x)
            test::SetSample(to, from.Width() - 1 - x, from.Height() - 1 - y, test::Sample(from, x, y));
}

// The instance's buffers for one frame size.
struct Buffers {
    // The member order gives byType its indices: 0 and 1 are the 8- and 16-bit raw frames, and 2
    // to 5 are the 24-, 32-, 48- and 64-bit colour outputs; outputType selects among them.
    ImageBuffer raw8, raw16, c24, c32, c48, c64;
    FrameBuffers view;
    Buffers(int32_t w, int32_t h)
        : raw8(w, h, 8), raw16(w, h, 16), c24(w, h, 24), c32(w, h, 32), c48(w, h, 48), c64(w, h, 64) {
        view.byType = {&raw8, &raw16, &c24, &c32, &c48, &c64};
    }
};

// Records each hook call as a string so a test can compare the whole sequence, and keeps the last
// measured gains.
class RecordingHooks : public FramePipelineHooks {
public:
    void AutoExposureStep(const ImageBuffer&) override { calls.push_back("exposure"); }
    void FlatField(ImageBuffer&) override {
        calls.push_back("flat");
        // The probe is taken inside the hook because the lock only needs to be held while
        // FlatField is executing.
        lockHeld = LockedElsewhere();
    }
    void DefectCorrection(ImageBuffer&, int threshold) override {
        calls.push_back("defect " + std::to_string(threshold));
    }
    void GrayProcessing(ImageBuffer&, const FrameSettings&, const FrameBuffers&) override { calls.push_back("gray"); }
    void Adjustments(ImageBuffer& output, const FrameSettings&, const FrameBuffers&) override {
        calls.push_back("adjust " + std::to_string(output.BitsPerPixel()));
    }
    void GainsMeasured(const BayerGains& gains) override {
        calls.push_back("gains");
        measured = gains;
    }

    // Tries the lock from a second thread and reports it held if that thread could not enter.
    // Trying from the current thread could succeed on a lock it already owns. The join comes
    // before reading taken, so the other thread's write is seen.
    bool LockedElsewhere() {
        std::atomic<bool> taken{false};
        std::thread other([&] {
            if (imageLock->TryEnter()) {
                taken = true;
                imageLock->Leave();
            }
        });
        other.join();
        return !taken;
    }

    std::vector<std::string> calls;
    BayerGains measured;
    bool lockHeld = false;
    // Must point at the lock given to the FrameProcessor before FlatField can run, because
    // LockedElsewhere uses it without a check.
    platform::CriticalSection* imageLock = nullptr;
};

TEST(FrameProcessor, CallsTheLaterStepsInTheirPlaceOnlyWhileTheyAreOn) {
    struct Case {
        int type;
        bool mask, dot;
        int grayMode;
        std::vector<std::string> want;
    };
    // In these cases exposure always comes first and Adjustments last, on the chosen buffer. Flat
    // field runs with maskFilter, and defect correction runs with dotFilter at threshold 30 for
    // type 2 and 480 for types 1 and 5. Gray processing appears only for types 0 and 1 with a
    // non-zero grayMode. Types 6 and -1 lie outside byType, so nothing runs.
    const Case cases[] = {
        {2, false, false, 0, {"exposure", "adjust 24"}},
        {0, false, false, 0, {"exposure", "adjust 8"}},
        {0, false, false, 1, {"exposure", "gray", "adjust 8"}},
        {1, true, true, 2, {"exposure", "flat", "defect 480", "gray", "adjust 16"}},
        {3, true, false, 1, {"exposure", "flat", "adjust 32"}},
        {5, false, true, 0, {"exposure", "defect 480", "adjust 64"}},
        {4, false, false, 2, {"exposure", "adjust 48"}},
        {2, false, true, 0, {"exposure", "defect 30", "adjust 24"}},
        {6, true, true, 1, {}},
        {-1, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // Both raw frames are filled because the output type decides which one the processor
        // reads.
        Buffers b(16, 12);
        b.raw8.FillSamples(50);
        b.raw16.FillSamples(5000);
        platform::CriticalSection lock;
        RecordingHooks hooks;
        hooks.imageLock = &lock;
        FrameProcessor processor(hooks, &lock);
        FrameSettings s;
        s.outputType = c.type;
        s.maskFilter = c.mask;
        s.dotFilter = c.dot;
        s.grayMode = c.grayMode;
        FrameOutcome outcome = processor.ProcessFrame(s, b.view);
        // A frame counts as processed exactly when some step ran.
        EXPECT_EQ(outcome.processed, !c.want.empty());
        EXPECT_EQ(hooks.calls, c.want);
        // lockHeld is only meaningful when FlatField actually ran.
        if (c.mask && !c.want.empty()) {
            EXPECT_TRUE(hooks.lockHeld) << "flat-field correction ran outside the image lock";
        }
    }
}

TEST(FrameProcessor, MissingBuffersMakeTheFrameANoOp) {
    RecordingHooks hooks;
    FrameProcessor processor(hooks);
    FrameSettings s;
    s.outputType = 2;
    FrameBuffers none;
    // An empty FrameBuffers and one whose chosen slot is null are both refused.
    EXPECT_FALSE(processor.ProcessFrame(s, none).processed);
    Buffers b(16, 12);
    b.view.byType[2] = nullptr;
    b.raw8.FillSamples(9);
    EXPECT_FALSE(processor.ProcessFrame(s, b.view).processed);
}

TEST(FrameProcessor, SixteenBitGrayLeavesTheRawBufferAsOutput) {
    Buffers b(24, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 24; ++x)
            test::SetSample(b.raw16, x, y, static_cast<uint32_t>(x * 1000 + y * 500));
    ImageBuffer before;
    CopyImage(b.raw16, before);
    for (ImageBuffer* colour : {&b.c24, &b.c32, &b.c48, &b.c64})
        test::FillBytes(*colour, 0xC3);
    RecordingHooks hooks;
    FrameProcessor processor(hooks);
    FrameSettings s;
    s.outputType = 1;
    EXPECT_TRUE(processor.ProcessFrame(s, b.view).processed);
    // Output type 1 is the raw16 buffer itself, so an unchanged raw buffer is the expected result.
    EXPECT_TRUE(SameImage(b.raw16, before));
    for (ImageBuffer* colour : {&b.c24, &b.c32, &b.c48, &b.c64})
        EXPECT_TRUE(std::all_of(colour->Data(), colour->Data() + colour->SizeBytes(),
                                [](uint8_t v) { return v == 0xC3; }));
}

TEST(FrameProcessor, BothMirrorsTurnTheFrameAndThePhaseBecomesThree) {
    for (int type : {2, 4}) {
        SCOPED_TRACE("type " + std::to_string(type));
        Buffers b(20, 14);
        ImageBuffer& raw = type == 2 ? b.raw8 : b.raw16;
        test::FillRandom(raw, 11, type == 2 ? 255 : 65535);
        ImageBuffer turned;
        Rotate180(raw, turned);

        RecordingHooks hooks;
        FrameProcessor processor(hooks);
        FrameSettings s;
        s.outputType = type;
        s.mirrorHorizontal = s.mirrorVertical = true;
        s.subSampleMode = 0x10;  // keep the random frame as it is
        // 20 x 14 has even width and height, so mirroring both ways moves phase 0 to 3.
        EXPECT_EQ(FrameProcessor::PhaseAfterMirrors(s, raw, false), 3);
        ASSERT_TRUE(processor.ProcessFrame(s, b.view).processed);
        // The raw frame itself is turned in place before demosaicing.
        EXPECT_TRUE(SameImage(raw, turned));

        ImageBuffer expected(20, 14, type == 2 ? 24 : 48);
        // The colour output must equal the demosaic of the turned frame at phase 3.
        ASSERT_TRUE(BayerConverter::Convert(turned, expected, 3, BayerGains{}));
        EXPECT_TRUE(SameImage(*b.view.byType[static_cast<size_t>(type)], expected));
    }
}

TEST(FrameProcessor, DirectionsTheDeviceMirrorsAreNotMirroredAgain) {
    Buffers b(10, 6);
    test::FillRandom(b.raw8, 5, 255);
    ImageBuffer expected;
    CopyImage(b.raw8, expected);
    // The expected raw frame is mirrored vertically only, because the callback reports that the
    // device already mirrors horizontally.
    SoftwareMirror::Apply(expected, false, true);

    RecordingHooks hooks;
    FrameProcessor processor(hooks);
    FrameSettings s;
    s.outputType = 2;
    s.mirrorHorizontal = s.mirrorVertical = true;
    s.subSampleMode = 0x10;
    std::vector<bool> asked;
    // Returning true only for horizontal tells the processor the device flips columns but not
    // rows.
    s.hardwareMirrors = [&](bool horizontal) {
        asked.push_back(horizontal);
        return horizontal;
    };
    ASSERT_TRUE(processor.ProcessFrame(s, b.view).processed);
    EXPECT_TRUE(SameImage(b.raw8, expected));
    // The demosaic still sees a frame mirrored both ways.
    ImageBuffer colour(10, 6, 24);
    ASSERT_TRUE(BayerConverter::Convert(expected, colour, 3, BayerGains{}));
    EXPECT_TRUE(SameImage(b.c24, colour));
    // The callback must actually be consulted; if it were ignored, both flips would be done in
    // software and the raw comparison above would fail.
    EXPECT_FALSE(asked.empty());
}

TEST(FrameProcessor, PhaseFollowsTheMirrorsAndTheFrameParity) {
    struct Case {
        int phase;
        bool h, v;
        int32_t w, hgt;
        int want;
    };
    // A vertical flip toggles bit 0 of the phase and a horizontal flip toggles bit 1, but only
    // across an even dimension. For example, phase 2 mirrored both ways on 9 x 8 keeps bit 1
    // because the width is odd and toggles bit 0 because the height is even, giving 3.
    const Case cases[] = {
        {0, false, false, 8, 8, 0}, {0, false, true, 8, 8, 1}, {0, true, false, 8, 8, 2}, {0, true, true, 8, 8, 3},
        {1, false, true, 8, 8, 0},  {2, true, false, 8, 8, 0}, {3, true, true, 8, 8, 0},
        // Across an odd number of columns or rows the first site keeps its colour.
        {0, true, false, 9, 8, 0},  {0, false, true, 8, 7, 0}, {2, true, true, 9, 8, 3},
    };
    for (const Case& c : cases) {
        ImageBuffer raw(c.w, c.hgt, 8);
        FrameSettings s;
        s.bayerPhase = c.phase;
        s.mirrorHorizontal = c.h;
        s.mirrorVertical = c.v;
        EXPECT_EQ(FrameProcessor::PhaseAfterMirrors(s, raw, false), c.want)
            << c.phase << " h" << c.h << " v" << c.v << " " << c.w << "x" << c.hgt;
    }
}

TEST(FrameProcessor, WhiteBalanceWritesTheMeasuredGainsBack) {
    Buffers b(12, 8);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            // Green sites get 120 while red and blue get 60, so balancing must double red and
            // blue.
            BayerColour c = BayerPhase::ColourAt(0, x, y);
            test::SetSample(b.raw8, x, y, c == BayerColour::Green ? 120 : 60);
        }
    }
    RecordingHooks hooks;
    FrameProcessor processor(hooks);
    FrameSettings s;
    s.outputType = 2;
    s.autoWhiteBalance = true;
    s.subSampleMode = 0x10;
    s.gains = {100, 100, 100};
    FrameOutcome outcome = processor.ProcessFrame(s, b.view);
    EXPECT_TRUE(outcome.gainsMeasured);
    // The gains are written back into the settings passed in: 120 / 60 * 100 = 200.
    EXPECT_EQ(s.gains.red, 200);
    EXPECT_EQ(s.gains.blue, 200);
    EXPECT_EQ(hooks.measured.red, 200);
    // The balanced frame comes out neutral.
    EXPECT_EQ(test::Component(b.c24, 6, 4, 0), 120u);
    EXPECT_EQ(test::Component(b.c24, 6, 4, 1), 120u);
    EXPECT_EQ(test::Component(b.c24, 6, 4, 2), 120u);

    // A black frame leaves the gains where they were.
    b.raw8.FillSamples(0);
    s.gains = {130, 100, 90};
    // With every sample at 0 there is no ratio to measure, so gainsMeasured is false and the
    // previous gains remain.
    outcome = processor.ProcessFrame(s, b.view);
    EXPECT_FALSE(outcome.gainsMeasured);
    EXPECT_EQ(s.gains.red, 130);
    EXPECT_EQ(s.gains.blue, 90);
}

TEST(FrameProcessor, HotPixelFilterRunsUnlessTheSubSampleModeSkipsIt) {
    // Bit 0x10 of subSampleMode turns the filter off; bit 0x01 alone leaves it on.
    for (int mode : {0, 1, 0x10, 0x11}) {
        Buffers b(16, 16);
        b.raw8.FillSamples(100);
        test::SetSample(b.raw8, 8, 9, 220);  // a lone bright red site
        RecordingHooks hooks;
        FrameProcessor processor(hooks);
        FrameSettings s;
        s.outputType = 2;
        s.subSampleMode = mode;
        FrameOutcome outcome = processor.ProcessFrame(s, b.view);
        bool skipped = (mode & 0x10) != 0;
        // The lone spot is the only replacement, and it takes the background value 100.
        EXPECT_EQ(outcome.hotPixelsReplaced, skipped ? 0 : 1) << mode;
        EXPECT_EQ(test::Sample(b.raw8, 8, 9), skipped ? 220u : 100u) << mode;
    }
}

TEST(SoftwareMirror, ReversesRowsColumnsOrBoth) {
    for (uint16_t bits : {8, 16}) {
        // Covers odd and even sizes and a single-column frame, where a horizontal flip changes
        // nothing.
        for (auto [w, h] : {std::pair{7, 5}, std::pair{8, 6}, std::pair{1, 3}}) {
            ImageBuffer raw(w, h, bits);
            test::FillRandom(raw, static_cast<uint32_t>(w * 31 + h), bits == 8 ? 255 : 65535);
            for (int mode = 0; mode < 4; ++mode) {
                // Mode bit 0 selects horizontal and bit 1 vertical, covering none, each one and
                // both.
                bool horizontal = mode & 1, vertical = mode & 2;
                ImageBuffer mirrored;
                CopyImage(raw, mirrored);
                ASSERT_TRUE(SoftwareMirror::Apply(mirrored, horizontal, vertical));
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        ASSERT_EQ(test::Sample(mirrored, x, y),
                                  test::Sample(raw, horizontal ? w - 1 - x : x, vertical ? h - 1 - y : y))
                            << bits << " " << w << "x" << h << " mode " << mode;
            }
        }
    }
    ImageBuffer colour(4, 4, 24);
    // Only raw depths are accepted; a 24-bit colour buffer is refused.
    EXPECT_FALSE(SoftwareMirror::Apply(colour, true, true));
}

}  // namespace
}  // namespace orvica
