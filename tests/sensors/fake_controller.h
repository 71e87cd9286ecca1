#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <memory>
#include <mutex>
#include <thread>
#include <span>
#include <vector>

#include "device/controller_base.h"
#include "sim/sim_sensor.h"

namespace orvica::test {

// One thing the driver did to the hardware, in order.
struct BusEvent {
    enum Kind { SensorWrite, SensorRead, BoardWrite, BoardRead, FpgaWrite, Pause };
    Kind kind;
    uint32_t address;  // register, or pause length for Pause
    uint32_t value;
    bool operator==(const BusEvent&) const = default;
};

inline BusEvent SW(uint32_t a, uint32_t v) { return {BusEvent::SensorWrite, a, v}; }
inline BusEvent BW(uint32_t r, uint32_t v) { return {BusEvent::BoardWrite, r, v}; }
inline BusEvent FW(uint32_t r, uint32_t v) { return {BusEvent::FpgaWrite, r, v}; }
inline BusEvent P(uint32_t ms) { return {BusEvent::Pause, ms, 0}; }

// A controller that hands sensor-bus traffic to a simulated sensor, keeps the
// board and FPGA banks as plain arrays and records every access. Pauses are
// recorded instead of slept.
class FakeController : public CControllerBase {
public:
    explicit FakeController(std::unique_ptr<sim::SimSensor> sensor) : m_sensor(std::move(sensor)) {}

    bool BusWrite(uint8_t address, const uint8_t* data, uint32_t count, uint32_t timeoutMs) override {
        const bool ok = LockedBusWrite(address, data, count, timeoutMs);
        // A real pointer write and its data read are two USB round trips;
        // other threads get their turn in between.
        if (ok && count == 2 && widenPointerGap) std::this_thread::yield();
        return ok;
    }
    bool LockedBusWrite(uint8_t address, const uint8_t* data, uint32_t count, uint32_t) {
        std::lock_guard lock(m_mutex);
        if (!m_sensor || address != m_sensor->BusAddress() || count > 64) return false;
        if (!m_sensor->Write(std::span<const uint8_t>(data, count))) return false;
        m_pointer = static_cast<uint16_t>(data[0] << 8 | data[1]);
        if (count == 4) log.push_back(SW(m_pointer, static_cast<uint32_t>(data[2] << 8 | data[3])));
        return true;
    }
    bool BusRead(uint8_t address, uint8_t* data, uint32_t count, uint32_t) override {
        std::lock_guard lock(m_mutex);
        if (!m_sensor || address != (m_sensor->BusAddress() | 1) || count > 64) return false;
        if (!m_sensor->Read(std::span<uint8_t>(data, count))) return false;
        log.push_back({BusEvent::SensorRead, m_pointer, 0});
        return true;
    }
    bool AuxWrite(uint8_t reg, uint8_t value) override {
        std::lock_guard lock(m_mutex);
        log.push_back(BW(reg, value));
        if (boardFails) return false;
        board[reg] = value;
        return true;
    }
    bool AuxRead(uint8_t reg, uint8_t& value) override {
        std::lock_guard lock(m_mutex);
        log.push_back({BusEvent::BoardRead, reg, 0});
        if (boardFails) return false;
        value = (reg == 10 && boardStaysBusy) ? 0x80 : board[reg];
        return true;
    }
    bool RegWrite(uint8_t reg, uint8_t value) override {
        std::lock_guard lock(m_mutex);
        log.push_back(FW(reg, value));
        fpga[reg] = value;
        return true;
    }
    bool RegRead(uint8_t reg, uint8_t& value) override {
        value = fpga[reg];
        return true;
    }
    void Settle(uint32_t ms) override {
        std::lock_guard lock(m_mutex);
        log.push_back(P(ms));
    }

    sim::SimSensor& Sensor() { return *m_sensor; }

    // Only the events of the given kinds, in order.
    std::vector<BusEvent> Only(std::initializer_list<BusEvent::Kind> kinds) const {
        std::vector<BusEvent> out;
        for (const auto& e : log) {
            for (auto k : kinds) {
                if (e.kind == k) {
                    out.push_back(e);
                    break;
                }
            }
        }
        return out;
    }
    std::vector<BusEvent> Writes() const {
        return Only({BusEvent::SensorWrite, BusEvent::BoardWrite, BusEvent::FpgaWrite});
    }

    std::vector<BusEvent> log;
    std::array<uint8_t, 256> board{};
    std::array<uint8_t, 256> fpga{};
    bool boardStaysBusy = false;
    bool boardFails = false;
    bool widenPointerGap = false;

private:
    // Each request is atomic, as on the real controller; pairs of requests
    // are not.
    std::mutex m_mutex;
    std::unique_ptr<sim::SimSensor> m_sensor;
    uint16_t m_pointer = 0;
};

inline std::unique_ptr<FakeController> MakeCamera(sim::SimSensorOptions options = {}) {
    return std::make_unique<FakeController>(sim::SimSensor::Create(0x3020, options));
}

// Readable failure messages for the golden logs.
inline void PrintTo(const test::BusEvent& e, std::ostream* os) {
    static const char* names[] = {"sensor<-", "sensor?", "board<-", "board?", "fpga<-", "pause"};
    *os << names[e.kind] << " 0x" << std::hex << e.address << " = 0x" << e.value << std::dec;
}
}  // namespace orvica::test
