#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace orvica::platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A signalling event in the camera code's sense: an auto-reset event releases
// one waiter and clears itself, a manual-reset event stays set until Reset.
// The name is a label for debugging only; events are never shared by name.
class Event {
public:
    enum class Reset { Auto, Manual };

    explicit Event(Reset mode, bool initiallySet = false, std::string name = {});
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Clear();
    bool IsSet() const;

    // Waits until the event is set or the time-out (milliseconds, kInfinite
    // for no limit) runs out. Returns true when the event was set; an
    // auto-reset event is consumed by the waiter that sees it.
    bool Wait(uint32_t timeoutMs);

    const std::string& Name() const { return m_name; }

private:
    const Reset m_mode;
    const std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
};

}  // namespace orvica::platform
