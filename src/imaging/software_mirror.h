#pragma once

#include "imaging/image_buffer.h"

namespace orvica {

// Mirrors a raw frame (8 or 16 bits per sample) in place: horizontal reverses
// the samples of every row, vertical the order of the rows; both together turn
// the frame by 180 degrees. Row padding is left as it is.
class SoftwareMirror {
public:
    static bool Apply(ImageBuffer& raw, bool horizontal, bool vertical);
};

}  // namespace orvica
