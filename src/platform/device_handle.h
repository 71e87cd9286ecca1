#pragma once

#include <cstdint>
#include <memory>

#include "platform/driver_backend.h"
#include "platform/overlapped.h"

namespace orvica::platform {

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

}  // namespace orvica::platform
