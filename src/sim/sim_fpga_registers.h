#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "sim/sim_bus_device.h"

namespace orvica::sim {

// The FPGA's 8-bit-numbered register bank on the two-wire bus. Registers are
// 16 bits wide; a write carries [register, high, low] and a read first
// points with [register], then returns [high, low]. The host writes high = 0
// and only uses the low byte it reads back.
class SimFpgaRegisters : public SimBusDevice {
public:
    static constexpr uint8_t kFrameCounter = 8;
    static constexpr uint8_t kFirmwareLow = 16;
    static constexpr uint8_t kFirmwareHigh = 17;
    static constexpr uint8_t kDataWidth = 60;
    static constexpr uint8_t kHeightLow = 64;
    static constexpr uint8_t kHeightHigh = 65;
    static constexpr uint8_t kWidthLow = 68;
    static constexpr uint8_t kWidthHigh = 69;
    static constexpr uint8_t kStreamReset = 108;
    static constexpr uint8_t kSerialLink = 255;

    // productId selects the model's register quirks (camera heads answer
    // their status registers).
    explicit SimFpgaRegisters(uint16_t firmwareWord, uint16_t productId = 0);
    SimFpgaRegisters(const SimFpgaRegisters&) = delete;
    SimFpgaRegisters& operator=(const SimFpgaRegisters&) = delete;

    bool Write(std::span<const uint8_t> bytes) override;
    bool Read(std::span<uint8_t> bytes) override;

    // The frame counter register follows the stream: reads of it ask this
    // source (called without the bank's lock held).
    void SetFrameCounterSource(std::function<uint16_t()> source);

    uint16_t Get(uint8_t reg) const;
    void Set(uint8_t reg, uint16_t value);

    // The streamed geometry: width from 68/69, height from 64/65, bytes per
    // pixel from 60 (2 = two bytes, anything else one).
    uint32_t FrameWidth() const;
    uint32_t FrameHeight() const;
    uint32_t BytesPerPixel() const;

    // Number of 1-then-0 pulses seen on the stream-reset register; the
    // stream drops a partial frame on each.
    uint32_t StreamResetPulses() const;

private:
    mutable std::mutex m_mutex;
    std::array<uint16_t, 256> m_regs{};
    uint8_t m_pointer = 0;
    uint32_t m_resetPulses = 0;
    std::function<uint16_t()> m_frameCounterSource;
    const uint16_t m_productId;
};

}  // namespace orvica::sim
