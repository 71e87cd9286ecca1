#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "sim/sim_bus_device.h"

namespace orvica::sim {

// The board's 8-bit register bank on the two-wire bus: [register, value]
// writes, [register] then one byte reads, plain read-back. Register 10
// carries the board's busy flag in bit 7: writing it starts a board
// configuration, which ends once the board is re-armed (register 40 <- 3)
// and a number of further reads have shown it busy.
class SimBoardRegisters : public SimBusDevice {
public:
    static constexpr uint8_t kConfig = 10;
    static constexpr uint8_t kBusyBit = 0x80;
    static constexpr uint8_t kStatus = 17;
    static constexpr uint8_t kRearm = 40;

    // busyReads: reads after the re-arm that still show the busy bit.
    explicit SimBoardRegisters(uint32_t busyReads = 1);
    SimBoardRegisters(const SimBoardRegisters&) = delete;
    SimBoardRegisters& operator=(const SimBoardRegisters&) = delete;

    bool Write(std::span<const uint8_t> bytes) override;
    bool Read(std::span<uint8_t> bytes) override;

    uint8_t Get(uint8_t reg) const;
    void Set(uint8_t reg, uint8_t value);
    bool Busy() const;
    uint32_t RearmCount() const;

private:
    mutable std::mutex m_mutex;
    std::array<uint8_t, 256> m_regs{};
    uint8_t m_pointer = 0;
    bool m_configuring = false;
    bool m_rearmed = false;
    uint32_t m_busyReadsLeft = 0;
    const uint32_t m_busyReads;
    uint32_t m_rearms = 0;
};

}  // namespace orvica::sim
