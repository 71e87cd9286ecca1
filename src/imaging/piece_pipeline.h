#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvica {

// Prepares the pieces of a file on a helper thread while the caller's thread
// writes the previous piece, so that sample preparation (a red/blue exchange
// over a frame of tens of megabytes) overlaps the write instead of adding to
// it. Two buffers alternate between the two threads; pieces reach the writer
// in order. Without a second processor, or when no thread can be started,
// the pieces are prepared and written one after the other on the caller's
// thread.
class PiecePipeline {
public:
    // Fills the buffer with piece `index` and returns its length in bytes
    // (at most the capacity given to Run).
    using Fill = std::function<size_t(size_t index, uint8_t* buffer)>;
    // Writes one piece; false stops the pipeline.
    using Drain = std::function<bool(const uint8_t* data, size_t size)>;

    PiecePipeline() = delete;

    // True when every piece was drained successfully; false at the first
    // drain that fails or when the buffers cannot be allocated.
    static bool Run(size_t pieceCount, size_t pieceCapacity, const Fill& fill, const Drain& drain);
};

}  // namespace orvica
