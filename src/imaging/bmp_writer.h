#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image_save_status.h"

namespace orvica {

class AtomicFile;
class ImageBuffer;

#pragma pack(push, 1)
// File header of a bitmap file, little-endian.
struct BmpFileHeader {
    uint16_t signature;      // "BM"
    uint32_t fileSize;
    uint32_t reserved;
    uint32_t pixelDataOffset;
};

// Bitmap information header (40 bytes); a positive height means the rows
// are stored bottom row first.
struct BmpInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
#pragma pack(pop)

static_assert(sizeof(BmpFileHeader) == 14);
static_assert(offsetof(BmpFileHeader, fileSize) == 2);
static_assert(offsetof(BmpFileHeader, reserved) == 6);
static_assert(offsetof(BmpFileHeader, pixelDataOffset) == 10);
static_assert(sizeof(BmpInfoHeader) == 40);
static_assert(offsetof(BmpInfoHeader, width) == 4);
static_assert(offsetof(BmpInfoHeader, height) == 8);
static_assert(offsetof(BmpInfoHeader, planes) == 12);
static_assert(offsetof(BmpInfoHeader, bitCount) == 14);
static_assert(offsetof(BmpInfoHeader, compression) == 16);
static_assert(offsetof(BmpInfoHeader, sizeImage) == 20);
static_assert(offsetof(BmpInfoHeader, colorsUsed) == 32);
static_assert(offsetof(BmpInfoHeader, colorsImportant) == 36);

// Writes an uncompressed bitmap at the image's own bit depth: the headers,
// the 256-entry palette for 8-bit images, then the rows bottom row first,
// each padded to 4 bytes as held in memory.
class BmpWriter {
public:
    BmpWriter() = delete;

    static constexpr uint32_t kPaletteEntries = 256;
    static constexpr uint32_t kHeadersBytes = sizeof(BmpFileHeader) + sizeof(BmpInfoHeader);

    static ImageSaveStatus Write(const ImageBuffer& image, AtomicFile& file);

    // Byte offset of the pixel data for an image of this bit depth.
    static uint32_t PixelDataOffset(uint16_t bitsPerPixel);
    // Both headers of the file for `image`.
    static void FillHeaders(const ImageBuffer& image, BmpFileHeader& fileHeader, BmpInfoHeader& infoHeader);
};

}  // namespace orvica
