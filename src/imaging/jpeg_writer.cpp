#include "imaging/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include <jpeglib.h>

#include "imaging/atomic_file.h"
#include "imaging/image_buffer.h"
#include "imaging/sample_packer.h"
#include "platform/log.h"

namespace orvica {

namespace {

// Scanlines handed to the compressor per call when rows need converting.
constexpr int kRowsPerBatch = 16;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg's own error exit ends the process; this one returns to the writer.
[[noreturn]] void OnJpegError(j_common_ptr codec) {
    char message[JMSG_LENGTH_MAX];
    codec->err->format_message(codec, message);
    ORVICA_LOG(Pipeline, "JPEG encoder: %s", message);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(codec->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr codec) {
    char message[JMSG_LENGTH_MAX];
    codec->err->format_message(codec, message);
    ORVICA_LOG(Pipeline, "JPEG encoder: %s", message);
}

// How the rows of one image reach the compressor.
struct JpegInput {
    int components = 0;          // in the file
    int inputComponents = 0;     // per pixel of the rows handed over
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool direct = false;         // memory rows are handed over as they are
    SamplePacker::Layout layout = SamplePacker::Layout::Copy;
};

JpegInput InputFor(uint16_t bitsPerPixel) {
    JpegInput in;
    switch (bitsPerPixel) {
    case 8:
        in = {1, 1, JCS_GRAYSCALE, true, SamplePacker::Layout::Copy};
        break;
    case 16:
        in = {1, 1, JCS_GRAYSCALE, false, SamplePacker::Layout::Gray8FromGray16};
        break;
#ifdef JCS_EXTENSIONS
    // The compressor reads blue-green-red rows itself, with or without a
    // fourth byte, so colour frames go in without a converted copy.
    case 24:
        in = {3, 3, JCS_EXT_BGR, true, SamplePacker::Layout::Copy};
        break;
    case 32:
        in = {3, 4, JCS_EXT_BGRX, true, SamplePacker::Layout::Copy};
        break;
    case 48:
    case 64:
        in = {3, 3, JCS_EXT_BGR, false, SamplePacker::Layout::Bgr8FromBgrx16};
        break;
#else
    case 24:
        in = {3, 3, JCS_RGB, false, SamplePacker::Layout::Rgb8FromBgr8};
        break;
    case 32:
    case 48:
    case 64:
        in = {3, 3, JCS_RGB, false, SamplePacker::Layout::Bgr8FromBgrx16};
        break;
#endif
    default:
        break;
    }
    return in;
}

// Converts one row for the compressor when it cannot read memory rows.
void ConvertRow(const JpegInput& in, const ImageBuffer& image, int32_t y, uint8_t* out) {
    const uint8_t* row = image.Row(y);
    int32_t width = image.Width();
#ifndef JCS_EXTENSIONS
    if (image.BitsPerPixel() == 32) {
        for (int32_t x = 0; x < width; ++x) {
            out[x * 3 + 0] = row[x * 4 + 2];
            out[x * 3 + 1] = row[x * 4 + 1];
            out[x * 3 + 2] = row[x * 4 + 0];
        }
        return;
    }
#endif
    SamplePacker::PackRow(in.layout, row, out, width, image.BytesPerPixel());
#ifndef JCS_EXTENSIONS
    if (in.layout == SamplePacker::Layout::Bgr8FromBgrx16) {
        for (int32_t x = 0; x < width; ++x)
            std::swap(out[x * 3], out[x * 3 + 2]);
    }
#endif
}

// Everything the error exit may need to release lives outside this frame's
// registers: the compressor object is only reached through its address.
bool Compress(const ImageBuffer& image, FILE* out, int quality, const JpegInput& in, uint8_t* work,
              size_t workStride) {
    jpeg_compress_struct codec;
    JpegErrorManager errors;
    codec.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.output_message = OnJpegMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&codec);
        return false;
    }
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, out);
    codec.image_width = static_cast<JDIMENSION>(image.Width());
    codec.image_height = static_cast<JDIMENSION>(image.Height());
    codec.input_components = in.inputComponents;
    codec.in_color_space = in.space;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, quality, TRUE);
    jpeg_simple_progression(&codec);
    jpeg_start_compress(&codec, TRUE);

    JSAMPROW rows[kRowsPerBatch];
    while (codec.next_scanline < codec.image_height) {
        auto y = static_cast<int32_t>(codec.next_scanline);
        int count = 0;
        for (; count < kRowsPerBatch && y + count < image.Height(); ++count) {
            if (in.direct) {
                rows[count] = const_cast<JSAMPROW>(image.Row(y + count));
            } else {
                rows[count] = work + static_cast<size_t>(count) * workStride;
                ConvertRow(in, image, y + count, rows[count]);
            }
        }
        jpeg_write_scanlines(&codec, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return true;
}

}  // namespace

ImageSaveStatus JpegWriter::Write(const ImageBuffer& image, AtomicFile& file, int quality) {
    JpegInput in = InputFor(image.BitsPerPixel());
    if (in.components == 0)
        return ImageSaveStatus::NoImage;

    size_t workStride = static_cast<size_t>(image.Width()) * in.inputComponents;
    std::unique_ptr<uint8_t[]> work;
    if (!in.direct) {
        work.reset(new (std::nothrow) uint8_t[workStride * kRowsPerBatch]);
        if (!work)
            return ImageSaveStatus::OutOfMemory;
    }
    FILE* out = file.Stream();
    if (!out)
        return ImageSaveStatus::CannotCreate;
    if (!Compress(image, out, quality, in, work.get(), workStride)) {
        file.SetFailed();
        return ImageSaveStatus::EncoderFailed;
    }
    return ImageSaveStatus::Saved;
}

}  // namespace orvica
