/*
 * Keeps one picture in a single allocation with rows at a 4-byte stride, and fills it, spreads
 * packed device rows into place or copies it out packed. Any failed Allocate leaves the buffer
 * empty through Release.
 */
#include "imaging/image_buffer.h"

#include <cstring>
#include <new>

namespace orvica {

ImageBuffer::ImageBuffer(int32_t width, int32_t height, uint16_t bitsPerPixel) {
    Allocate(width, height, bitsPerPixel);
}

// Rounds the row's bytes up to a multiple of 4 in 64 bits: width 5 at 24 bits gives 15 bytes and
// stride 16; width 3 at 8 bits gives stride 4.
int32_t ImageBuffer::StrideFor(int32_t width, uint16_t bitsPerPixel) {
    int64_t rowBytes = static_cast<int64_t>(width) * (bitsPerPixel / 8);
    return static_cast<int32_t>((rowBytes + 3) & ~int64_t{3});
}

bool ImageBuffer::Allocate(int32_t width, int32_t height, uint16_t bitsPerPixel) {
    bool validDepth = bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 ||
                      bitsPerPixel == 32 || bitsPerPixel == 48 || bitsPerPixel == 64;
    if (!validDepth || width <= 0 || height <= 0 || width > 65536 || height > 65536) {
        Release();
        return false;
    }
    int32_t stride = StrideFor(width, bitsPerPixel);
    size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    // A shape needing no more bytes than held reuses the old memory uncleared, keeping the last
    // image's bytes; only a fresh allocation is zeroed.
    if (bytes > m_capacity) {
        m_data.reset(new (std::nothrow) uint8_t[bytes]());
        if (!m_data) {
            Release();
            return false;
        }
        m_capacity = bytes;
    }
    m_width = width;
    m_height = height;
    m_stride = stride;
    m_bitsPerPixel = bitsPerPixel;
    for (uint32_t i = 0; i < 256; ++i)
        m_palette[i] = (i << 16) | (i << 8) | i;
    return true;
}

bool ImageBuffer::FillSamples(uint16_t value) {
    if (Empty())
        return false;
    if (m_bitsPerPixel == 8) {
        for (int32_t y = 0; y < m_height; ++y)
            std::memset(Row(y), value & 0xFF, static_cast<size_t>(m_width));
        return true;
    }
    if (m_bitsPerPixel == 16) {
        for (int32_t y = 0; y < m_height; ++y) {
            uint16_t* row = reinterpret_cast<uint16_t*>(Row(y));
            for (int32_t x = 0; x < m_width; ++x)
                row[x] = value;
        }
        return true;
    }
    return false;
}

void ImageBuffer::SpreadPackedRows() {
    const size_t packed = PackedRowBytes();
    if (Empty() || packed == static_cast<size_t>(m_stride))
        return;
    // Row 0 already sits at offset 0; each later row moves from y times the packed length to y
    // times the stride, never before its source.
    for (int32_t y = m_height - 1; y > 0; --y)
        std::memmove(Row(y), m_data.get() + packed * static_cast<size_t>(y), packed);
}

bool ImageBuffer::CopyToApplication(void* buffer, size_t size, int topDown) const {
    if (Empty() || buffer == nullptr || size < PackedSizeBytes())
        return false;
    const size_t packed = PackedRowBytes();
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    // Unpadded top-down pictures go in one copy; otherwise row by row, so height 4 bottom-up
    // writes rows 3, 2, 1, 0.
    if (topDown && packed == static_cast<size_t>(m_stride)) {
        std::memcpy(dst, m_data.get(), PackedSizeBytes());
        return true;
    }
    for (int32_t i = 0; i < m_height; ++i) {
        int32_t y = topDown ? i : m_height - 1 - i;
        std::memcpy(dst + packed * static_cast<size_t>(i), Row(y), packed);
    }
    return true;
}

void ImageBuffer::Release() {
    m_data.reset();
    m_capacity = 0;
    m_width = m_height = m_stride = 0;
    m_bitsPerPixel = 0;
}

}  // namespace orvica
