/*
 * Forwards device requests from an owned handle to its backend connection and reads back
 * overlapped results. The handle itself only checks that it is still open and that an overlapped
 * request matches the mode it was opened in.
 */
#include "platform/device_handle.h"

namespace orvica::platform {

// ---- DeviceHandle ------------------------------------------------------------

uint32_t DeviceHandle::IoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                                 uint32_t outSize, uint32_t* bytesReturned,
                                 Overlapped* overlapped) {
    // Zeroed first so that every early failure leaves a defined byte count.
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
    // A completed request reports its own error, and only kErrorSuccess makes the result true; a
    // cancelled request therefore gives false with kErrorOperationAborted.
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

}  // namespace orvica::platform
