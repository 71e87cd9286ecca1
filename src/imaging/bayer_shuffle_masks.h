#pragma once

#include <array>
#include <cstdint>

// Byte-shuffle masks that turn the channel registers of the SIMD demosaic into
// interleaved output pixels. Each channel register holds one 16-byte lane of
// results with the even pixels in its first half and the odd pixels in its
// second half (the order in which the kernels compute them); a mask picks, for
// one 16-byte chunk of output, the bytes of one channel and leaves 0 (mask
// byte 0x80) where another channel or the filler goes. Computed while
// compiling only, so no code of this header runs under a SIMD target.

namespace orvica::bayer {

struct ShuffleMasks {
    // [chunk][channel: 0 blue, 1 green, 2 red, 3 filler bytes][byte]
    alignas(16) uint8_t select[4][4][16];
};

// elementBytes: 1 for 8-bit output components, 2 for 16-bit ones;
// components: 3 or 4 per output pixel.
consteval ShuffleMasks MakeShuffleMasks(int elementBytes, int components) {
    ShuffleMasks masks{};
    const int pixels = 16 / elementBytes;  // pixels held in one channel lane
    const int half = pixels / 2;
    for (int chunk = 0; chunk < 4; ++chunk) {
        for (int channel = 0; channel < 4; ++channel) {
            for (int j = 0; j < 16; ++j) {
                int n = chunk * 16 + j;  // byte of the output run
                int pixel = n / (components * elementBytes);
                int component = (n / elementBytes) % components;
                int byteInElement = n % elementBytes;
                uint8_t value = 0x80;
                if (chunk < components && component == channel && channel < 3) {
                    int element = (pixel & 1) ? half + pixel / 2 : pixel / 2;
                    value = static_cast<uint8_t>(element * elementBytes + byteInElement);
                } else if (chunk < components && component == channel && channel == 3) {
                    value = 0xFF;  // filler position
                }
                masks.select[chunk][channel][j] = value;
            }
        }
    }
    return masks;
}

}  // namespace orvica::bayer

namespace orvica::bayer {

// For three 16-bit components per pixel: each channel register is shuffled
// once so that every sample lands at its word position within the output
// chunk it belongs to (those positions are distinct, since 3 and 8 share no
// factor); the three chunks are then word blends of the rotated registers.
// Rotation masks: [channel][byte]; the blend immediates come from
// BlendGreen16 and BlendRed16.
struct RotationMasks {
    alignas(16) uint8_t rotate[3][16];
};

consteval RotationMasks MakeRotationMasks16() {
    RotationMasks masks{};
    for (int channel = 0; channel < 3; ++channel) {
        for (int pixel = 0; pixel < 8; ++pixel) {
            int element = (pixel & 1) ? 4 + pixel / 2 : pixel / 2;
            int position = (3 * pixel + channel) % 8;
            masks.rotate[channel][2 * position] = static_cast<uint8_t>(2 * element);
            masks.rotate[channel][2 * position + 1] = static_cast<uint8_t>(2 * element + 1);
        }
    }
    return masks;
}

// Word-blend immediates of chunk k: words taken from the green and from the
// red rotated register (the rest from blue).
consteval int BlendGreen16(int chunk) {
    int imm = 0;
    for (int j = 0; j < 8; ++j)
        if ((8 * chunk + j) % 3 == 1)
            imm |= 1 << j;
    return imm;
}

consteval int BlendRed16(int chunk) {
    int imm = 0;
    for (int j = 0; j < 8; ++j)
        if ((8 * chunk + j) % 3 == 2)
            imm |= 1 << j;
    return imm;
}

}  // namespace orvica::bayer
