#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image_buffer.h"

namespace orvica {

// Instruction sets the demosaic can run on. The best one the processor offers
// is chosen once; the others stay selectable so that tests can hold every
// path against the scalar one.
enum class SimdLevel { Scalar, Ssse3, Avx2 };

// How the SIMD paths write the output: through the caches, or streamed around
// them (large images that will not be read again soon). Auto streams images
// of kStreamThresholdBytes and more.
enum class StoreMode { Auto, Cached, Streamed };

// Colour gains in percent (100 = 1.0, at most 400). Green is carried along
// but the demosaic scales only red and blue.
struct BayerGains {
    int32_t red = 100;
    int32_t green = 100;
    int32_t blue = 100;
};

// Demosaic of one raw frame (8 or 16 bits per sample) into blue-green-red
// output (24 or 32 bits from 8-bit raw, 48 or 64 bits from 16-bit raw).
//
// Every output pixel (x, y) takes the colour at the centre of the 2 x 2 cell
// whose lower-right sample is (x, y): green is the mean of the cell's two
// greens; red and blue weigh the four nearest samples of their colour 9, 3, 3
// and 1, and the gain is folded into the weights (one multiply and a shift by
// 11 per colour, saturating at the output's full scale).
//
// Along the frame edge the neighbours that fall outside are replaced by the
// nearest inside sample of the same colour (the site two rows or two columns
// further in): repeated samples rather than mirrored ones, so an edge pixel
// never borrows from samples further away than the interior does.
class BayerConverter {
public:
    // phase is the Bayer phase of the frame as it lies in memory (already
    // adjusted for mirroring). False when the buffers do not fit each other
    // (sizes, depths) or the frame is smaller than one 2 x 2 cell; out is
    // then left alone.
    static bool Convert(const ImageBuffer& raw, ImageBuffer& out, int phase, const BayerGains& gains);
    static bool Convert(const ImageBuffer& raw, ImageBuffer& out, int phase, const BayerGains& gains,
                        SimdLevel level, StoreMode storeMode = StoreMode::Auto);

    static constexpr size_t kStreamThresholdBytes = size_t{8} << 20;

    static SimdLevel BestLevel();
    static bool Supports(SimdLevel level);

    // Gain in percent as the multiplier of the weights: 100 gives 128, which
    // with the weight sum 16 makes 2^11. Gains are held to 0..400.
    static uint32_t GainFactor(int32_t gainPercent);
};

}  // namespace orvica
