#pragma once

#include "imaging/image_save_status.h"

namespace orvica {

class AtomicFile;
class ImageBuffer;

// Writes the image bytes exactly as held in memory: memory row 0 first,
// row padding included, no header.
class RawWriter {
public:
    RawWriter() = delete;

    static ImageSaveStatus Write(const ImageBuffer& image, AtomicFile& file);
};

}  // namespace orvica
