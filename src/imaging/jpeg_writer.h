#pragma once

#include "imaging/image_save_status.h"

namespace orvica {

class AtomicFile;
class ImageBuffer;

// Writes a progressive JPEG (simple progression script, baseline-compatible
// quantisation tables) through libjpeg: 8- and 16-bit images as one gray
// component, colour images as red, green, blue. 16-bit samples contribute
// their high byte; a fourth component is dropped. The picture's top row
// (memory row 0) is the first scanline.
class JpegWriter {
public:
    JpegWriter() = delete;

    static ImageSaveStatus Write(const ImageBuffer& image, AtomicFile& file, int quality);
};

}  // namespace orvica
