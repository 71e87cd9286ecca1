/*
 * Calls fill for each piece index in order and hands each filled buffer with its size to drain,
 * stopping at the first drain that returns false. With two or more pieces, two hardware threads, a
 * second buffer and a started thread, a preparer thread fills one of two buffers while the caller
 * drains the other. Otherwise everything runs inline on one buffer.
 */
#include "imaging/piece_pipeline.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/event.h"
#include "platform/worker_thread.h"

namespace orvica {

namespace {

constexpr size_t kBuffers = 2;

struct Slot {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    bool filled = false;
};

// A false drain ends the loop at once, so later pieces are never filled.
bool RunInline(size_t pieceCount, uint8_t* buffer, const PiecePipeline::Fill& fill,
               const PiecePipeline::Drain& drain) {
    for (size_t i = 0; i < pieceCount; ++i) {
        if (!drain(buffer, fill(i, buffer)))
            return false;
    }
    return true;
}

}  // namespace

bool PiecePipeline::Run(size_t pieceCount, size_t pieceCapacity, const Fill& fill, const Drain& drain) {
    // Zero pieces succeed without allocating or calling fill.
    if (pieceCount == 0)
        return true;
    Slot slots[kBuffers];
    slots[0].data.reset(new (std::nothrow) uint8_t[pieceCapacity]);
    if (!slots[0].data)
        return false;
    // hardware_concurrency may report 0 when unknown, which also picks the inline path.
    if (pieceCount == 1 || std::thread::hardware_concurrency() < 2)
        return RunInline(pieceCount, slots[0].data.get(), fill, drain);
    slots[1].data.reset(new (std::nothrow) uint8_t[pieceCapacity]);
    if (!slots[1].data)
        return RunInline(pieceCount, slots[0].data.get(), fill, drain);

    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;

    platform::WorkerThread preparer;
    bool started = preparer.Start([&] {
        for (size_t i = 0; i < pieceCount; ++i) {
            // Piece i uses slot i mod 2: piece 2 reuses slot 0 and waits until drain clears piece
            // 0, so at most two filled pieces wait for drain.
            Slot& slot = slots[i % kBuffers];
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stop || !slot.filled; });
                // stop is only checked before a fill starts; a fill already running finishes
                // first.
                if (stop)
                    return;
            }
            size_t size = fill(i, slot.data.get());
            {
                std::lock_guard<std::mutex> guard(lock);
                slot.size = size;
                slot.filled = true;
            }
            changed.notify_all();
        }
    });
    if (!started)
        return RunInline(pieceCount, slots[0].data.get(), fill, drain);

    bool ok = true;
    for (size_t i = 0; i < pieceCount && ok; ++i) {
        Slot& slot = slots[i % kBuffers];
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return slot.filled; });
        }
        // drain runs outside the lock so the preparer can fill the other slot meanwhile.
        ok = drain(slot.data.get(), slot.size);
        {
            std::lock_guard<std::mutex> guard(lock);
            slot.filled = false;
            if (!ok)
                stop = true;
        }
        changed.notify_all();
    }
    // The preparer only ever waits for a free buffer, which the loop above
    // or the stop flag provides, so this join ends.
    preparer.Join(platform::kInfinite);
    return ok;
}

}  // namespace orvica
