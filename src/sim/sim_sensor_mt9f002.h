#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "sim/sim_sensor.h"

namespace orvica::sim {

// Register-level model of the 14-megapixel sensor of model 0x3020: a file of
// 16-bit registers behind 16-bit addresses, big-endian on the wire. Writes of
// [a_hi, a_lo] set the address pointer, [a_hi, a_lo, v_hi, v_lo, ...] write
// consecutive registers; reads return consecutive registers from the pointer.
//
// Behaviour the host relies on: the chip version at 0x0000 (another value
// makes it the older sibling chip), soft reset (0x301A bit 0), streaming
// (0x301A bit 2), the grouped parameter hold (0x0104) that delays window,
// timing, read-mode, gain and integration changes until released, and plain
// read-back of everything else.
class SimSensorMT9F002 final : public SimSensor {
public:
    static constexpr uint8_t kBusAddress = 0x20;
    static constexpr uint16_t kChipVersion = 0x2E01;
    // Column address of the first active pixel; rows start at 0.
    static constexpr int32_t kFirstActiveColumn = 24;

    explicit SimSensorMT9F002(const SimSensorOptions& options);

    bool Write(std::span<const uint8_t> bytes) override;
    bool Read(std::span<uint8_t> bytes) override;

    uint8_t BusAddress() const override { return kBusAddress; }
    SimSensorReadout Readout() const override;
    uint16_t PeekRegister(uint16_t address) const override;

private:
    static constexpr size_t kRegisterCount = 0x10000;
    using RegisterFile = std::array<uint16_t, kRegisterCount>;

    void LoadPowerOnValues();
    void WriteRegister(uint16_t address, uint16_t value);
    void ApplyHeldRegisters();
    uint16_t Active(uint16_t address) const { return (*m_active)[address]; }

    // The host's bus requests and the frame generator's Readout come from
    // different threads.
    mutable std::mutex m_mutex;
    SimSensorOptions m_options;
    uint16_t m_pointer = 0;
    // What a read returns (the last value written) ...
    std::unique_ptr<RegisterFile> m_registers;
    // ... and what the sensor runs with: held registers reach this copy only
    // when the grouped parameter hold is released.
    std::unique_ptr<RegisterFile> m_active;
};

}  // namespace orvica::sim
