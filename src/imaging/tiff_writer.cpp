#include "imaging/tiff_writer.h"

#include <algorithm>
#include <memory>

#include <tiffio.h>

#include "imaging/atomic_file.h"
#include "imaging/image_buffer.h"
#include "imaging/piece_pipeline.h"
#include "imaging/sample_packer.h"
#include "platform/log.h"

namespace orvica {

namespace {

// Packed rows are prepared in pieces of about this size and appended to the
// strip one piece at a time, so the work buffers stay in cache on their way
// from the sample preparation to the write.
constexpr size_t kPieceBytes = 1024u * 1024u;

struct TiffFormat {
    uint16_t bitsPerSample;
    uint16_t photometric;
    uint16_t samplesPerPixel;
    SamplePacker::Layout layout;
};

bool FormatFor(uint16_t bitsPerPixel, TiffFormat& format) {
    using Layout = SamplePacker::Layout;
    switch (bitsPerPixel) {
    case 8: format = {8, PHOTOMETRIC_MINISBLACK, 1, Layout::Copy}; return true;
    case 16: format = {16, PHOTOMETRIC_MINISBLACK, 1, Layout::Copy}; return true;
    case 24: format = {8, PHOTOMETRIC_RGB, 3, Layout::Rgb8FromBgr8}; return true;
    case 32: format = {8, PHOTOMETRIC_RGB, 4, Layout::Rgba8FromBgrx8}; return true;
    case 48: format = {16, PHOTOMETRIC_RGB, 3, Layout::Rgb16FromBgr16}; return true;
    case 64: format = {16, PHOTOMETRIC_RGB, 4, Layout::Rgba16FromBgrx16}; return true;
    default: return false;
    }
}

// Closes the libtiff handle on every path out of the writer.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Appends the packed rows of the whole frame to strip 0. Uncompressed data
// needs no encoder, and libtiff writes appended raw data straight to the
// file. The file is opened in the machine's own byte order, so 16-bit
// samples go out as held.
bool WriteStrip(TIFF* tiff, const ImageBuffer& image, const TiffFormat& format, size_t rowBytes) {
    const bool packedAlready = format.layout == SamplePacker::Layout::Copy &&
                               rowBytes == static_cast<size_t>(image.Stride());
    if (packedAlready) {
        auto bytes = static_cast<tmsize_t>(image.SizeBytes());
        return TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(image.Data()), bytes) == bytes;
    }
    const size_t rowsPerPiece = rowBytes >= kPieceBytes ? 1 : kPieceBytes / rowBytes;
    const auto height = static_cast<size_t>(image.Height());
    const size_t pieceCount = (height + rowsPerPiece - 1) / rowsPerPiece;
    auto fill = [&](size_t index, uint8_t* buffer) {
        size_t first = index * rowsPerPiece;
        size_t rows = std::min(rowsPerPiece, height - first);
        for (size_t r = 0; r < rows; ++r)
            SamplePacker::PackRow(format.layout, image.Row(static_cast<int32_t>(first + r)), buffer + r * rowBytes,
                                  image.Width(), image.BytesPerPixel());
        return rows * rowBytes;
    };
    auto drain = [&](const uint8_t* data, size_t size) {
        auto bytes = static_cast<tmsize_t>(size);
        return TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(data), bytes) == bytes;
    };
    return PiecePipeline::Run(pieceCount, rowsPerPiece * rowBytes, fill, drain);
}

}  // namespace

ImageSaveStatus TiffWriter::Write(const ImageBuffer& image, AtomicFile& file, const char* name) {
    TiffFormat format{};
    if (!FormatFor(image.BitsPerPixel(), format))
        return ImageSaveStatus::NoImage;
    size_t rowBytes = static_cast<size_t>(image.Width()) * image.BytesPerPixel();

    int fd = file.DuplicateDescriptor();
    if (fd < 0)
        return ImageSaveStatus::CannotCreate;
    // On success the handle owns the descriptor and closes it with the file.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFFdOpen(fd, name, "w"));
    if (!tiff) {
        file.SetFailed();
        return ImageSaveStatus::EncoderFailed;
    }
    TIFF* t = tiff.get();
    bool tagged = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.Width())) &&
                  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.Height())) &&
                  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
                  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, format.bitsPerSample) &&
                  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, format.photometric) &&
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, format.samplesPerPixel) &&
                  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(image.Height()));
    if (tagged && format.samplesPerPixel == 4) {
        // Readers take a fourth RGB sample as alpha only when it is declared.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        tagged = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!tagged || !WriteStrip(t, image, format, rowBytes)) {
        ORVICA_LOG(Pipeline, "TIFF strip write failed for %s", name);
        file.SetFailed();
        return ImageSaveStatus::EncoderFailed;
    }
    // Writing the directory is where a full disk shows up last.
    if (!TIFFWriteDirectory(t)) {
        file.SetFailed();
        return ImageSaveStatus::WriteFailed;
    }
    return ImageSaveStatus::Saved;
}

}  // namespace orvica
