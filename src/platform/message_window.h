#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace orvica::platform {

// One message as the application receives it.
struct WindowMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Called on the window's own dispatch thread, one message at a time.
using WindowCallback = std::function<void(const WindowMessage&)>;

// The stand-in for an application window: a message queue that the camera
// code posts to from any thread. The application either waits on the queue
// (directly or by polling the event descriptor) or installs a callback, which
// a dispatch thread of the window calls so that posting never runs
// application code on a camera thread.
class MessageWindow : public std::enable_shared_from_this<MessageWindow> {
public:
    explicit MessageWindow(void* handle);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // False when the event descriptor could not be created.
    bool Valid() const { return m_eventFd >= 0; }
    void* Handle() const { return m_handle; }

    void Post(const WindowMessage& message);

    enum class WaitResult { Message, Timeout, Closed };

    // Takes the oldest message, waiting up to timeoutMs (0xFFFFFFFF = no
    // limit).
    WaitResult Wait(WindowMessage& out, uint32_t timeoutMs);

    // Readable while messages are queued.
    int EventFd() const { return m_eventFd; }
    size_t Pending() const;

    // Installs (or with a null callback removes) the callback. Queued
    // messages go to the new callback in order.
    void SetCallback(WindowCallback callback);

    // Ends waits and dispatch; later posts are dropped. Waits for a running
    // callback to return unless called from within the callback itself.
    void Close();

private:
    void DispatchLoop();
    void SignalLocked();
    void DrainSignalLocked();

    void* const m_handle;
    int m_eventFd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<WindowMessage> m_queue;
    bool m_signalled = false;
    bool m_closed = false;
    // Shared so the dispatch thread can run it outside the lock while a new
    // one is installed.
    std::shared_ptr<const WindowCallback> m_callback;
    std::thread m_dispatcher;
};

// The live windows by handle. Handles are never reused, so a stale handle
// finds nothing instead of a newer window.
class MessageWindowRegistry {
public:
    static MessageWindowRegistry& Instance();

    void* Create();
    bool Destroy(void* handle);
    std::shared_ptr<MessageWindow> Find(void* handle) const;

    MessageWindowRegistry(const MessageWindowRegistry&) = delete;
    MessageWindowRegistry& operator=(const MessageWindowRegistry&) = delete;

private:
    MessageWindowRegistry() = default;

    mutable std::mutex m_mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<MessageWindow>> m_windows;
    uintptr_t m_nextId = 1;
};

}  // namespace orvica::platform
