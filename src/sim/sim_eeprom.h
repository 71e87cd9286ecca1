#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/sim_bus_device.h"

namespace orvica::sim {

// The configuration EEPROM on the two-wire bus: 16-bit addresses, high byte
// first. [a_hi, a_lo] sets the pointer, [a_hi, a_lo, v...] writes from it;
// reads return bytes from the pointer. The pointer advances after each byte
// and wraps at the end of the memory.
class SimEeprom : public SimBusDevice {
public:
    static constexpr uint32_t kDefaultSize = 8192;

    explicit SimEeprom(uint32_t size = kDefaultSize);
    SimEeprom(const SimEeprom&) = delete;
    SimEeprom& operator=(const SimEeprom&) = delete;

    bool Write(std::span<const uint8_t> bytes) override;
    bool Read(std::span<uint8_t> bytes) override;

    uint8_t Get(uint32_t address) const;
    void Set(uint32_t address, uint8_t value);
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }

private:
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_bytes;
    uint32_t m_pointer = 0;
};

}  // namespace orvica::sim
