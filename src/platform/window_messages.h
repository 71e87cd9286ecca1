#pragma once

#include <cstdint>

namespace orvica::platform {

// The application's window as the camera code sees it: the opaque handle the
// application created through OrvicaWnd_ and passed in. Null means no window.
using WindowHandle = void*;

// Message numbers the library posts.
inline constexpr uint32_t kMessageDeviceChange = 0x0219;
inline constexpr uintptr_t kDeviceArrival = 0x8000;
inline constexpr uintptr_t kDeviceRemoval = 0x8004;

// Queues a message for the window and returns at once. A null, unknown or
// destroyed window drops it silently.
void PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Windows registered here receive kMessageDeviceChange with kDeviceArrival or
// kDeviceRemoval when a camera's interface appears or disappears.
void RegisterDeviceNotification(WindowHandle window);
void UnregisterDeviceNotification(WindowHandle window);
void BroadcastDeviceChange(uintptr_t event);

}  // namespace orvica::platform
