#pragma once

#include <cstdint>
#include <memory>

#include "platform/driver_port.h"

namespace orvica::sim {

class SimCamera;

// One open handle to a simulated camera. It stays bound to the plug-in it
// was opened on: after an unplug every request fails, even once the camera
// is back. Closing the handle cancels its pending reads.
class SimConnection : public platform::DeviceConnection {
public:
    SimConnection(std::shared_ptr<SimCamera> camera, uint64_t generation);
    ~SimConnection() override;
    SimConnection(const SimConnection&) = delete;
    SimConnection& operator=(const SimConnection&) = delete;

    uint32_t IoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t* bytesReturned,
                       platform::Overlapped* overlapped) override;
    void CancelIo() override;

private:
    std::shared_ptr<SimCamera> m_camera;
    const uint64_t m_generation;
    const uint64_t m_id;
};

}  // namespace orvica::sim
