/*
 * Routes two-wire bus reads and writes to attached devices by 7-bit slot, using address bit 0 as
 * the direction.
 */
#include "sim/sim_two_wire_bus.h"

namespace orvica::sim {

void SimTwoWireBus::Attach(uint8_t writeAddress, SimBusDevice* device) {
    // A write address and its read address share one slot of the 128.
    m_devices[writeAddress >> 1] = device;
}

SimBusDevice* SimTwoWireBus::DeviceAt(uint8_t address) const {
    return m_devices[address >> 1];
}

bool SimTwoWireBus::Write(uint8_t address, std::span<const uint8_t> bytes) {
    SimBusDevice* device = DeviceAt(address);
    // Bit 0 set marks a read address, which a write refuses.
    if (!device || (address & 1) || bytes.empty())
        return false;
    return device->Write(bytes);
}

bool SimTwoWireBus::Read(uint8_t address, std::span<uint8_t> bytes) {
    SimBusDevice* device = DeviceAt(address);
    // A read needs bit 0 set.
    if (!device || !(address & 1) || bytes.empty())
        return false;
    return device->Read(bytes);
}

}  // namespace orvica::sim
