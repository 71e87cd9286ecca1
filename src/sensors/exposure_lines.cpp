/*
 * Converts an exposure request into a whole line count for the row-readout sensors, capped at
 * maxLines.
 */
#include "sensors/exposure_lines.h"

#include <algorithm>
#include <cmath>

namespace orvica {

bool ExposureTimeToLines(int32_t time, int32_t lineLength, int32_t pixelClockKHz,
                         int32_t maxLines, ExposureLines& out) {
    // A negative time would reach the sensor as a huge line count.
    if (time <= 0 || lineLength <= 0 || pixelClockKHz <= 0 || maxLines < 1) return false;
    // For lineLength 2000 at 80000 kHz a line lasts 0.25 units, so time 100 gives 400 lines. With
    // maxLines 300 the count is capped at 300 and the recorded time becomes 75.
    const double lineTime = static_cast<double>(lineLength) * 10.0 / pixelClockKHz;
    const double lines = std::trunc(time / lineTime);
    if (lines > maxLines) {
        out.lines = maxLines;
        out.time = static_cast<int32_t>(std::trunc(maxLines * lineTime));
    } else {
        out.lines = std::max<int32_t>(1, static_cast<int32_t>(lines));
        out.time = time;
    }
    return true;
}

}  // namespace orvica
