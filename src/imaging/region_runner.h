#pragma once

#include <cstdint>

#include "imaging/image_buffer.h"

namespace orvica {

// Rectangle in pixels; right and bottom are exclusive.
struct Region {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// What a per-pixel kernel receives: the whole rectangle in one call.
// Destination pixels are addressed at (x - left + destinationX, y - top +
// destinationY); without a destination image its pointer is null and its
// steps are 0.
struct KernelCall {
    const uint8_t* source;
    uint8_t* destination;
    Region rect;
    int32_t destinationX;
    int32_t destinationY;
    int32_t sourcePixelBytes;
    int32_t sourceStride;
    int32_t destinationPixelBytes;
    int32_t destinationStride;
    void* args;
};

using RegionKernel = int (*)(const KernelCall& call);

// Common driver of the per-pixel kernels of the pipeline. The rectangle is
// the whole source unless a region is given; a region must lie inside the
// source, and a destination (which may be the source itself) must hold the
// rectangle at the same position. Returns the kernel's result, or 0 when
// there is no kernel, no source, or the rectangle cannot be formed.
int RunOnRegion(const ImageBuffer* source, RegionKernel kernel, ImageBuffer* destination, const Region* region,
                void* args);

}  // namespace orvica
