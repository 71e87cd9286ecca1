#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/driver_errors.h"
#include "platform/event.h"

namespace orvica::platform {

// The record of one overlapped request: the event set on completion, the
// completion state and the byte count. Like the system's own record it must
// outlive the request; unlike it, destroying a record whose request is still
// pending cancels the request and waits for the driver to let go of the
// buffer, so no path leaves the driver writing into freed memory. Declare
// the event before the record, so the record (whose destructor waits for a
// completion in progress) goes first.
class Overlapped {
public:
    explicit Overlapped(Event* event = nullptr) : m_event(event) {}
    ~Overlapped();
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    bool Pending() const;
    uint32_t Error() const;  // valid once the request is no longer pending
    uint32_t Bytes() const;
    Event* CompletionEvent() const { return m_event; }

    // Waits up to timeoutMs (kInfinite: no limit) for completion without
    // touching the event. True when the request is no longer pending.
    bool WaitDone(uint32_t timeoutMs) const;

    // Backend side. Begin arms the record (clears the event) and remembers
    // how to cancel the request; Complete records the result, sets the event
    // and wakes waiters. Complete of a record that is not pending is ignored.
    void Begin(std::function<void()> cancel);
    void Complete(uint32_t error, uint32_t bytes);

private:
    Event* const m_event;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_pending = false;
    uint32_t m_error = kErrorSuccess;
    uint32_t m_bytes = 0;
    std::function<void()> m_cancel;
};

}  // namespace orvica::platform
