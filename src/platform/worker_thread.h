#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace orvica::platform {

// A thread the camera code starts and later stops cooperatively (it clears a
// run flag or sets an event, then joins). Joining may be bounded: the device
// waits a limited time for its transfer worker. A thread that does not end in
// time stays joinable and is joined without limit when the object goes, so a
// running thread never outlives the data it uses.
class WorkerThread {
public:
    enum class Priority { Normal, TimeCritical };

    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; false when one is still running or the system
    // refuses a thread. A refused priority is kept normal silently.
    bool Start(std::function<void()> body, Priority priority = Priority::Normal);

    // Waits up to timeoutMs (kInfinite for no limit) for the body to return,
    // then joins. True when the thread has ended (or none was started).
    bool Join(uint32_t timeoutMs);

    bool Running() const;
    bool IsCurrentThread() const;

private:
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_finished = true;
};

}  // namespace orvica::platform
