#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/interface_class_id.h"
#include "platform/overlapped.h"

namespace orvica::platform {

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

}  // namespace orvica::platform
