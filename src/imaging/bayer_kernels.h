#pragma once

#include <cstdint>

// Row kernels of the demosaic. One output row y takes its colours from the
// 2 x 2 cells between raw rows y - 1 and y: one of them carries red and green
// samples (the red row), the other blue and green (the blue row). The nearest
// red row is paired with the red row two rows away on the far side of the
// output point, and likewise for blue, so that red and blue are each
// (3, 1) x (3, 1) separable sums with weights 9, 3, 3, 1.
//
// These kernels cover only columns whose neighbours x - 2 .. x + 1 lie inside
// the row; the ring along the frame edge is computed separately. The SIMD
// kernels compute exactly what the scalar kernel computes, bit for bit.

namespace orvica::bayer {

struct RowJob {
    const void* red;      // raw row with the red samples nearest the output row
    const void* redFar;   // the other red row around the output point
    const void* blue;
    const void* blueFar;
    int redColumnParity;  // 0 or 1: columns of the red samples
    void* out;            // start of the output row (pixel 0)
    int32_t begin;        // first column to produce, at least 2
    int32_t end;          // one past the last column, at most width - 1
    int32_t width;        // samples in a raw row; the kernels never read beyond
    int outComponents;    // 3 (B, G, R) or 4 (B, G, R and a filler)
    uint32_t factorRed;   // gain factor, 128 = 1.0, at most 512
    uint32_t factorBlue;
    // Write the output around the caches: a full frame is far larger than
    // they are and is not read again before the next frame replaces it.
    bool streamStores;
    // Raw row the next output row will read first (null: none); fetched
    // ahead while this row is computed.
    const void* prefetch;
};

// Value written into the fourth component of 32- and 64-bit output pixels:
// 0 in the 8-bit case (the bitmap's reserved byte, which the PNG writer turns
// into opaque alpha) and full scale in the 16-bit case (opaque alpha as held).
constexpr uint8_t kFiller8 = 0;
constexpr uint16_t kFiller16 = 0xFFFF;

using RowKernel = void (*)(const RowJob& job);

void ConvertRow8Scalar(const RowJob& job);
void ConvertRow16Scalar(const RowJob& job);

// Available only where the processor has the instruction set; see
// BayerConverter for the run-time choice.
void ConvertRow8Ssse3(const RowJob& job);
void ConvertRow16Ssse3(const RowJob& job);
void ConvertRow8Avx2(const RowJob& job);
void ConvertRow16Avx2(const RowJob& job);

}  // namespace orvica::bayer
