/*
 * Narrows deep pixel buffers into 8-bit gray or 24-bit colour buffers, row by row. Each conversion
 * checks its source and sizes the destination to the source's width and height. It then reads each
 * source row and writes the matching destination row, keeping only the high byte of every 16-bit
 * sample.
 */
#include "imaging/pixel_reduction.h"

#include <cstring>

namespace orvica {

bool PixelReduction::ToGray8(const ImageBuffer& source, ImageBuffer& destination) {
    // A single buffer can't be both the one read and the one written, because the destination is
    // allocated before any row is read.
    if (source.Empty() || &source == &destination)
        return false;
    const uint16_t bits = source.BitsPerPixel();
    if (bits != 8 && bits != 16)
        return false;
    if (!destination.Allocate(source.Width(), source.Height(), 8))
        return false;
    for (int32_t y = 0; y < source.Height(); ++y) {
        uint8_t* out = destination.Row(y);
        if (bits == 8) {
            // Only Width bytes are copied, so the row padding is not carried across.
            std::memcpy(out, source.Row(y), static_cast<size_t>(source.Width()));
            continue;
        }
        const uint16_t* in = reinterpret_cast<const uint16_t*>(source.Row(y));
        for (int32_t x = 0; x < source.Width(); ++x)
            out[x] = static_cast<uint8_t>(in[x] >> 8);
    }
    return true;
}

bool PixelReduction::ToColour24(const ImageBuffer& source, ImageBuffer& destination) {
    if (source.Empty() || &source == &destination)
        return false;
    const uint16_t bits = source.BitsPerPixel();
    if (bits != 24 && bits != 32 && bits != 48 && bits != 64)
        return false;
    if (!destination.Allocate(source.Width(), source.Height(), 24))
        return false;
    const int32_t w = source.Width();
    for (int32_t y = 0; y < source.Height(); ++y) {
        uint8_t* out = destination.Row(y);
        const uint8_t* in8 = source.Row(y);
        const uint16_t* in16 = reinterpret_cast<const uint16_t*>(source.Row(y));
        switch (bits) {
        case 24:
            std::memcpy(out, in8, static_cast<size_t>(w) * 3);
            break;
        case 32:
            for (int32_t x = 0; x < w; ++x, out += 3, in8 += 4) {
                out[0] = in8[0];
                out[1] = in8[1];
                out[2] = in8[2];
            }
            break;
        default: {
            const int step = bits / 16;
            // This branch covers 48 and 64 bits, so step is 3 or 4 words per pixel. Only the first
            // three words are read; for example, word 0x12AB becomes byte 0x12.
            for (int32_t x = 0; x < w; ++x, out += 3, in16 += step) {
                out[0] = static_cast<uint8_t>(in16[0] >> 8);
                out[1] = static_cast<uint8_t>(in16[1] >> 8);
                out[2] = static_cast<uint8_t>(in16[2] >> 8);
            }
            break;
        }
        }
    }
    return true;
}

}  // namespace orvica
