/*
 * Models the board's register bank for a simulated camera. A one-byte write only moves the
 * register pointer, a two-byte write also stores a value, and a one-byte read returns the pointed
 * register. Writing the config register begins a configuration; its reads show busy until the
 * first re-arm and then for the configured number of further reads.
 */
#include "sim/sim_board_registers.h"

namespace orvica::sim {

SimBoardRegisters::SimBoardRegisters(uint32_t busyReads) : m_busyReads(busyReads) {}

bool SimBoardRegisters::Write(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    // Writes of zero or more than two bytes are refused and leave the pointer unmoved.
    if (bytes.empty() || bytes.size() > 2)
        return false;
    m_pointer = bytes[0];
    if (bytes.size() == 1)
        return true;
    uint8_t value = bytes[1];
    if (m_pointer == kConfig) {
        m_configuring = true;
        m_rearmed = false;
        // The busy bit is stripped from the stored value, so busy shows only through the read
        // path.
        m_regs[kConfig] = value & ~kBusyBit;
        return true;
    }
    // Every re-arm with value 3 is counted, but only the first after a config write starts the
    // busy countdown.
    if (m_pointer == kRearm && value == 3) {
        ++m_rearms;
        if (m_configuring && !m_rearmed) {
            m_rearmed = true;
            m_busyReadsLeft = m_busyReads;
        }
    }
    m_regs[m_pointer] = value;
    return true;
}

bool SimBoardRegisters::Read(std::span<uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes.size() != 1)
        return false;
    uint8_t value = m_regs[m_pointer];
    if (m_pointer == kConfig && m_configuring) {
        // Busy until the re-arm, then for the configured number of reads.
        if (!m_rearmed || m_busyReadsLeft > 0) {
            value |= kBusyBit;
            if (m_rearmed)
                --m_busyReadsLeft;
        } else {
            m_configuring = false;
        }
    }
    bytes[0] = value;
    return true;
}

uint8_t SimBoardRegisters::Get(uint8_t reg) const {
    std::lock_guard lock(m_mutex);
    return m_regs[reg];
}

void SimBoardRegisters::Set(uint8_t reg, uint8_t value) {
    std::lock_guard lock(m_mutex);
    m_regs[reg] = value;
}

bool SimBoardRegisters::Busy() const {
    std::lock_guard lock(m_mutex);
    return m_configuring;
}

uint32_t SimBoardRegisters::RearmCount() const {
    std::lock_guard lock(m_mutex);
    return m_rearms;
}

}  // namespace orvica::sim
