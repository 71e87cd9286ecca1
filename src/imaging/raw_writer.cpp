/*
 * Dumps the buffer in one write, row padding included; any failed write yields WriteFailed.
 */
#include "imaging/raw_writer.h"

#include "imaging/atomic_file.h"
#include "imaging/image_buffer.h"

namespace orvica {

ImageSaveStatus RawWriter::Write(const ImageBuffer& image, AtomicFile& file) {
    return file.Write(image.Data(), image.SizeBytes()) ? ImageSaveStatus::Saved : ImageSaveStatus::WriteFailed;
}

}  // namespace orvica
