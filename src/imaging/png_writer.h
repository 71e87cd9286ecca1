#pragma once

#include "imaging/image_save_status.h"

namespace orvica {

class AtomicFile;
class ImageBuffer;

// Writes a PNG through libpng. Bit depth and colour type follow the image:
//   8 bits  -> gray, depth 8          16 bits -> gray, depth 16
//   24 bits -> RGB, depth 8           32 bits -> RGBA, depth 8, alpha 255 - fourth byte
//   48 bits -> RGB, depth 16          64 bits -> RGBA, depth 16, alpha = fourth word
// 16-bit samples go to the file most significant byte first. Rows are
// packed; the memory row padding never reaches the file.
//
// Saves are serialised process-wide. libpng errors are printed to the
// standard error stream as "libpng error: <message>" and fail the save.
class PngWriter {
public:
    PngWriter() = delete;

    // Compression: one fixed filter and zlib's run-length strategy at its
    // fastest level. A camera frame is mostly sensor noise, where neither a
    // filter search nor longer matches buy much; runs still shrink the flat
    // (dark or saturated) parts. A full colour frame takes a fraction of a
    // second instead of several seconds with libpng's defaults.
    static constexpr int kZlibLevel = 1;

    static ImageSaveStatus Write(const ImageBuffer& image, AtomicFile& file);
};

}  // namespace orvica
