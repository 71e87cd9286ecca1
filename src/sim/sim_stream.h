#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "sim/sim_scene.h"

namespace orvica::sim {

class SimFpgaRegisters;
class SimSensor;

struct SimStreamOptions {
    // Paced: frames come at the sensor's frame period. Unpaced: at once, for
    // measuring the simulator alone.
    bool paced = true;
    uint32_t defaultPeriodUs = 30000;  // models without a modelled sensor
    SimSceneOptions scene;
};

// The FPGA's frame stream. After a frame request the FPGA sends the next
// frame the sensor starts: on pipe 0x81 a 64-byte header (data size at byte
// 16, frame counter at 32..35) and then the data, read in chunks; on model
// 0x3042's pipe 0x83 the whole frame without header. The sensor free-runs at
// its frame period; the header of a frame is ready when its read-out starts
// and its data once the read-out is over, so a host that asks again right
// after a frame gets the next one without missing a period.
//
// Not thread-safe: the camera serialises every call under its own lock.
class SimStream {
public:
    using Clock = std::chrono::steady_clock;

    SimStream(uint16_t productId, SimFpgaRegisters& fpga, SimSensor* sensor);
    SimStream(const SimStream&) = delete;
    SimStream& operator=(const SimStream&) = delete;

    void SetOptions(const SimStreamOptions& options);
    const SimStreamOptions& Options() const { return m_options; }
    bool DirectPipeModel() const { return m_direct; }
    uint8_t StreamPipe() const;

    // Host events.
    void FrameRequest(Clock::time_point now);
    // Restart or stream-reset pulse: a partial frame is dropped and the next
    // frame request starts clean.
    void DropPartialFrame();
    void SetControlByte(uint8_t value) { m_controlByte = value; }

    // Faults: the next reads in the header or data phase fail; the next
    // frame's data ends after truncateAt bytes; the camera goes away when the
    // next frame's data reaches unplugAt bytes.
    void FailHeaderReads(uint32_t count) { m_failHeaders = count; }
    void FailDataReads(uint32_t count) { m_failData = count; }
    void TruncateNextFrame(uint32_t bytes) { m_truncateNext = bytes; }
    void UnplugDuringNextFrame(uint32_t bytes) { m_unplugNext = bytes; }

    struct ServeResult {
        bool done = false;     // the read completes now
        uint32_t bytes = 0;
        bool failed = false;   // completes with an error
        bool unplug = false;   // the camera must go away now
    };
    // Tries to serve one read of a pipe at the given time.
    ServeResult Serve(uint8_t pipe, uint8_t* buffer, uint32_t length, Clock::time_point now);
    // When a read that Serve left pending may progress; none when only a host
    // event can help.
    std::optional<Clock::time_point> NextChange(uint8_t pipe) const;

    // The frame counter of the newest frame the sensor started (Reg 8).
    uint32_t CurrentCounter() const;
    uint32_t FramesSent() const { return m_framesSent; }
    SimScene& Scene() { return m_scene; }

private:
    struct Frame {
        bool active = false;
        bool headerSent = false;
        uint8_t header[64] = {};
        uint64_t size = 0;
        uint64_t offset = 0;
        uint64_t limit = 0;     // truncation
        uint64_t unplugAt = 0;  // 0 = never
        uint64_t index = 0;
        Clock::time_point headerReady, dataReady;
    };

    bool PrepareFrame(Clock::time_point now);
    int64_t PeriodUs() const;

    SimStreamOptions m_options;
    const uint16_t m_productId;
    SimFpgaRegisters& m_fpga;
    SimSensor* m_sensor;
    const bool m_direct;
    uint8_t m_controlByte = 0;

    bool m_armed = false;
    Frame m_frame;
    SimScene m_scene;
    uint32_t m_failHeaders = 0, m_failData = 0;
    uint32_t m_truncateNext = 0, m_unplugNext = 0;
    uint32_t m_framesSent = 0;

    // Sensor timing: frame k starts at origin + k * period; counters continue
    // across period changes from counterBase.
    bool m_haveOrigin = false;
    Clock::time_point m_origin;
    int64_t m_periodUs = 0;
    uint64_t m_lastIndex = 0;
    bool m_haveLast = false;
    std::atomic<int64_t> m_originNs{0};
    std::atomic<int64_t> m_periodNs{0};
    std::atomic<uint32_t> m_counterBase{0};
    std::atomic<uint32_t> m_lastCounter{0};
    std::atomic<bool> m_pacedCounter{false};
};

}  // namespace orvica::sim
