/*
 * Keeps the newest SimLogEntry records under m_mutex: Add drops the oldest once kCapacity (16384)
 * is reached and counts every add in m_total, Snapshot copies what is kept, and Clear empties it
 * without touching m_total.
 */
#include "sim/sim_bus_log.h"

namespace orvica::sim {

void SimBusLog::Add(SimLogEntry entry) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() == kCapacity)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
    ++m_total;
}

std::vector<SimLogEntry> SimBusLog::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

size_t SimBusLog::Size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

uint64_t SimBusLog::Total() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

void SimBusLog::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

}  // namespace orvica::sim
