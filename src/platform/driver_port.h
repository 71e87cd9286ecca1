#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event.h"

namespace orvica::platform {

// The camera line's kernel driver as the driver-access layer sees it: device
// interfaces listed by class, paths opened for short requests or for
// overlapped transfers, device I/O control, completion and cancel. Backends
// (the simulated camera line now, a USB backend for real cameras later) plug
// in behind this port; the code above cannot tell them apart.

// 16-byte device-interface class identifier in its textual byte order.
struct InterfaceClassId {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    friend bool operator==(const InterfaceClassId&, const InterfaceClassId&) = default;
};
static_assert(sizeof(InterfaceClassId) == 16);

// {328184C5-93E6-49B7-94B8-2ADA13AABB39}: the camera line's interface class.
inline constexpr InterfaceClassId kCameraInterfaceClass = {
    0x328184C5u, 0x93E6u, 0x49B7u, {0x94, 0xB8, 0x2A, 0xDA, 0x13, 0xAA, 0xBB, 0x39}};

// Lower-case braced text of a class id, as it appears at the end of a path.
std::string InterfaceClassText(const InterfaceClassId& id);

// I/O control codes of the camera driver (device type 0x22, any access).
inline constexpr uint32_t kIoControlTransfer = 0x220020;
inline constexpr uint32_t kIoPipeTransfer = 0x220024;
inline constexpr uint32_t kIoResetPipe = 0x22002C;
inline constexpr uint32_t kIoReset = 0x220030;
inline constexpr uint32_t kIoAbortPipe = 0x220044;
inline constexpr uint32_t kIoDirectTransfer = 0x22004B;
inline constexpr uint32_t kIoQueryLink = 0x22004C;

// System error codes the driver hands back.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorSemTimeout = 121;
inline constexpr uint32_t kErrorOperationAborted = 995;
inline constexpr uint32_t kErrorIoIncomplete = 996;
inline constexpr uint32_t kErrorIoPending = 997;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;

// The record of one overlapped request: the event set on completion, the
// completion state and the byte count. Like the system's own record it must
// outlive the request; unlike it, destroying a record whose request is still
// pending cancels the request and waits for the driver to let go of the
// buffer, so no path leaves the driver writing into freed memory.
class Overlapped {
public:
    explicit Overlapped(Event* event = nullptr) : m_event(event) {}
    ~Overlapped();
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    bool Pending() const;
    uint32_t Error() const;  // valid once the request is no longer pending
    uint32_t Bytes() const;
    Event* CompletionEvent() const { return m_event; }

    // Waits up to timeoutMs (kInfinite: no limit) for completion without
    // touching the event. True when the request is no longer pending.
    bool WaitDone(uint32_t timeoutMs) const;

    // Backend side. Begin arms the record (clears the event) and remembers
    // how to cancel the request; Complete records the result, sets the event
    // and wakes waiters. Complete of a record that is not pending is ignored.
    void Begin(std::function<void()> cancel);
    void Complete(uint32_t error, uint32_t bytes);

private:
    Event* const m_event;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_pending = false;
    uint32_t m_error = kErrorSuccess;
    uint32_t m_bytes = 0;
    std::function<void()> m_cancel;
};

// One open handle to a device path, as a backend serves it.
class DeviceConnection {
public:
    virtual ~DeviceConnection() = default;

    // Synchronous when overlapped is null: returns kErrorSuccess with the
    // byte count, or an error. With an overlapped record (only on handles
    // opened for overlapped transfers) returns kErrorSuccess when the request
    // completed at once (the record is completed too), kErrorIoPending when
    // it completes later through the record, or an error.
    virtual uint32_t IoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                               uint32_t outSize, uint32_t* bytesReturned,
                               Overlapped* overlapped) = 0;

    // Cancels every pending request of this handle; each completes with
    // kErrorOperationAborted.
    virtual void CancelIo() = 0;
};

enum class OpenMode { ShortRequest, Overlapped };

// A driver backend: a source of device interfaces.
class DriverBackend {
public:
    virtual ~DriverBackend() = default;
    virtual const char* Name() const = 0;
    // The device-interface paths of the class that are present now.
    virtual std::vector<std::string> ListInterfaces(const InterfaceClassId& interfaceClass) = 0;
    // True when the path names one of this backend's devices (present or not).
    virtual bool OwnsPath(const std::string& path) const = 0;
    virtual std::unique_ptr<DeviceConnection> Open(const std::string& path, OpenMode mode,
                                                   uint32_t* error) = 0;
    // True when the backend is a simulation (settling pauses may be cut).
    virtual bool Simulated() const = 0;
    // True while the backend has devices or has been asked for some.
    virtual bool InUse() const = 0;
    // Distinguishes independent simulated configurations; empty for real
    // hardware. Processes with the same tag see the same devices.
    virtual std::string ConfigurationTag() const = 0;
};

// An owned device handle. Closing (destruction or Close) releases the
// backend's connection; requests on a closed handle fail with
// kErrorInvalidHandle.
class DeviceHandle {
public:
    DeviceHandle() = default;
    explicit DeviceHandle(std::unique_ptr<DeviceConnection> connection, OpenMode mode)
        : m_connection(std::move(connection)), m_mode(mode) {}
    DeviceHandle(DeviceHandle&&) noexcept = default;
    DeviceHandle& operator=(DeviceHandle&&) noexcept = default;
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    bool Valid() const { return m_connection != nullptr; }
    explicit operator bool() const { return Valid(); }
    OpenMode Mode() const { return m_mode; }
    void Close() { m_connection.reset(); }

    // See DeviceConnection::IoControl.
    uint32_t IoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t* bytesReturned,
                       Overlapped* overlapped = nullptr);

    // The result of an overlapped request. With wait false and the request
    // still pending: false with kErrorIoIncomplete. Otherwise true when the
    // request succeeded, with its byte count, false with its error.
    bool GetOverlappedResult(Overlapped& overlapped, uint32_t* bytes, bool wait,
                             uint32_t* error = nullptr) const;

    void CancelIo();

private:
    std::unique_ptr<DeviceConnection> m_connection;
    OpenMode m_mode = OpenMode::ShortRequest;
};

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
