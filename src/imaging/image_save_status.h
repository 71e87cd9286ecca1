#pragma once

namespace orvica {

// Outcome of writing one image file. Only Saved is a success; the camera
// instance turns the others into its result 0 and, where the camera's error
// codes call for one, an error code (see ImageFileWriter::ErrorCodeOf).
enum class ImageSaveStatus {
    Saved,
    NoImage,        // the image buffer holds no frame
    UnknownFormat,  // format code outside 0..6; nothing was written
    CannotCreate,   // the file could not be created beside its target name
    WriteFailed,    // writing, flushing or renaming the file failed
    EncoderFailed,  // libjpeg, libpng or libtiff reported an error
    OutOfMemory,    // a work buffer could not be allocated
};

}  // namespace orvica
