#include "imaging/bmp_writer.h"

#include <array>
#include <cstdint>
#include <sys/uio.h>
#include <vector>

#include "imaging/atomic_file.h"
#include "imaging/image_buffer.h"

namespace orvica {

namespace {

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM" read as a little-endian word

}  // namespace

uint32_t BmpWriter::PixelDataOffset(uint16_t bitsPerPixel) {
    return bitsPerPixel <= 8 ? kHeadersBytes + kPaletteEntries * 4 : kHeadersBytes;
}

void BmpWriter::FillHeaders(const ImageBuffer& image, BmpFileHeader& fileHeader, BmpInfoHeader& infoHeader) {
    uint32_t offset = PixelDataOffset(image.BitsPerPixel());
    auto pixelBytes = static_cast<uint32_t>(image.SizeBytes());
    fileHeader = BmpFileHeader{};
    fileHeader.signature = kBmpSignature;
    fileHeader.fileSize = offset + pixelBytes;
    fileHeader.pixelDataOffset = offset;

    infoHeader = BmpInfoHeader{};
    infoHeader.size = sizeof(BmpInfoHeader);
    infoHeader.width = image.Width();
    infoHeader.height = image.Height();
    infoHeader.planes = 1;
    infoHeader.bitCount = image.BitsPerPixel();
    infoHeader.compression = 0;
    infoHeader.sizeImage = pixelBytes;
}

ImageSaveStatus BmpWriter::Write(const ImageBuffer& image, AtomicFile& file) {
    // The size fields are 32 bits wide; a larger frame cannot be described.
    if (image.SizeBytes() > UINT32_MAX - PixelDataOffset(image.BitsPerPixel()))
        return ImageSaveStatus::EncoderFailed;
    BmpFileHeader fileHeader;
    BmpInfoHeader infoHeader;
    FillHeaders(image, fileHeader, infoHeader);

    // Palette entries are 0x00RRGGBB, which as little-endian bytes is the
    // blue, green, red, zero quad the file wants.
    std::array<uint8_t, kPaletteEntries * 4> palette{};
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
        uint32_t entry = image.Palette()[i];
        palette[i * 4 + 0] = static_cast<uint8_t>(entry);
        palette[i * 4 + 1] = static_cast<uint8_t>(entry >> 8);
        palette[i * 4 + 2] = static_cast<uint8_t>(entry >> 16);
        palette[i * 4 + 3] = 0;
    }

    // The file holds the rows bottom row first; gathering the memory rows in
    // reverse order writes them without a flipped copy of the frame.
    std::vector<iovec> pieces;
    pieces.reserve(static_cast<size_t>(image.Height()) + 3);
    pieces.push_back({&fileHeader, sizeof fileHeader});
    pieces.push_back({&infoHeader, sizeof infoHeader});
    if (image.BitsPerPixel() <= 8)
        pieces.push_back({palette.data(), palette.size()});
    for (int32_t y = image.Height() - 1; y >= 0; --y)
        pieces.push_back({const_cast<uint8_t*>(image.Row(y)), static_cast<size_t>(image.Stride())});

    return file.WriteGather(pieces.data(), pieces.size()) ? ImageSaveStatus::Saved : ImageSaveStatus::WriteFailed;
}

}  // namespace orvica
