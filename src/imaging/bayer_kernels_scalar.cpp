/*
 * Computes one output row of the demosaic for columns begin .. end - 1 with plain integer
 * arithmetic; the SIMD kernels call it for the columns their blocks do not cover. Red and blue are
 * gain-scaled and clamped, green is the unscaled mean of two greens, and the filler goes into a
 * fourth component when there is one.
 */
#include "imaging/bayer_kernels.h"

namespace orvica::bayer {

namespace {

template <typename Sample, uint32_t kMax>
void ConvertRowScalar(const RowJob& job, Sample filler) {
    const Sample* r = static_cast<const Sample*>(job.red);
    const Sample* rf = static_cast<const Sample*>(job.redFar);
    const Sample* b = static_cast<const Sample*>(job.blue);
    const Sample* bf = static_cast<const Sample*>(job.blueFar);
    // Output starts at column begin, not at the row start, and advances outComponents samples per
    // column.
    Sample* out = static_cast<Sample*>(job.out) + static_cast<int64_t>(job.begin) * job.outComponents;

    auto vr = [&](int32_t c) { return 3u * r[c] + rf[c]; };
    auto vb = [&](int32_t c) { return 3u * b[c] + bf[c]; };
    // Example: 8-bit samples all equal to 200 give vr = 800 and red = 3200. Factor 128 yields 3200
    // × 128 >> 11 = 200; factor 512 yields 800, clamped to 255.
    auto scale = [](uint32_t sum, uint32_t factor) -> Sample {
        uint32_t v = (sum * factor) >> 11;
        return static_cast<Sample>(v > kMax ? kMax : v);
    };

    for (int32_t x = job.begin; x < job.end; ++x, out += job.outComponents) {
        uint32_t red, blue, green;
        // Red-parity columns take red from x and x - 2 with weights 3 and 1, and blue from x - 1
        // and x + 1. The other columns swap the roles, so every column reads x - 2 .. x + 1.
        if ((x & 1) == job.redColumnParity) {
            red = 3u * vr(x) + vr(x - 2);
            blue = 3u * vb(x - 1) + vb(x + 1);
            green = (static_cast<uint32_t>(r[x - 1]) + b[x]) >> 1;
        } else {
            red = 3u * vr(x - 1) + vr(x + 1);
            blue = 3u * vb(x) + vb(x - 2);
            green = (static_cast<uint32_t>(r[x]) + b[x - 1]) >> 1;
        }
        out[0] = scale(blue, job.factorBlue);
        out[1] = static_cast<Sample>(green);
        out[2] = scale(red, job.factorRed);
        if (job.outComponents == 4)
            out[3] = filler;
    }
}

}  // namespace

void ConvertRow8Scalar(const RowJob& job) { ConvertRowScalar<uint8_t, 0xFFu>(job, kFiller8); }

void ConvertRow16Scalar(const RowJob& job) { ConvertRowScalar<uint16_t, 0xFFFFu>(job, kFiller16); }

}  // namespace orvica::bayer
