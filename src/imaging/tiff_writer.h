#pragma once

#include "imaging/image_save_status.h"

namespace orvica {

class AtomicFile;
class ImageBuffer;

// Writes an uncompressed TIFF through libtiff, the whole picture in one
// strip, memory row 0 first:
//   8/16 bits  -> 1 sample of 8/16 bits, min-is-black
//   24/48 bits -> 3 samples of 8/16 bits, RGB
//   32/64 bits -> 4 samples of 8/16 bits, RGB plus an opaque alpha sample
//                 (255 or 65535; the fourth component of the frame carries
//                 no picture)
// Rows are packed; the memory row padding never reaches the file.
class TiffWriter {
public:
    TiffWriter() = delete;

    static ImageSaveStatus Write(const ImageBuffer& image, AtomicFile& file, const char* name);
};

}  // namespace orvica
