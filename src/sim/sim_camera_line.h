#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/driver_port.h"
#include "sim/sim_camera.h"

namespace orvica::sim {

// The simulated camera line: the cameras plugged in by ORVICA_SIM (a
// comma-separated list of hexadecimal product ids) and by the OrvicaSim_
// API, served as a driver backend. Each camera's serial number and path come
// from its position, so processes with the same configuration see the same
// paths. Cameras are never removed from the line, only unplugged.
class SimCameraLine : public platform::DriverBackend {
public:
    static constexpr uint16_t kVendorId = 0xF3A0;

    static SimCameraLine& Instance();

    SimCameraLine();
    SimCameraLine(const SimCameraLine&) = delete;
    SimCameraLine& operator=(const SimCameraLine&) = delete;

    // Plugs a new camera in; returns its index in the line.
    int32_t Plug(uint16_t productId, const SimCameraOptions& options = {});
    bool Unplug(int32_t index);
    bool Replug(int32_t index);
    std::shared_ptr<SimCamera> Camera(int32_t index) const;
    std::shared_ptr<SimCamera> CameraByPath(const std::string& path) const;
    int32_t CameraCount() const;
    // Marks the line as used through its API (the device table then uses the
    // simulated configuration's own shared block).
    void MarkUsed();

    // The path and serial of a camera at a position in the line.
    static std::string SerialFor(uint16_t productId, int32_t position);
    static std::string PathFor(uint16_t productId, int32_t position);
    // Product ids of an ORVICA_SIM value; invalid items are skipped.
    static std::vector<uint16_t> ParseConfiguration(const char* text);

    // DriverBackend
    const char* Name() const override { return "simulated"; }
    std::vector<std::string> ListInterfaces(const platform::InterfaceClassId& interfaceClass) override;
    bool OwnsPath(const std::string& path) const override;
    std::unique_ptr<platform::DeviceConnection> Open(const std::string& path, platform::OpenMode mode,
                                                     uint32_t* error) override;
    bool Simulated() const override { return true; }
    bool InUse() const override;
    std::string ConfigurationTag() const override;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<SimCamera>> m_cameras;
    bool m_configured = false;  // ORVICA_SIM named cameras
    bool m_used = false;
    mutable std::string m_tag;
};

}  // namespace orvica::sim
