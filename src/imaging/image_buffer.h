#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvica {

// One image of the pipeline: a raw frame (8 or 16 bits per sample) or an
// output image (gray 8/16, colour 24/32/48/64 in blue-green-red order).
// Memory row 0 is the top row of the picture; rows are padded to a multiple
// of 4 bytes as a device-independent bitmap wants them. The palette serves
// 8-bit images (gray ramp by default) when they are drawn or written.
class ImageBuffer {
public:
    ImageBuffer() = default;
    ImageBuffer(int32_t width, int32_t height, uint16_t bitsPerPixel);
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Reallocates when the shape changes; keeps the memory otherwise. False
    // (and an empty buffer) when the size is invalid or memory runs out.
    bool Allocate(int32_t width, int32_t height, uint16_t bitsPerPixel);
    void Release();

    static int32_t StrideFor(int32_t width, uint16_t bitsPerPixel);

    uint8_t* Data() { return m_data.get(); }
    const uint8_t* Data() const { return m_data.get(); }
    uint8_t* Row(int32_t y) { return m_data.get() + static_cast<size_t>(y) * m_stride; }
    const uint8_t* Row(int32_t y) const { return m_data.get() + static_cast<size_t>(y) * m_stride; }

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t Stride() const { return m_stride; }
    uint16_t BitsPerPixel() const { return m_bitsPerPixel; }
    int32_t BytesPerPixel() const { return m_bitsPerPixel / 8; }
    size_t SizeBytes() const { return static_cast<size_t>(m_stride) * m_height; }
    bool Empty() const { return !m_data; }

    // Bytes of one row without the padding.
    size_t PackedRowBytes() const { return static_cast<size_t>(m_width) * BytesPerPixel(); }
    size_t PackedSizeBytes() const { return PackedRowBytes() * static_cast<size_t>(m_height); }

    // Sets every sample of an 8- or 16-bit image to value (truncated to the
    // sample width); colour images are left alone. False for those.
    bool FillSamples(uint16_t value);

    // The device delivers a frame as packed rows at the start of the data;
    // where the padded stride is longer, the rows are moved to their padded
    // places (last row first, so nothing is overwritten before it moves).
    void SpreadPackedRows();

    // Copies the picture into an application's buffer as packed rows of
    // width x bytes-per-pixel bytes. topDown non-zero: the top row of the
    // picture comes first; zero: the bottom row comes first, as a bottom-up
    // device-independent bitmap holds it. False, with the buffer untouched,
    // for an empty image, a null buffer or a size below PackedSizeBytes().
    bool CopyToApplication(void* buffer, size_t size, int topDown) const;

    // Palette entries as 0x00RRGGBB; a gray ramp after allocation.
    std::array<uint32_t, 256>& Palette() { return m_palette; }
    const std::array<uint32_t, 256>& Palette() const { return m_palette; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_capacity = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    uint16_t m_bitsPerPixel = 0;
    std::array<uint32_t, 256> m_palette{};
};

}  // namespace orvica
