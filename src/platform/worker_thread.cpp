/*
 * Wraps one std::thread with a finished flag that the thread sets under m_mutex after its body
 * returns. Join waits on m_cv for that flag, with or without a limit, and only then calls join, so
 * a bounded wait never blocks inside join. Start can reuse the object once the previous body has
 * ended.
 */
#include "platform/worker_thread.h"

#include <chrono>
#include <pthread.h>
#include <sched.h>

#include "platform/event.h"

namespace orvica::platform {

WorkerThread::~WorkerThread() { Join(kInfinite); }

bool WorkerThread::Start(std::function<void()> body, Priority priority) {
    std::unique_lock lock(m_mutex);
    // A finished but unjoined thread is joined with the lock released, because its last step may
    // still hold m_mutex while it notifies.
    if (m_thread.joinable()) {
        if (!m_finished)
            return false;
        lock.unlock();
        m_thread.join();
        lock.lock();
    }
    m_finished = false;
    try {
        m_thread = std::thread([this, body = std::move(body)] {
            body();
            std::lock_guard done(m_mutex);
            m_finished = true;
            m_cv.notify_all();
        });
    } catch (...) {
        // If the thread cannot be created, finished goes back to true so Running reports false.
        m_finished = true;
        return false;
    }
    if (priority == Priority::TimeCritical) {
        // Real-time scheduling needs privileges; without them the worker
        // keeps the normal policy, which is what the camera code expects.
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        (void)pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &param);
    }
    return true;
}

bool WorkerThread::Join(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable())
        return true;
    // A body that joins its own thread would wait forever, so this returns false instead.
    if (m_thread.get_id() == std::this_thread::get_id())
        return false;
    auto finished = [this] { return m_finished; };
    if (timeoutMs == kInfinite)
        m_cv.wait(lock, finished);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished))
        return false;
    // Moving the thread out under the lock makes a concurrent Join see nothing joinable and return
    // true at once.
    std::thread thread = std::move(m_thread);
    lock.unlock();
    thread.join();
    return true;
}

bool WorkerThread::Running() const {
    std::lock_guard lock(m_mutex);
    return m_thread.joinable() && !m_finished;
}

bool WorkerThread::IsCurrentThread() const {
    std::lock_guard lock(m_mutex);
    return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
}

}  // namespace orvica::platform
