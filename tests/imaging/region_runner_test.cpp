/*
 * Tests RunOnRegion, which fills a KernelCall with the source and destination data, the rectangle,
 * the bytes per pixel and the row strides, then returns the kernel's result. It returns 0 without
 * calling the kernel when no valid rectangle fits the source and destination.
 */
#include "imaging/region_runner.h"

#include <gtest/gtest.h>

namespace orvica {
namespace {

// Copies the whole call into the object that args points at and returns 42. A nonzero result
// therefore shows that the kernel ran, while a refusal returns 0.
int Capture(const KernelCall& call) {
    *static_cast<KernelCall*>(call.args) = call;
    return 42;
}

TEST(RunOnRegion, HandsTheKernelTheRectangleAndTheSteps) {
    ImageBuffer source(10, 6, 8);
    ImageBuffer destination(10, 6, 24);
    KernelCall seen{};
    // With no region, the rectangle is the whole 10 x 6 image.
    EXPECT_EQ(RunOnRegion(&source, Capture, &destination, nullptr, &seen), 42);
    EXPECT_EQ(seen.source, source.Data());
    EXPECT_EQ(seen.destination, destination.Data());
    EXPECT_EQ(seen.rect.right, 10);
    EXPECT_EQ(seen.rect.bottom, 6);
    EXPECT_EQ(seen.sourcePixelBytes, 1);
    // Ten 1-byte pixels take 10 bytes, but the stride is 12. For 3-byte pixels, 30 bytes give a
    // stride of 32; both strides are the next multiple of four.
    EXPECT_EQ(seen.sourceStride, 12);
    EXPECT_EQ(seen.destinationPixelBytes, 3);
    EXPECT_EQ(seen.destinationStride, 32);

    Region region{2, 1, 7, 5};
    // Without a destination, the call carries a null destination pointer and zero destination
    // pixel bytes.
    EXPECT_EQ(RunOnRegion(&source, Capture, nullptr, &region, &seen), 42);
    EXPECT_EQ(seen.rect.left, 2);
    EXPECT_EQ(seen.rect.bottom, 5);
    EXPECT_EQ(seen.destination, nullptr);
    EXPECT_EQ(seen.destinationPixelBytes, 0);
}

TEST(RunOnRegion, ReturnsZeroWhenNoRectangleCanBeFormed) {
    ImageBuffer source(10, 6, 8);
    ImageBuffer small(4, 4, 8);
    ImageBuffer empty;
    KernelCall seen{};
    // The regions, given as left, top, right, bottom, are refused in turn for a negative left,
    // right 11 past width 10, bottom 7 past height 6, zero width, and left greater than right.
    const Region bad[] = {{-1, 0, 5, 5}, {0, 0, 11, 5}, {0, 0, 5, 7}, {3, 3, 3, 5}, {4, 2, 2, 4}};
    for (const Region& r : bad)
        EXPECT_EQ(RunOnRegion(&source, Capture, nullptr, &r, &seen), 0)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(RunOnRegion(&source, nullptr, nullptr, nullptr, &seen), 0);
    EXPECT_EQ(RunOnRegion(nullptr, Capture, nullptr, nullptr, &seen), 0);
    EXPECT_EQ(RunOnRegion(&empty, Capture, nullptr, nullptr, &seen), 0);
    // The whole 10 x 6 source does not fit the 4 x 4 destination, but a 4 x 4 region fits both.
    EXPECT_EQ(RunOnRegion(&source, Capture, &small, nullptr, &seen), 0);
    Region inside{0, 0, 4, 4};
    EXPECT_EQ(RunOnRegion(&source, Capture, &small, &inside, &seen), 42);
}

}  // namespace
}  // namespace orvica
