/*
 * Emulates the bus EEPROM as a byte array behind one wrapping pointer. Write sets the pointer, and
 * both Write and Read advance it. Get and Set reach cells directly without moving it, and all four
 * hold the mutex.
 */
#include "sim/sim_eeprom.h"

namespace orvica::sim {

// Erased EEPROM cells read 0xFF.
SimEeprom::SimEeprom(uint32_t size) : m_bytes(size ? size : kDefaultSize, 0xFF) {}

bool SimEeprom::Write(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes.size() < 2)
        return false;
    // Addresses wrap modulo the size: with 8192 bytes, [0x20, 0x05] points at 0x2005 % 8192 = 5. A
    // write shorter than two bytes is refused and leaves the pointer alone.
    m_pointer = static_cast<uint32_t>(bytes[0] << 8 | bytes[1]) % m_bytes.size();
    for (size_t i = 2; i < bytes.size(); ++i) {
        m_bytes[m_pointer] = bytes[i];
        m_pointer = (m_pointer + 1) % m_bytes.size();
    }
    return true;
}

bool SimEeprom::Read(std::span<uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    for (auto& byte : bytes) {
        byte = m_bytes[m_pointer];
        m_pointer = (m_pointer + 1) % m_bytes.size();
    }
    return true;
}

uint8_t SimEeprom::Get(uint32_t address) const {
    std::lock_guard lock(m_mutex);
    return m_bytes[address % m_bytes.size()];
}

void SimEeprom::Set(uint32_t address, uint8_t value) {
    std::lock_guard lock(m_mutex);
    m_bytes[address % m_bytes.size()] = value;
}

}  // namespace orvica::sim
