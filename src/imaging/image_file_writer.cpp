/*
 * Saves an ImageBuffer in the format picked by a numeric code. The code is looked up in a table
 * giving each format its log name and JPEG quality, then the image is checked. The matching writer
 * runs against an AtomicFile that is committed only after the writer reports success. The other
 * functions map outcomes and codes to integers for the application.
 */
#include "imaging/image_file_writer.h"

#include <new>

#include "imaging/atomic_file.h"
#include "imaging/bmp_writer.h"
#include "imaging/image_buffer.h"
#include "imaging/jpeg_writer.h"
#include "imaging/png_writer.h"
#include "imaging/raw_writer.h"
#include "imaging/tiff_writer.h"
#include "platform/log.h"

namespace orvica {

namespace {

constexpr int32_t kErrorNoDevice = 1;

struct FormatRow {
    ImageFileFormat format;
    int jpegQuality;
    const char* name;
};

// RowFor scans this table linearly; the three JPEG codes differ only in quality.
constexpr FormatRow kFormats[] = {
    {ImageFileFormat::Bmp, 0, "BMP"},
    {ImageFileFormat::Raw, 0, "raw"},
    {ImageFileFormat::JpegQuality100, 100, "JPEG"},
    {ImageFileFormat::JpegQuality70, 70, "JPEG"},
    {ImageFileFormat::JpegQuality20, 20, "JPEG"},
    {ImageFileFormat::Png, 0, "PNG"},
    {ImageFileFormat::Tiff, 0, "TIFF"},
};

const FormatRow* RowFor(int32_t formatCode) {
    for (const FormatRow& row : kFormats) {
        if (static_cast<int32_t>(row.format) == formatCode)
            return &row;
    }
    return nullptr;
}

ImageSaveStatus WriteFormat(const FormatRow& row, const ImageBuffer& image, AtomicFile& file, const char* path) {
    switch (row.format) {
    case ImageFileFormat::Bmp: return BmpWriter::Write(image, file);
    case ImageFileFormat::Raw: return RawWriter::Write(image, file);
    case ImageFileFormat::JpegQuality100:
    case ImageFileFormat::JpegQuality70:
    case ImageFileFormat::JpegQuality20: return JpegWriter::Write(image, file, row.jpegQuality);
    case ImageFileFormat::Png: return PngWriter::Write(image, file);
    case ImageFileFormat::Tiff: return TiffWriter::Write(image, file, path);
    }
    return ImageSaveStatus::UnknownFormat;
}

// The same set of depths Allocate accepts.
bool KnownDepth(uint16_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8: case 16: case 24: case 32: case 48: case 64: return true;
    default: return false;
    }
}

}  // namespace

ImageSaveStatus ImageFileWriter::Save(const ImageBuffer& image, const char* path, int32_t formatCode) {
    // The code is checked before the image, so an unknown code with an empty image reports
    // UnknownFormat.
    const FormatRow* row = RowFor(formatCode);
    if (!row)
        return ImageSaveStatus::UnknownFormat;
    if (image.Empty() || image.Width() <= 0 || image.Height() <= 0 || !KnownDepth(image.BitsPerPixel()))
        return ImageSaveStatus::NoImage;

    ImageSaveStatus status;
    try {
        AtomicFile file;
        // A failed Open returns at once, without the log line below.
        if (!file.Open(path))
            return ImageSaveStatus::CannotCreate;
        status = WriteFormat(*row, image, file, path);
        // Commit runs only after the writer reports Saved; a failed commit turns that into
        // WriteFailed.
        if (status == ImageSaveStatus::Saved && !file.Commit())
            status = ImageSaveStatus::WriteFailed;
    } catch (const std::bad_alloc&) {
        status = ImageSaveStatus::OutOfMemory;
    }
    ORVICA_LOG(Pipeline, "%s save of %dx%d, %u bits to %s: %s", row->name, image.Width(), image.Height(),
               static_cast<unsigned>(image.BitsPerPixel()), path,
               status == ImageSaveStatus::Saved ? "done" : "failed");
    return status;
}

int32_t ImageFileWriter::ResultOf(ImageSaveStatus status) {
    return status == ImageSaveStatus::Saved ? 1 : 0;
}

int32_t ImageFileWriter::ErrorCodeOf(ImageSaveStatus status) {
    // Only NoImage yields a non-zero code, kErrorNoDevice (1); every other status, Saved included,
    // gives 0.
    return status == ImageSaveStatus::NoImage ? kErrorNoDevice : 0;
}

// Code 3 gives 70, code 5 gives 0, and an unknown code such as 9 also gives 0.
int ImageFileWriter::JpegQualityOf(int32_t formatCode) {
    const FormatRow* row = RowFor(formatCode);
    return row ? row->jpegQuality : 0;
}

}  // namespace orvica
