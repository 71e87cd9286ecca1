/*
 * Implements queued application windows. Any thread posts under the window's mutex. A message
 * leaves the queue through Wait, or, while a callback is installed, through a per-window dispatch
 * thread that runs the callback outside the lock. An eventfd is readable while the queue is
 * non-empty. The registry owns each window through a shared pointer keyed by its handle value.
 */
#include "platform/message_window.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <new>

#include "platform/log.h"

namespace orvica::platform {

namespace {
constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;

// Handles are spaced out and offset so that a small integer (a handle of
// another kind, a count) passed by mistake never names a window.
constexpr uintptr_t kHandleBase = 0x4F570000u;
constexpr uintptr_t kHandleStride = 0x10u;
}  // namespace

MessageWindow::MessageWindow(void* handle)
    : m_handle(handle), m_eventFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MessageWindow::~MessageWindow() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_cv.notify_all();
    if (m_dispatcher.joinable()) {
        // The dispatch thread holds the last reference while it unwinds.
        if (m_dispatcher.get_id() == std::this_thread::get_id())
            m_dispatcher.detach();
        else
            m_dispatcher.join();
    }
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

void MessageWindow::SignalLocked() {
    // m_signalled keeps the counter at no more than 1: only the first post into an empty queue
    // writes, so a single read in DrainSignalLocked clears readability.
    if (m_signalled || m_eventFd < 0)
        return;
    const uint64_t one = 1;
    // A failed write on the non-blocking descriptor leaves m_signalled false, so the next post
    // tries again.
    if (::write(m_eventFd, &one, sizeof one) == static_cast<ssize_t>(sizeof one))
        m_signalled = true;
}

void MessageWindow::DrainSignalLocked() {
    // The descriptor stops being readable only once the last message is gone.
    if (!m_queue.empty() || !m_signalled)
        return;
    uint64_t value = 0;
    if (::read(m_eventFd, &value, sizeof value) == static_cast<ssize_t>(sizeof value))
        m_signalled = false;
}

void MessageWindow::Post(const WindowMessage& message) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_queue.push_back(message);
        SignalLocked();
    }
    m_cv.notify_all();
}

MessageWindow::WaitResult MessageWindow::Wait(WindowMessage& out, uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    // While a callback is installed the dispatch thread owns the queue, so Wait leaves messages
    // alone; a closed window ends the wait at once.
    auto ready = [this] { return m_closed || (!m_queue.empty() && m_callback == nullptr); };
    if (timeoutMs == kNoTimeLimit)
        m_cv.wait(lock, ready);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return WaitResult::Timeout;
    if (m_closed)
        return WaitResult::Closed;
    out = m_queue.front();
    m_queue.pop_front();
    DrainSignalLocked();
    return WaitResult::Message;
}

size_t MessageWindow::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void MessageWindow::SetCallback(WindowCallback callback) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_callback = callback ? std::make_shared<const WindowCallback>(std::move(callback)) : nullptr;
        // The dispatch thread is started once and kept for the window's life; removing the
        // callback only parks it in its wait.
        if (m_callback && !m_dispatcher.joinable()) {
            try {
                // The thread holds a shared reference, so the window outlives it even after the
                // registry lets go, and the destructor may then run on the dispatch thread itself.
                m_dispatcher = std::thread([self = shared_from_this()] { self->DispatchLoop(); });
            } catch (...) {
                ORVICA_LOG(Api, "message window %p: no dispatch thread", m_handle);
                // Without a thread the callback is dropped, so queued messages stay available to
                // Wait.
                m_callback = nullptr;
            }
        }
    }
    m_cv.notify_all();
}

void MessageWindow::DispatchLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_closed || (!m_queue.empty() && m_callback != nullptr); });
        if (m_closed)
            return;
        const WindowMessage message = m_queue.front();
        m_queue.pop_front();
        DrainSignalLocked();
        // Copied under the lock, so a concurrent replacement only affects the next message.
        const std::shared_ptr<const WindowCallback> callback = m_callback;
        lock.unlock();
        (*callback)(message);
        lock.lock();
    }
}

void MessageWindow::Close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
        m_queue.clear();
        DrainSignalLocked();
    }
    m_cv.notify_all();
    // From another thread, wait for a callback in progress so the application
    // may free its context once destroy returns. From inside the callback the
    // dispatch thread ends by itself when the callback returns.
    if (m_dispatcher.joinable() && m_dispatcher.get_id() != std::this_thread::get_id())
        m_dispatcher.join();
}

MessageWindowRegistry& MessageWindowRegistry::Instance() {
    // Never destroyed: windows may still be posted to while static objects of
    // the application are torn down.
    static MessageWindowRegistry* registry = new MessageWindowRegistry();
    return *registry;
}

void* MessageWindowRegistry::Create() {
    std::lock_guard lock(m_mutex);
    // The id is used up only when creation succeeds and is never handed out again. For example,
    // the first window gets kHandleBase + 0x10 and the second kHandleBase + 0x20.
    const uintptr_t id = m_nextId;
    void* const handle = reinterpret_cast<void*>(kHandleBase + id * kHandleStride);
    std::shared_ptr<MessageWindow> window;
    try {
        window = std::make_shared<MessageWindow>(handle);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!window->Valid())
        return nullptr;
    ++m_nextId;
    m_windows.emplace(reinterpret_cast<uintptr_t>(handle), std::move(window));
    return handle;
}

bool MessageWindowRegistry::Destroy(void* handle) {
    std::shared_ptr<MessageWindow> window;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(reinterpret_cast<uintptr_t>(handle));
        if (it == m_windows.end())
            return false;
        // Removed under the registry lock but closed after it is released, so a Close that joins a
        // running callback does not block other registry calls.
        window = std::move(it->second);
        m_windows.erase(it);
    }
    window->Close();
    return true;
}

std::shared_ptr<MessageWindow> MessageWindowRegistry::Find(void* handle) const {
    if (handle == nullptr)
        return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(reinterpret_cast<uintptr_t>(handle));
    // Returns a shared reference, so the window stays usable by the caller even if Destroy runs
    // meanwhile; its posts are then dropped because it is closed.
    return it == m_windows.end() ? nullptr : it->second;
}

}  // namespace orvica::platform
