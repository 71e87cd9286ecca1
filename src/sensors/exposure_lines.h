#pragma once

#include <cstdint>

namespace orvica {

// An exposure request in units of 0.1 ms as the sensor counts it: whole
// lines of integration, and the time the driver records for it.
struct ExposureLines {
    int32_t lines;
    int32_t time;  // the request, or what the capped line count really gives
};

// Line-based exposure of the row-readout sensors: lines = trunc(time / line
// time) with the line time lineLength x 10 / pixelClockKHz (0.1 ms units);
// 0 lines become 1; above maxLines the count is capped and the recorded time
// becomes what the cap gives. False for a time of 0 or less and for a
// timing that has no line time.
bool ExposureTimeToLines(int32_t time, int32_t lineLength, int32_t pixelClockKHz,
                         int32_t maxLines, ExposureLines& out);

}  // namespace orvica
