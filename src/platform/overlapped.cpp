#include "platform/overlapped.h"

#include <chrono>

namespace orvica::platform {

// ---- Overlapped ------------------------------------------------------------

Overlapped::~Overlapped() {
    std::function<void()> cancel;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending)
            return;
        cancel = m_cancel;
    }
    if (cancel)
        cancel();
    WaitDone(kInfinite);
}

bool Overlapped::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

uint32_t Overlapped::Error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

uint32_t Overlapped::Bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

bool Overlapped::WaitDone(uint32_t timeoutMs) const {
    std::unique_lock lock(m_mutex);
    auto done = [this] { return !m_pending; };
    if (timeoutMs == kInfinite) {
        m_cv.wait(lock, done);
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

void Overlapped::Begin(std::function<void()> cancel) {
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
        m_error = kErrorIoPending;
        m_bytes = 0;
        m_cancel = std::move(cancel);
    }
    if (m_event)
        m_event->Clear();
}

void Overlapped::Complete(uint32_t error, uint32_t bytes) {
    // Everything happens under the record's lock, including setting the
    // event: the owner may destroy the record and its event as soon as it
    // sees the completion, and its destructor takes this lock first, so it
    // waits until this call no longer touches either.
    std::lock_guard lock(m_mutex);
    if (!m_pending)
        return;
    m_pending = false;
    m_error = error;
    m_bytes = bytes;
    m_cancel = nullptr;
    m_cv.notify_all();
    if (m_event)
        m_event->Set();
}

}  // namespace orvica::platform
