#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device_handle.h"
#include "platform/driver_backend.h"
#include "platform/driver_errors.h"
#include "platform/interface_class_id.h"
#include "platform/overlapped.h"

namespace orvica::platform {

// The camera line's kernel driver as the driver-access layer sees it: device
// interfaces listed by class, paths opened for short requests or for
// overlapped transfers, device I/O control, completion and cancel. Backends
// (the simulated camera line now, a USB backend for real cameras later) plug
// in behind this port; the code above cannot tell them apart.

// I/O control codes of the camera driver (device type 0x22, any access).
inline constexpr uint32_t kIoControlTransfer = 0x220020;
inline constexpr uint32_t kIoPipeTransfer = 0x220024;
inline constexpr uint32_t kIoResetPipe = 0x22002C;
inline constexpr uint32_t kIoReset = 0x220030;
inline constexpr uint32_t kIoAbortPipe = 0x220044;
inline constexpr uint32_t kIoDirectTransfer = 0x22004B;
inline constexpr uint32_t kIoQueryLink = 0x22004C;

// Present device-interface paths of the class, from every backend in table
// order.
std::vector<std::string> ListDeviceInterfaces(
    const InterfaceClassId& interfaceClass = kCameraInterfaceClass);

// Opens a device path. An invalid handle on failure, with the error code in
// *error when given (kErrorFileNotFound for an unknown or absent device).
DeviceHandle OpenDevicePath(const std::string& path, OpenMode mode, uint32_t* error = nullptr);

// True when the path belongs to a simulated backend; the controller then
// settles with SettleTiming::Simulated.
bool IsSimulatedPath(const std::string& path);

// True while a simulated backend is in use in this process, and its
// configuration tag (empty when none).
bool SimulatedLineInUse();
std::string SimulatedConfigurationTag();

// The backend table (for tests and diagnostics).
std::vector<DriverBackend*> DriverBackends();

}  // namespace orvica::platform
