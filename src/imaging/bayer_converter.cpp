/*
 * Turns a raw Bayer frame into blue-green-red pixels, walking it row by row with a row kernel
 * picked once for the processor's instruction level. For each output row, ConvertFrame finds the
 * two red and two blue raw rows around it and maps rows outside the frame onto same-colour rows
 * with Inside. It then hands the interior columns to the kernel in a RowJob. The outermost columns
 * go through EdgePixel, which repeats the kernel's arithmetic with both coordinates clamped.
 * Buffers are checked and gains are clamped and turned into factors before any row is written.
 */
#include "imaging/bayer_converter.h"

#include <algorithm>

#include "imaging/bayer_kernels.h"
#include "imaging/bayer_phase.h"

namespace orvica {

namespace {

// The 8- and 16-bit row kernels of one instruction level; Convert picks one of the two by the raw
// sample depth.
struct RowKernels {
    bayer::RowKernel row8;
    bayer::RowKernel row16;
};

// Scalar, and any value outside the listed levels, falls through to the scalar pair, so the result
// always holds two usable kernels.
RowKernels KernelsFor(SimdLevel level) {
    switch (level) {
    case SimdLevel::Avx2:
        return {bayer::ConvertRow8Avx2, bayer::ConvertRow16Avx2};
    case SimdLevel::Ssse3:
        return {bayer::ConvertRow8Ssse3, bayer::ConvertRow16Ssse3};
    case SimdLevel::Scalar:
        break;
    }
    return {bayer::ConvertRow8Scalar, bayer::ConvertRow16Scalar};
}

// Off x86 the builtins are not compiled in and the result is always Scalar; on x86 the widest
// supported set wins, AVX2 before SSSE3.
SimdLevel DetectLevel() {
#if defined(__x86_64__) || defined(__i386__)
    // Fills the processor feature data that the __builtin_cpu_supports checks below read.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return SimdLevel::Ssse3;
#endif
    return SimdLevel::Scalar;
}

// Index of the nearest same-colour sample inside 0 .. n - 1 (n >= 2): sites
// of one colour repeat every two samples.
inline int32_t Inside(int32_t c, int32_t n) {
    // Indices outside the range keep their parity. For n = 6, -1 gives 1, -2 gives 0, 6 gives 4
    // and 7 gives 5.
    if (c < 0)
        return c & 1;
    if (c >= n)
        return (n - 2) + ((c - n) & 1);
    return c;
}

struct EdgeFrame {
    const uint8_t* data;
    int32_t stride;
    int32_t width;
    int32_t height;
};

// Reads one raw sample with both coordinates mapped through Inside; the row offset is formed in 64
// bits, so stride times row index cannot overflow int32.
template <typename Sample>
inline uint32_t At(const EdgeFrame& f, int32_t x, int32_t y) {
    const uint8_t* row = f.data + static_cast<int64_t>(Inside(y, f.height)) * f.stride;
    return reinterpret_cast<const Sample*>(row)[Inside(x, f.width)];
}

// One pixel of the edge ring: the interior formula with the outside samples
// replaced.
template <typename Sample, uint32_t kMax>
void EdgePixel(const EdgeFrame& f, int32_t x, int32_t y, int redRowParity, int redColumnParity, uint32_t factorRed,
               uint32_t factorBlue, int components, Sample filler, Sample* out) {
    // Same row pairing as ConvertFrame. With red rows on even y and y = 3, the near red row is 2
    // and the far one 4; the blue rows are 3 and 1.
    int32_t redRow = ((y & 1) == redRowParity) ? y : y - 1;
    int32_t redFar = (redRow == y) ? y - 2 : y + 1;
    int32_t blueRow = (redRow == y) ? y - 1 : y;
    int32_t blueFar = (blueRow == y) ? y - 2 : y + 1;
    auto vr = [&](int32_t c) { return 3u * At<Sample>(f, c, redRow) + At<Sample>(f, c, redFar); };
    auto vb = [&](int32_t c) { return 3u * At<Sample>(f, c, blueRow) + At<Sample>(f, c, blueFar); };
    uint32_t red, blue, green;
    if ((x & 1) == redColumnParity) {
        red = 3u * vr(x) + vr(x - 2);
        blue = 3u * vb(x - 1) + vb(x + 1);
        green = (At<Sample>(f, x - 1, redRow) + At<Sample>(f, x, blueRow)) >> 1;
    } else {
        red = 3u * vr(x - 1) + vr(x + 1);
        blue = 3u * vb(x) + vb(x - 2);
        green = (At<Sample>(f, x, redRow) + At<Sample>(f, x - 1, blueRow)) >> 1;
    }
    // Each colour's weights sum to 16, so factor 128 gives back a flat field unchanged; results
    // above full scale are clamped. Green carries no gain and, as the mean of two samples, never
    // exceeds full scale.
    uint32_t b = (blue * factorBlue) >> 11;
    uint32_t r = (red * factorRed) >> 11;
    out[0] = static_cast<Sample>(b > kMax ? kMax : b);
    out[1] = static_cast<Sample>(green);
    out[2] = static_cast<Sample>(r > kMax ? kMax : r);
    if (components == 4)
        out[3] = filler;
}

template <typename Sample, uint32_t kMax>
void ConvertFrame(const ImageBuffer& raw, ImageBuffer& out, int phase, uint32_t factorRed, uint32_t factorBlue,
                  bayer::RowKernel rowKernel, Sample filler, bool streamStores) {
    const int32_t w = raw.Width();
    const int32_t h = raw.Height();
    // 24 or 32 bits give 3 or 4 uint8_t components; 48 or 64 bits give 3 or 4 uint16_t components.
    const int components = out.BitsPerPixel() / (8 * static_cast<int>(sizeof(Sample)));
    const int redRowParity = BayerPhase::RedRowParity(phase);
    const int redColumnParity = BayerPhase::RedColumnParity(phase);
    const EdgeFrame frame{raw.Data(), raw.Stride(), w, h};

    auto edge = [&](int32_t x, int32_t y, Sample* row) {
        EdgePixel<Sample, kMax>(frame, x, y, redRowParity, redColumnParity, factorRed, factorBlue, components,
                                filler, row + static_cast<int64_t>(x) * components);
    };

    // Kernel columns need x - 2 .. x + 1 inside the row. Rows outside the
    // frame are replaced by their same-colour rows before the kernel sees
    // them, so the kernel also serves the top and bottom of the edge ring;
    // only the outer columns go through the per-pixel edge path.
    const int32_t innerBegin = 2;
    // The kernel covers columns 2 .. w - 2. For w = 2 or 3 it is skipped and the two edge loops
    // cover every column; the max keeps the right-hand loop from revisiting columns 0 and 1.
    const int32_t innerEnd = w - 1;
    for (int32_t y = 0; y < h; ++y) {
        Sample* outRow = reinterpret_cast<Sample*>(out.Row(y));
        if (innerEnd > innerBegin) {
            int32_t redRow = ((y & 1) == redRowParity) ? y : y - 1;
            int32_t redFar = (redRow == y) ? y - 2 : y + 1;
            int32_t blueRow = (redRow == y) ? y - 1 : y;
            int32_t blueFar = (blueRow == y) ? y - 2 : y + 1;
            bayer::RowJob job{};
            // Each of the four rows is mapped separately, so at y = 0 or y = h - 1 the kernel
            // reads real rows of the same colour.
            job.red = raw.Row(Inside(redRow, h));
            job.redFar = raw.Row(Inside(redFar, h));
            job.blue = raw.Row(Inside(blueRow, h));
            job.blueFar = raw.Row(Inside(blueFar, h));
            job.redColumnParity = redColumnParity;
            job.out = outRow;
            job.begin = innerBegin;
            job.end = innerEnd;
            job.width = w;
            job.outComponents = components;
            job.factorRed = factorRed;
            job.factorBlue = factorBlue;
            job.streamStores = streamStores;
            // Only a hint for the cache; null on the last two rows, where no row y + 2 exists.
            job.prefetch = y + 2 < h ? raw.Row(y + 2) : nullptr;
            rowKernel(job);
        }
        for (int32_t x = 0; x < std::min(innerBegin, w); ++x)
            edge(x, y, outRow);
        for (int32_t x = std::max(innerEnd, innerBegin); x < w; ++x)
            edge(x, y, outRow);
    }
}

}  // namespace

SimdLevel BayerConverter::BestLevel() {
    // Detected once, on the first call, even when several callers arrive together.
    static const SimdLevel level = DetectLevel();
    return level;
}

// Levels up to the detected one are usable: with AVX2 every level, with SSSE3 all but AVX2,
// otherwise only Scalar.
bool BayerConverter::Supports(SimdLevel level) {
    switch (BestLevel()) {
    case SimdLevel::Avx2:
        return true;
    case SimdLevel::Ssse3:
        return level != SimdLevel::Avx2;
    case SimdLevel::Scalar:
        return level == SimdLevel::Scalar;
    }
    return false;
}

// Out-of-range gains are clamped, not rejected; the cast truncates the product, and 400 gives 512,
// the largest factor the kernels take.
uint32_t BayerConverter::GainFactor(int32_t gainPercent) {
    if (gainPercent < 0)
        gainPercent = 0;
    if (gainPercent > 400)
        gainPercent = 400;
    return static_cast<uint32_t>(gainPercent * 1.28);
}

bool BayerConverter::Convert(const ImageBuffer& raw, ImageBuffer& out, int phase, const BayerGains& gains) {
    return Convert(raw, out, phase, gains, BestLevel());
}

bool BayerConverter::Convert(const ImageBuffer& raw, ImageBuffer& out, int phase, const BayerGains& gains,
                             SimdLevel level, StoreMode storeMode) {
    // A level the processor lacks is refused rather than downgraded.
    if (raw.Empty() || out.Empty() || !Supports(level))
        return false;
    if (raw.Width() != out.Width() || raw.Height() != out.Height() || raw.Width() < 2 || raw.Height() < 2)
        return false;
    const uint32_t factorRed = GainFactor(gains.red);
    const uint32_t factorBlue = GainFactor(gains.blue);
    const RowKernels kernels = KernelsFor(level);
    const uint16_t outBits = out.BitsPerPixel();
    // Streamed always uses non-temporal stores and Cached never does. Auto uses them only for
    // outputs of 8 MiB and more.
    const bool stream = storeMode == StoreMode::Streamed ||
                        (storeMode == StoreMode::Auto && out.SizeBytes() >= kStreamThresholdBytes);
    switch (raw.BitsPerPixel()) {
    case 8:
        if (outBits != 24 && outBits != 32)
            return false;
        // phase & 3 keeps the two low bits, so any phase value lands in 0..3.
        ConvertFrame<uint8_t, 0xFFu>(raw, out, phase & 3, factorRed, factorBlue, kernels.row8, bayer::kFiller8, stream);
        return true;
    case 16:
        if (outBits != 48 && outBits != 64)
            return false;
        ConvertFrame<uint16_t, 0xFFFFu>(raw, out, phase & 3, factorRed, factorBlue, kernels.row16,
                                        bayer::kFiller16, stream);
        return true;
    default:
        return false;
    }
}

}  // namespace orvica
