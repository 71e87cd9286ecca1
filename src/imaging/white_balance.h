#pragma once

#include "imaging/bayer_converter.h"
#include "imaging/image_buffer.h"

namespace orvica {

// Automatic white balance: scales red and blue to the green mean of the
// whole frame, in percent, each limited to 400; green is set to 100.
class WhiteBalance {
public:
    // phase: Bayer phase of the frame as it lies in memory. A colour whose
    // mean is 0 (a black frame, a dead channel) or that has no sites at all
    // keeps its gain: there is nothing to scale it to; with a green mean of 0
    // all three gains stay. Returns true when a gain was measured.
    static bool Measure(const ImageBuffer& raw, int phase, BayerGains& gains);
};

}  // namespace orvica
