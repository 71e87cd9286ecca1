#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sim/sim_bus_device.h"

namespace orvica::sim {

// The camera's two-wire bus: devices answer at an 8-bit write address and
// its read address (write address with bit 0 set). An address nobody
// answers NAKs. Devices are borrowed; the camera owns them.
class SimTwoWireBus {
public:
    SimTwoWireBus() = default;
    SimTwoWireBus(const SimTwoWireBus&) = delete;
    SimTwoWireBus& operator=(const SimTwoWireBus&) = delete;

    void Attach(uint8_t writeAddress, SimBusDevice* device);
    SimBusDevice* DeviceAt(uint8_t address) const;

    // False on a NAK: no device, a read to a write address or the device
    // refused the bytes.
    bool Write(uint8_t address, std::span<const uint8_t> bytes);
    bool Read(uint8_t address, std::span<uint8_t> bytes);

private:
    std::array<SimBusDevice*, 128> m_devices{};
};

}  // namespace orvica::sim
