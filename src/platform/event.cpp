#include "platform/event.h"

#include <chrono>

namespace orvica::platform {

Event::Event(Reset mode, bool initiallySet, std::string name)
    : m_mode(mode), m_name(std::move(name)), m_set(initiallySet) {}

void Event::Set() {
    // Notify while holding the lock: a waiter that sees the event set may
    // return and destroy it at once, so the condition variable must not be
    // touched after the lock is released.
    std::lock_guard lock(m_mutex);
    m_set = true;
    if (m_mode == Reset::Auto)
        m_cv.notify_one();
    else
        m_cv.notify_all();
}

void Event::Clear() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return m_set; };
    if (timeoutMs == kInfinite) {
        m_cv.wait(lock, ready);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    if (m_mode == Reset::Auto)
        m_set = false;
    return true;
}

}  // namespace orvica::platform
