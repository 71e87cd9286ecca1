#pragma once

#include <cstdint>

#include "imaging/image_save_status.h"

namespace orvica {

class ImageBuffer;

// File formats by the number the application passes to the save call. The
// file name's extension plays no part.
enum class ImageFileFormat : int32_t {
    Bmp = 0,
    Raw = 1,
    JpegQuality100 = 2,
    JpegQuality70 = 3,
    JpegQuality20 = 4,
    Png = 5,
    Tiff = 6,
};

// Saves the camera instance's current output image in one of the seven file
// formats. The camera instance calls it with its frame lock held (the
// buffer must not change while it is written) and after checking that a
// camera is open.
//
// The file appears under `path` only once it is complete: it is written
// under a temporary name in the same folder and renamed at the end, so a
// failed save leaves no file, or the previous file, under that name.
//
// Thread safety: any number of saves may run at once on different buffers;
// PNG saves are serialised internally.
class ImageFileWriter {
public:
    ImageFileWriter() = delete;

    // Writes `image` to `path` (UTF-8 bytes) as `formatCode` says.
    //   Saved          the file is complete under `path`
    //   NoImage        `image` is empty or of an unknown depth
    //   UnknownFormat  `formatCode` is outside 0..6; nothing touched
    //   CannotCreate   `path` is null, empty, a folder, or its folder is
    //                  missing or not writable
    //   WriteFailed / EncoderFailed / OutOfMemory
    //                  the save failed part-way; no file was left
    static ImageSaveStatus Save(const ImageBuffer& image, const char* path, int32_t formatCode);

    // The save call's result for the application: 1 when saved, else 0.
    static int32_t ResultOf(ImageSaveStatus status);
    // The camera error code the instance records for a failed save, or 0 when
    // the failure records none (file and encoder failures only show in the
    // result): 1 when there is no image to save.
    static int32_t ErrorCodeOf(ImageSaveStatus status);

    // The JPEG quality of a format code, 0 for codes that are not JPEG.
    static int JpegQualityOf(int32_t formatCode);
};

}  // namespace orvica
