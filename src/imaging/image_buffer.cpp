#include "imaging/image_buffer.h"

#include <new>

namespace orvica {

ImageBuffer::ImageBuffer(int32_t width, int32_t height, uint16_t bitsPerPixel) {
    Allocate(width, height, bitsPerPixel);
}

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

void ImageBuffer::Release() {
    m_data.reset();
    m_capacity = 0;
    m_width = m_height = m_stride = 0;
    m_bitsPerPixel = 0;
}

}  // namespace orvica
