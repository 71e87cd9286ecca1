#include "platform/driver_port.h"

#include <chrono>
#include <cstdio>

#include "sim/sim_driver_backend.h"

namespace orvica::platform {

std::string InterfaceClassText(const InterfaceClassId& id) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  id.data1, id.data2, id.data3, id.data4[0], id.data4[1], id.data4[2],
                  id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

// ---- Overlapped ------------------------------------------------------------

Overlapped::~Overlapped() {
    std::function<void()> cancel;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending)
            return;
        cancel = m_cancel;
    }
    if (cancel)
        cancel();
    WaitDone(kInfinite);
}

bool Overlapped::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

uint32_t Overlapped::Error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

uint32_t Overlapped::Bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

bool Overlapped::WaitDone(uint32_t timeoutMs) const {
    std::unique_lock lock(m_mutex);
    auto done = [this] { return !m_pending; };
    if (timeoutMs == kInfinite) {
        m_cv.wait(lock, done);
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

void Overlapped::Begin(std::function<void()> cancel) {
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
        m_error = kErrorIoPending;
        m_bytes = 0;
        m_cancel = std::move(cancel);
    }
    if (m_event)
        m_event->Clear();
}

void Overlapped::Complete(uint32_t error, uint32_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending)
            return;
        m_pending = false;
        m_error = error;
        m_bytes = bytes;
        m_cancel = nullptr;
    }
    m_cv.notify_all();
    if (m_event)
        m_event->Set();
}

// ---- DeviceHandle ------------------------------------------------------------

uint32_t DeviceHandle::IoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                                 uint32_t outSize, uint32_t* bytesReturned,
                                 Overlapped* overlapped) {
    if (bytesReturned)
        *bytesReturned = 0;
    if (!m_connection)
        return kErrorInvalidHandle;
    // Overlapped requests need a handle opened for them, as with the system.
    if (overlapped && m_mode != OpenMode::Overlapped)
        return kErrorInvalidParameter;
    return m_connection->IoControl(code, in, inSize, out, outSize, bytesReturned, overlapped);
}

bool DeviceHandle::GetOverlappedResult(Overlapped& overlapped, uint32_t* bytes, bool wait,
                                       uint32_t* error) const {
    if (bytes)
        *bytes = 0;
    if (wait)
        overlapped.WaitDone(kInfinite);
    if (overlapped.Pending()) {
        if (error)
            *error = kErrorIoIncomplete;
        return false;
    }
    uint32_t code = overlapped.Error();
    if (error)
        *error = code;
    if (bytes)
        *bytes = overlapped.Bytes();
    return code == kErrorSuccess;
}

void DeviceHandle::CancelIo() {
    if (m_connection)
        m_connection->CancelIo();
}

// ---- backend table -------------------------------------------------------------

// Every driver backend, in the order their interfaces are listed. The
// simulated camera line lists nothing until cameras are plugged into it.
std::vector<DriverBackend*> DriverBackends() {
    return {&sim::SimulatedLineBackend()};
}

std::vector<std::string> ListDeviceInterfaces(const InterfaceClassId& interfaceClass) {
    std::vector<std::string> paths;
    for (DriverBackend* backend : DriverBackends()) {
        auto listed = backend->ListInterfaces(interfaceClass);
        paths.insert(paths.end(), listed.begin(), listed.end());
    }
    return paths;
}

DeviceHandle OpenDevicePath(const std::string& path, OpenMode mode, uint32_t* error) {
    for (DriverBackend* backend : DriverBackends()) {
        if (!backend->OwnsPath(path))
            continue;
        uint32_t code = kErrorSuccess;
        auto connection = backend->Open(path, mode, &code);
        if (error)
            *error = connection ? kErrorSuccess : (code ? code : kErrorFileNotFound);
        return connection ? DeviceHandle(std::move(connection), mode) : DeviceHandle();
    }
    if (error)
        *error = kErrorFileNotFound;
    return {};
}

bool IsSimulatedPath(const std::string& path) {
    for (DriverBackend* backend : DriverBackends())
        if (backend->OwnsPath(path))
            return backend->Simulated();
    return false;
}

bool SimulatedLineInUse() {
    for (DriverBackend* backend : DriverBackends())
        if (backend->Simulated() && backend->InUse())
            return true;
    return false;
}

std::string SimulatedConfigurationTag() {
    for (DriverBackend* backend : DriverBackends())
        if (backend->Simulated() && backend->InUse())
            return backend->ConfigurationTag();
    return {};
}

}  // namespace orvica::platform
