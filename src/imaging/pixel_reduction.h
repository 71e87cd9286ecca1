#pragma once

#include "imaging/image_buffer.h"

namespace orvica {

// Reductions that turn deep images into the 8-bit gray and 24-bit colour
// images that displays and 8-bit file formats take. Samples of 16 bits are
// full-scale values (the sensor's bits sit at the top of the word), so each
// is reduced to its high byte. The destination is (re)allocated to the
// source's size; rows keep their order.
class PixelReduction {
public:
    // 16-bit gray into 8-bit gray with a gray palette; an 8-bit source is
    // copied as it is.
    static bool ToGray8(const ImageBuffer& source, ImageBuffer& destination);

    // 24-, 32-, 48- or 64-bit colour into 24-bit blue-green-red: the first
    // three components (their high bytes for 16-bit components); the fourth
    // is dropped.
    static bool ToColour24(const ImageBuffer& source, ImageBuffer& destination);
};

}  // namespace orvica
