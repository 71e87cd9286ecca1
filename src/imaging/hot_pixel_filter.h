#pragma once

#include "imaging/bayer_converter.h"
#include "imaging/image_buffer.h"

namespace orvica {

// Removes single hot pixels from a raw frame in place, before mirroring and
// demosaic. A pixel is compared with the mean of its four same-colour
// neighbours two samples away; the frame's outer two samples on every side
// are left alone. Every verdict is taken on the frame as it came in, so a
// replaced pixel does not sway the verdict for its neighbours.
//
// 8-bit frames (threshold 30): a pixel at least the threshold brighter than
// that mean is replaced by it only when the colour the demosaic would make at
// its position is false: at least two of |R - G|, |R - B|, |G - B| exceed 30.
// A bright spot that is bright in every colour stays.
// 16-bit frames (threshold 480): a pixel that differs from the mean by at
// least the threshold is replaced when all eight direct neighbours differ
// from it by at least the threshold too.
class HotPixelFilter {
public:
    static constexpr int kThreshold8 = 30;
    static constexpr int kThreshold16 = 480;

    // phase: Bayer phase of the frame as it lies in memory; gains as the
    // demosaic will use them (colour estimates of 8-bit frames clamp to 255
    // as the demosaic does). Returns the number of replaced pixels.
    // screen false: every pixel through the per-pixel test (the reference
    // the screened path is held against).
    static int Apply(ImageBuffer& raw, int phase, const BayerGains& gains, bool screen = true);
};

}  // namespace orvica
