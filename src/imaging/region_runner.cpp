/*
 * Checks a rectangle against the source and the optional destination, fills one KernelCall
 * describing both buffers, and hands it to the kernel once.
 */
#include "imaging/region_runner.h"

namespace orvica {

int RunOnRegion(const ImageBuffer* source, RegionKernel kernel, ImageBuffer* destination, const Region* region,
                void* args) {
    if (kernel == nullptr || source == nullptr || source->Empty())
        return 0;
    Region rect{0, 0, source->Width(), source->Height()};
    if (region != nullptr)
        rect = *region;
    // An empty or inverted rectangle is refused. For example, {0,0,10,5} on an 8-pixel-wide source
    // fails because right (10) exceeds 8.
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        rect.right > source->Width() || rect.bottom > source->Height())
        return 0;

    KernelCall call{};
    call.source = source->Data();
    call.rect = rect;
    call.sourcePixelBytes = source->BytesPerPixel();
    call.sourceStride = source->Stride();
    call.args = args;
    if (destination != nullptr) {
        // Only right and bottom need checking here, because the rectangle keeps its source
        // position in the destination.
        if (destination->Empty() || rect.right > destination->Width() || rect.bottom > destination->Height())
            return 0;
        call.destination = destination->Data();
        call.destinationX = rect.left;
        call.destinationY = rect.top;
        call.destinationPixelBytes = destination->BytesPerPixel();
        call.destinationStride = destination->Stride();
    }
    return kernel(call);
}

}  // namespace orvica
