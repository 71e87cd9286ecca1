#include "imaging/png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <png.h>
#include <zlib.h>

#include "imaging/atomic_file.h"
#include "imaging/image_buffer.h"
#include "platform/log.h"

namespace orvica {

namespace {

// Bytes of compressed data per IDAT chunk: fewer chunks and writes for
// frames of tens of megabytes.
constexpr size_t kCompressionBufferBytes = 1u << 20;

std::mutex& PngSaveLock() {
    static std::mutex lock;
    return lock;
}

struct PngFormat {
    int bitDepth;
    int colorType;
    bool bgr;          // colour samples are held blue first
    bool invertAlpha;  // the fourth byte of 32-bit pixels is written as 255 - value
};

bool FormatFor(uint16_t bitsPerPixel, PngFormat& format) {
    switch (bitsPerPixel) {
    case 8: format = {8, PNG_COLOR_TYPE_GRAY, false, false}; return true;
    case 16: format = {16, PNG_COLOR_TYPE_GRAY, false, false}; return true;
    case 24: format = {8, PNG_COLOR_TYPE_RGB, true, false}; return true;
    case 32: format = {8, PNG_COLOR_TYPE_RGB_ALPHA, true, true}; return true;
    case 48: format = {16, PNG_COLOR_TYPE_RGB, true, false}; return true;
    case 64: format = {16, PNG_COLOR_TYPE_RGB_ALPHA, true, false}; return true;
    default: return false;
    }
}

// libpng must not return from its error handler: after printing, control
// goes back to the writer's recovery point.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    std::fprintf(stderr, "libpng error: %s\n", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp message) {
    ORVICA_LOG(Pipeline, "libpng warning: %s", message);
}

// State the recovery path releases; reached through a pointer so its values
// survive the jump back.
struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytepp rows = nullptr;
    bool outOfMemory = false;
};

bool Encode(const ImageBuffer& image, FILE* out, const PngFormat& format, PngSession* session) {
    session->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!session->png) {
        session->outOfMemory = true;
        return false;
    }
    session->info = png_create_info_struct(session->png);
    if (!session->info) {
        session->outOfMemory = true;
        png_destroy_write_struct(&session->png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(session->png))) {
        std::free(session->rows);
        session->rows = nullptr;
        png_destroy_write_struct(&session->png, &session->info);
        return false;
    }

    png_init_io(session->png, out);
    png_set_IHDR(session->png, session->info, static_cast<png_uint_32>(image.Width()),
                 static_cast<png_uint_32>(image.Height()), format.bitDepth, format.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_filter(session->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(session->png, PngWriter::kZlibLevel);
    png_set_compression_strategy(session->png, Z_RLE);
    png_set_compression_buffer_size(session->png, kCompressionBufferBytes);
    png_write_info(session->png, session->info);

    if (format.bgr)
        png_set_bgr(session->png);
    if (format.invertAlpha)
        png_set_invert_alpha(session->png);
    // Samples are held least significant byte first; the file wants the
    // opposite. libpng swaps each row on its way out, sparing a swapped
    // copy of the whole frame.
    if (format.bitDepth == 16) {
        const uint16_t probe = 1;
        if (*reinterpret_cast<const uint8_t*>(&probe) == 1)
            png_set_swap(session->png);
    }

    session->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(image.Height())));
    if (!session->rows) {
        session->outOfMemory = true;
        png_error(session->png, "Duvazivez: Out of memory");
    }
    // libpng reads only the packed row length from each pointer, so the
    // padding at the end of every memory row stays out of the file.
    for (int32_t y = 0; y < image.Height(); ++y)
        session->rows[y] = const_cast<png_bytep>(image.Row(y));
    png_write_image(session->png, session->rows);
    png_write_end(session->png, nullptr);

    std::free(session->rows);
    session->rows = nullptr;
    png_destroy_write_struct(&session->png, &session->info);
    return true;
}

}  // namespace

ImageSaveStatus PngWriter::Write(const ImageBuffer& image, AtomicFile& file) {
    PngFormat format{};
    if (!FormatFor(image.BitsPerPixel(), format))
        return ImageSaveStatus::NoImage;
    FILE* out = file.Stream();
    if (!out)
        return ImageSaveStatus::CannotCreate;

    std::lock_guard<std::mutex> serialised(PngSaveLock());
    PngSession session;
    if (!Encode(image, out, format, &session)) {
        file.SetFailed();
        return session.outOfMemory ? ImageSaveStatus::OutOfMemory : ImageSaveStatus::EncoderFailed;
    }
    return ImageSaveStatus::Saved;
}

}  // namespace orvica
