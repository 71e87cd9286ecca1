/*
 * Emulates the FPGA register bank as 256 sixteen-bit cells reached through an 8-bit pointer, which
 * always lands inside the array. Bus writes set the pointer and bus reads use it. Register writes
 * also count stream-reset pulses and, for products in the head-status table, answer a status
 * request. Reads of the frame-counter register go to an installed source instead of storage. Every
 * member holds the mutex except while calling that source.
 */
#include "sim/sim_fpga_registers.h"

namespace orvica::sim {

namespace {

// A camera head that answers a status request: writing the request value to
// the request register leaves the busy register idle and the status register
// reporting a healthy head (upper nibble 0x5).
struct HeadStatusRow {
    uint16_t productId;
    uint8_t requestRegister;
    uint16_t requestValue;
    uint8_t busyRegister;
    uint8_t statusRegister;
    uint16_t statusValue;
};

constexpr HeadStatusRow kHeadStatus[] = {
    {0x31E0, 160, 8, 0x20, 0x60, 0x50},
};

}  // namespace

SimFpgaRegisters::SimFpgaRegisters(uint16_t firmwareWord, uint16_t productId)
    : m_productId(productId) {
    m_regs[kFirmwareLow] = firmwareWord & 0xFF;
    m_regs[kFirmwareHigh] = firmwareWord >> 8;
    m_regs[kDataWidth] = 1;
    // The serial-link flag reads 4 while a head's link is up; plain storage
    // otherwise, so it holds what the link set-up writes.
}

bool SimFpgaRegisters::Write(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes.empty())
        return false;
    m_pointer = bytes[0];
    if (bytes.size() == 1)
        return true;
    // Two-byte writes and writes longer than three bytes are refused, but the pointer has already
    // moved.
    if (bytes.size() != 3)
        return false;
    uint16_t value = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    // A pulse is a nonzero value followed by a write of 0. Writing 1 then 0 counts one pulse;
    // writing 0 twice counts none.
    if (m_pointer == kStreamReset && m_regs[kStreamReset] != 0 && value == 0)
        ++m_resetPulses;
    m_regs[m_pointer] = value;
    // A match needs the camera's product id, the request register and the exact request value. Any
    // other write is only stored.
    for (const auto& row : kHeadStatus) {
        if (row.productId == m_productId && row.requestRegister == m_pointer &&
            row.requestValue == value) {
            m_regs[row.busyRegister] &= ~1u;
            m_regs[row.statusRegister] = row.statusValue;
        }
    }
    return true;
}

void SimFpgaRegisters::SetFrameCounterSource(std::function<uint16_t()> source) {
    std::lock_guard lock(m_mutex);
    m_frameCounterSource = std::move(source);
}

bool SimFpgaRegisters::Read(std::span<uint8_t> bytes) {
    std::unique_lock lock(m_mutex);
    uint16_t value = m_regs[m_pointer];
    if (m_pointer == kFrameCounter && m_frameCounterSource) {
        // The source is copied and called after unlocking, so it can take other locks or call Get
        // on this bank without deadlocking.
        auto source = m_frameCounterSource;
        lock.unlock();
        value = source() & 0xFF;
    }
    if (bytes.size() == 1) {
        bytes[0] = value & 0xFF;
        return true;
    }
    if (bytes.size() != 2)
        return false;
    bytes[0] = value >> 8;
    bytes[1] = value & 0xFF;
    return true;
}

uint16_t SimFpgaRegisters::Get(uint8_t reg) const {
    std::unique_lock lock(m_mutex);
    if (reg == kFrameCounter && m_frameCounterSource) {
        auto source = m_frameCounterSource;
        lock.unlock();
        return source() & 0xFF;
    }
    return m_regs[reg];
}

void SimFpgaRegisters::Set(uint8_t reg, uint16_t value) {
    std::lock_guard lock(m_mutex);
    m_regs[reg] = value;
}

uint32_t SimFpgaRegisters::FrameWidth() const {
    std::lock_guard lock(m_mutex);
    // Only the low byte of each register counts: low 0x00 and high 0x12 give a width of 0x1200 =
    // 4608.
    return (m_regs[kWidthLow] & 0xFF) | (m_regs[kWidthHigh] & 0xFF) << 8;
}

uint32_t SimFpgaRegisters::FrameHeight() const {
    std::lock_guard lock(m_mutex);
    return (m_regs[kHeightLow] & 0xFF) | (m_regs[kHeightHigh] & 0xFF) << 8;
}

uint32_t SimFpgaRegisters::BytesPerPixel() const {
    std::lock_guard lock(m_mutex);
    return (m_regs[kDataWidth] & 0xFF) == 2 ? 2 : 1;
}

uint32_t SimFpgaRegisters::StreamResetPulses() const {
    std::lock_guard lock(m_mutex);
    return m_resetPulses;
}

}  // namespace orvica::sim
