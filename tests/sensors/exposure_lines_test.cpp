/*
 * Checks ExposureTimeToLines, which turns a requested exposure time into sensor lines for a given
 * line length and pixel clock, caps the lines at maxLines and reports the time it records. The
 * cases cover the default timing, subsampled line lengths, the cap and its round trip, and
 * refusals of non-positive times, zero clock and zero line length.
 */
#include "sensors/exposure_lines.h"

#include <gtest/gtest.h>

namespace orvica {
namespace {

// recorded is the time the function writes back; it differs from time only when the request was
// capped.
struct Case {
    const char* name;
    int32_t time, lineLength, pixelClock, maxLines;
    bool ok;
    int32_t lines, recorded;
};

class ExposureTimeToLinesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExposureTimeToLinesTest, Converts) {
    const Case& c = GetParam();
    // The -7 sentinels show whether a refused conversion wrote anything.
    ExposureLines out{-7, -7};
    ASSERT_EQ(ExposureTimeToLines(c.time, c.lineLength, c.pixelClock, c.maxLines, out), c.ok);
    if (!c.ok) {
        EXPECT_EQ(out.lines, -7);  // untouched
        return;
    }
    EXPECT_EQ(out.lines, c.lines);
    EXPECT_EQ(out.time, c.recorded);
}

// The expected lines fit time × pixelClock / (lineLength × 10), truncated: 1754 × 96000 / 49200 =
// 3422.4 gives 3422; the capped case records 32767 × 49200 / 96000 = 16793.1, truncated to 16793.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExposureTimeToLinesTest,
    ::testing::Values(
        // 51.25 us per line at 4920 clocks and 96 MHz
        Case{"Default", 1754, 4920, 96000, 32767, true, 3422, 1754},
        Case{"CappedAtMaximum", 20000, 4920, 96000, 32767, true, 32767, 16793},
        // The recorded time of a capped request maps back just below the cap.
        Case{"RecordedCapTime", 16793, 4920, 96000, 32767, true, 32766, 16793},
        Case{"BelowOneLine", 1, 8000, 96000, 32767, true, 1, 1},
        Case{"HalfSubsampling", 1754, 2624, 96000, 32767, true, 6417, 1754},
        Case{"QuarterSubsampling", 1754, 2072, 96000, 32767, true, 8126, 1754},
        Case{"Zero", 0, 4920, 96000, 32767, false, 0, 0},
        Case{"Negative", -1, 4920, 96000, 32767, false, 0, 0},
        Case{"NoPixelClock", 1754, 4920, 0, 32767, false, 0, 0},
        Case{"NoLineLength", 1754, 0, 96000, 32767, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvica
