/*
 * Helpers that read and write an ImageBuffer's samples by coordinates, treating each Row(y) as an
 * array of uint8_t or uint16_t. Sample and SetSample use 16-bit samples only at exactly 16 bits
 * per pixel and single bytes at any other depth. Component steps through interleaved components.
 * FillRandom and FillBytes fill whole images.
 */
#pragma once

#include <cstdint>
#include <random>

#include "imaging/image_buffer.h"

namespace orvica::test {

template <typename Sample>
inline Sample& At(ImageBuffer& image, int32_t x, int32_t y) {
    // x counts samples of type Sample, not pixels. It must lie within the row.
    return reinterpret_cast<Sample*>(image.Row(y))[x];
}

template <typename Sample>
inline Sample At(const ImageBuffer& image, int32_t x, int32_t y) {
    return reinterpret_cast<const Sample*>(image.Row(y))[x];
}

inline uint32_t Sample(const ImageBuffer& image, int32_t x, int32_t y) {
    // A 24- or 48-bit image is read here one byte at a time, so for colour images x is a byte
    // index.
    return image.BitsPerPixel() == 16 ? At<uint16_t>(image, x, y) : At<uint8_t>(image, x, y);
}

inline void SetSample(ImageBuffer& image, int32_t x, int32_t y, uint32_t v) {
    if (image.BitsPerPixel() == 16)
        At<uint16_t>(image, x, y) = static_cast<uint16_t>(v);
    else
        At<uint8_t>(image, x, y) = static_cast<uint8_t>(v);
}

// Component c of pixel (x, y) of a colour image (8- or 16-bit components).
inline uint32_t Component(const ImageBuffer& image, int32_t x, int32_t y, int c) {
    const bool deep = image.BitsPerPixel() >= 48;
    // 24 and 48 bits give 3 components, and 32 and 64 bits give 4.
    const int comps = image.BitsPerPixel() / (deep ? 16 : 8);
    if (deep)
        return At<uint16_t>(image, x * comps + c, y);
    return At<uint8_t>(image, x * comps + c, y);
}

inline void FillRandom(ImageBuffer& image, uint32_t seed, uint32_t maxValue) {
    // With a fixed seed, each run produces the same frame.
    std::mt19937 rng(seed);
    // The range is inclusive, so maxValue itself can appear.
    std::uniform_int_distribution<uint32_t> dist(0, maxValue);
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            SetSample(image, x, y, dist(rng));
}

// Fills the whole allocated memory, padding included, with one byte value.
inline void FillBytes(ImageBuffer& image, uint8_t value) {
    for (size_t i = 0; i < image.SizeBytes(); ++i)
        image.Data()[i] = value;
}

}  // namespace orvica::test
