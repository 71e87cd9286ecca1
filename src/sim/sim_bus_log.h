#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace orvica::sim {

// One request as the simulated controller saw it. For a vendor request the
// setup fields and the data that went over the wire (sent bytes of an out
// request, returned bytes of an in request); for the other I/O control codes
// the code and its input bytes; for pipe reads the pipe and the length asked.
struct SimLogEntry {
    uint32_t ioControlCode = 0;
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint8_t endpoint = 0;
    bool ok = false;
    uint32_t length = 0;
    std::vector<uint8_t> data;
    // The request as it reached the driver: the whole block of a control
    // request, the header (and up to 64 payload bytes) of a pipe transfer,
    // the header of a direct transfer.
    std::vector<uint8_t> raw;
};

// The controller's request log. It keeps the newest entries only, so a long
// stream does not grow it without bound; Total counts every entry ever added.
class SimBusLog {
public:
    static constexpr size_t kCapacity = 1u << 14;

    SimBusLog() = default;
    SimBusLog(const SimBusLog&) = delete;
    SimBusLog& operator=(const SimBusLog&) = delete;

    void Add(SimLogEntry entry);
    std::vector<SimLogEntry> Snapshot() const;
    size_t Size() const;
    uint64_t Total() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<SimLogEntry> m_entries;
    uint64_t m_total = 0;
};

}  // namespace orvica::sim
