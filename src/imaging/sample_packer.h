#pragma once

#include <cstdint>

namespace orvica {

// Turns rows of an output image (blue-green-red order, 8- or 16-bit samples)
// into the packed sample order a file format wants. The rows of a file are
// packed: the source's 4-byte row padding never reaches the destination.
// Source and destination must not overlap.
class SamplePacker {
public:
    enum class Layout {
        Copy,              // samples unchanged
        Rgb8FromBgr8,      // 3 bytes per pixel, blue and red swapped
        Rgba8FromBgrx8,    // 4 bytes per pixel, blue and red swapped, fourth byte 255
        Rgb16FromBgr16,    // 3 words per pixel, blue and red swapped
        Rgba16FromBgrx16,  // 4 words per pixel, blue and red swapped, fourth word 65535
        Gray8FromGray16,   // high byte of each word
        Bgr8FromBgrx16,    // high byte of the first three of `sourceWords` words per pixel
    };

    SamplePacker() = delete;

    // Packs `width` pixels of one row. `sourceBytesPerPixel` is only read by
    // the Copy and Bgr8FromBgrx16 layouts.
    static void PackRow(Layout layout, const uint8_t* source, uint8_t* destination, int32_t width,
                        int32_t sourceBytesPerPixel);

    // Bytes one packed destination pixel takes.
    static int32_t DestinationBytesPerPixel(Layout layout, int32_t sourceBytesPerPixel);
};

}  // namespace orvica
