#include "platform/window_messages.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/message_window.h"

namespace orvica::platform {

namespace {

struct DeviceNotifyList {
    std::mutex mutex;
    std::vector<WindowHandle> windows;
};

DeviceNotifyList& NotifyList() {
    static DeviceNotifyList* list = new DeviceNotifyList();
    return *list;
}

}  // namespace

void PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (auto target = MessageWindowRegistry::Instance().Find(window))
        target->Post(WindowMessage{message, wParam, lParam});
}

void RegisterDeviceNotification(WindowHandle window) {
    if (window == nullptr)
        return;
    auto& list = NotifyList();
    std::lock_guard lock(list.mutex);
    // Several cameras may register the same window: each registration is
    // kept, so one camera unregistering leaves the others' in place.
    list.windows.push_back(window);
}

void UnregisterDeviceNotification(WindowHandle window) {
    auto& list = NotifyList();
    std::lock_guard lock(list.mutex);
    auto it = std::find(list.windows.begin(), list.windows.end(), window);
    if (it != list.windows.end())
        list.windows.erase(it);
}

void BroadcastDeviceChange(uintptr_t event) {
    std::vector<WindowHandle> targets;
    {
        auto& list = NotifyList();
        std::lock_guard lock(list.mutex);
        targets = list.windows;
    }
    // One message per window per change, however many cameras registered it.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (WindowHandle window : targets)
        PostWindowMessage(window, kMessageDeviceChange, event, 0);
}

}  // namespace orvica::platform
