/*
 * Turns sensor register state and FPGA geometry registers into timed frame reads for the host's
 * stream pipe. FrameRequest arms the stream; the next Serve on the stream pipe calls PrepareFrame,
 * which reads the sensor's Readout, sets up the scene and fixes when the header and the data
 * become ready. Serve then hands out the header once and the data in chunks until the frame ends,
 * which disarms the stream. NextChange tells the caller when a pending read may progress. The
 * atomic timing fields let CurrentCounter follow the sensor clock without another Serve.
 */
#include "sim/sim_stream.h"

#include <algorithm>
#include <cstring>

#include "sim/sim_fpga_registers.h"
#include "sim/sim_sensor.h"

namespace orvica::sim {

namespace {

// Where a model's FPGA takes the streamed geometry and the sample width
// from. One row per model that differs from the common layout.
struct GeometryRow {
    uint16_t productId;
    bool direct;           // whole frames on 0x83, geometry from the sensor
    uint8_t widthLow;      // low byte register, high byte in the next one
    uint8_t heightLow;
    uint8_t widthRegister; // bytes per pixel source
    uint8_t twoByteValue;  // value of that register that selects two bytes
};

// Common layout: width from FPGA registers 68 and 69, height from 64 and 65, and two bytes per
// pixel once register 60 reads 2 or more.
constexpr GeometryRow kCommonGeometry = {0, false, 68, 64, 60, 2};
constexpr GeometryRow kGeometry[] = {
    {0x3042, true, 0, 0, 0, 0},
    {0x31E0, false, 156, 154, 163, 2},
    {0x32D0, false, 156, 154, 163, 2},
    {0x3130, false, 68, 64, 61, 1},
};

// Linear search; any product id not listed, including 0, gets the common layout.
const GeometryRow& GeometryOf(uint16_t productId) {
    for (const auto& row : kGeometry)
        if (row.productId == productId)
            return row;
    return kCommonGeometry;
}

// Exposure that, at gain 100 percent, gives brightness 65536 (1.0).
constexpr uint64_t kReferenceExposureUs = 175400;

// Model 0x3042 streams its default window when no sensor model is present.
constexpr uint32_t kDirectDefaultWidth = 3840;
constexpr uint32_t kDirectDefaultHeight = 2752;

int64_t ToNs(SimStream::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

SimStream::SimStream(uint16_t productId, SimFpgaRegisters& fpga, SimSensor* sensor)
    : m_productId(productId), m_fpga(fpga), m_sensor(sensor), m_direct(GeometryOf(productId).direct) {}

void SimStream::SetOptions(const SimStreamOptions& options) {
    m_options = options;
    m_scene.SetOptions(options.scene);
    m_haveOrigin = false;
}

uint8_t SimStream::StreamPipe() const { return m_direct ? 0x83 : 0x81; }

// Example with the sensor's power-on values in the exposure model: 3431 lines x 4920 pixel clocks
// x 1000 / 96000 kHz = 175838 µs. Without a sensor, or with zero timing, it falls back to
// defaultPeriodUs, never below 1.
int64_t SimStream::PeriodUs() const {
    if (m_sensor) {
        SimSensorReadout r = m_sensor->Readout();
        // An exposure longer than the frame stretches it.
        int64_t lines = std::max<int64_t>(r.frameLengthLines, int64_t(r.exposureLines) + 1);
        if (r.pixelClockKHz > 0 && r.lineLengthPixelClocks > 0) {
            int64_t us = lines * r.lineLengthPixelClocks * 1000 / r.pixelClockKHz;
            if (us > 0)
                return us;
        }
    }
    return std::max<uint32_t>(m_options.defaultPeriodUs, 1);
}

// When paced, this is the counter of the newest frame whose start time has passed, which is the
// same formula PrepareFrame uses (base + index + 1); before the origin it stays at the base.
uint32_t SimStream::CurrentCounter() const {
    if (!m_pacedCounter.load(std::memory_order_acquire))
        return m_lastCounter.load(std::memory_order_acquire);
    int64_t now = ToNs(Clock::now());
    int64_t origin = m_originNs.load(std::memory_order_acquire);
    int64_t period = m_periodNs.load(std::memory_order_acquire);
    uint32_t base = m_counterBase.load(std::memory_order_acquire);
    if (period <= 0 || now < origin)
        return base;
    return base + static_cast<uint32_t>((now - origin) / period) + 1;
}

// A request that comes before the header went out keeps the pending frame and its timing.
void SimStream::FrameRequest(Clock::time_point) {
    // A request while a frame is half sent starts over with a clean frame.
    if (m_frame.active && m_frame.headerSent)
        m_frame.active = false;
    m_armed = true;
}

void SimStream::DropPartialFrame() {
    m_frame.active = false;
    m_armed = false;
}

// On false the stream stays armed, so NextChange keeps polling until the sensor streams and the
// geometry is non-zero.
bool SimStream::PrepareFrame(Clock::time_point now) {
    SimSensorReadout readout;
    if (m_sensor) {
        readout = m_sensor->Readout();
        if (!readout.streaming)
            return false;
    }
    SimFrameSetup setup;
    const GeometryRow& geometry = GeometryOf(m_productId);
    if (geometry.direct) {
        setup.width = readout.outputWidth > 0 ? uint32_t(readout.outputWidth) : kDirectDefaultWidth;
        setup.height = readout.outputHeight > 0 ? uint32_t(readout.outputHeight) : kDirectDefaultHeight;
        setup.bytesPerPixel = m_controlByte == 1 ? 2 : 1;
    } else {
        // Example: low byte 0x00 and high byte 0x12 give a width of 4608.
        setup.width = (m_fpga.Get(geometry.widthLow) & 0xFF) | (m_fpga.Get(geometry.widthLow + 1) & 0xFF) << 8;
        setup.height = (m_fpga.Get(geometry.heightLow) & 0xFF) | (m_fpga.Get(geometry.heightLow + 1) & 0xFF) << 8;
        setup.bytesPerPixel = (m_fpga.Get(geometry.widthRegister) & 0xFF) >= geometry.twoByteValue ? 2 : 1;
    }
    if (setup.width == 0 || setup.height == 0)
        return false;
    setup.xStart = readout.xStart;
    setup.yStart = readout.yStart;
    setup.subsample = std::max(1, readout.subsample);
    if (m_sensor && readout.pixelClockKHz > 0) {
        // Light grows with exposure time and gain: the camera's default
        // exposure (175.4 ms) at gain 1.0 shows the chart at its own values,
        // so a freshly opened camera neither clips the white patch nor
        // drowns the dark ones.
        uint64_t exposureUs = uint64_t(std::max(0, readout.exposureLines)) *
                              uint64_t(std::max(0, readout.lineLengthPixelClocks)) * 1000 /
                              uint64_t(readout.pixelClockKHz);
        // Example at power-on: 16 lines x 4920 x 1000 / 96000 = 820 µs; gain 0x1140 is 100
        // percent, so brightness = 820 x 100 x 65536 / 17540000 = 306. The cap at 1 << 24 is 256
        // times the reference.
        uint64_t brightness = exposureUs * uint64_t(std::max(0, readout.gainPercent)) * 65536 / (kReferenceExposureUs * 100);
        setup.brightness = static_cast<uint32_t>(std::min<uint64_t>(brightness, 1ull << 24));
    }

    uint32_t counter;
    Frame frame;
    if (m_options.paced) {
        int64_t period = PeriodUs();
        // On the first paced frame or a period change, the counter base takes the last counter so
        // numbering continues; frame indexes restart at 0 from this new origin.
        if (!m_haveOrigin || period != m_periodUs) {
            // The sensor (re)starts its frame clock now; counters continue.
            m_counterBase.store(m_lastCounter.load());
            m_origin = now;
            m_periodUs = period;
            m_haveOrigin = true;
            m_haveLast = false;
            m_originNs.store(ToNs(now), std::memory_order_release);
            m_periodNs.store(period * 1000, std::memory_order_release);
            m_pacedCounter.store(true, std::memory_order_release);
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - m_origin).count();
        // Example: period 30000 µs and 65000 µs since the origin give index 2, with the header
        // ready at origin + 60000 and the data at origin + 90000. An index not past the last sent
        // frame is moved one on, so each frame is a new one, even if that means waiting.
        uint64_t index = elapsed > 0 ? uint64_t(elapsed / m_periodUs) : 0;
        if (m_haveLast && index <= m_lastIndex)
            index = m_lastIndex + 1;
        frame.index = index;
        frame.headerReady = m_origin + std::chrono::microseconds(int64_t(index) * m_periodUs);
        frame.dataReady = frame.headerReady + std::chrono::microseconds(m_periodUs);
        counter = m_counterBase.load() + static_cast<uint32_t>(index) + 1;
    } else {
        m_pacedCounter.store(false, std::memory_order_release);
        frame.index = m_haveLast ? m_lastIndex + 1 : 0;
        frame.headerReady = frame.dataReady = now;
        counter = m_lastCounter.load() + 1;
    }
    setup.counter = counter;
    m_lastCounter.store(counter, std::memory_order_release);
    m_scene.Begin(setup);

    frame.active = true;
    // With headerSent already true, Serve goes straight to the data phase.
    frame.headerSent = m_direct;  // the direct pipe carries no header
    frame.size = m_scene.FrameBytes();
    uint32_t size32 = static_cast<uint32_t>(std::min<uint64_t>(frame.size, 0xFFFFFFFFu));
    // Size at bytes 16..19 (clipped to 32 bits) and counter at 32..35, both in host byte order.
    std::memcpy(frame.header + 16, &size32, 4);
    std::memcpy(frame.header + 32, &counter, 4);
    // Truncation and unplug apply to this frame only; clearing them below leaves later frames
    // whole.
    frame.limit = m_truncateNext ? std::min<uint64_t>(m_truncateNext, frame.size) : frame.size;
    frame.unplugAt = m_unplugNext;
    m_truncateNext = 0;
    m_unplugNext = 0;
    m_frame = frame;
    return true;
}

SimStream::ServeResult SimStream::Serve(uint8_t pipe, uint8_t* buffer, uint32_t length,
                                        Clock::time_point now) {
    ServeResult result;
    // An empty result means the read stays pending.
    if (pipe != StreamPipe())
        return result;  // nothing ever comes on the other pipe
    if (!m_frame.active) {
        if (!m_armed || !PrepareFrame(now))
            return result;
    }
    Frame& frame = m_frame;
    if (!frame.headerSent) {
        if (now < frame.headerReady)
            return result;
        if (m_failHeaders > 0) {
            --m_failHeaders;
            result.done = result.failed = true;
            return result;
        }
        // A buffer shorter than 64 bytes gets a clipped header, yet the header still counts as
        // sent.
        uint32_t n = std::min<uint32_t>(length, 64);
        std::memcpy(buffer, frame.header, n);
        frame.headerSent = true;
        result.done = true;
        result.bytes = n;
        return result;
    }
    if (now < frame.dataReady)
        return result;
    if (m_failData > 0) {
        --m_failData;
        result.done = result.failed = true;
        return result;
    }
    // The check is on the end of this read, so the read that would reach unplugAt sends nothing
    // and unplugs at once.
    if (frame.unplugAt && frame.offset + length >= frame.unplugAt) {
        result.unplug = true;
        return result;
    }
    uint64_t remaining = frame.limit > frame.offset ? frame.limit - frame.offset : 0;
    // A truncated frame stays active with nothing left, so only FrameRequest or DropPartialFrame
    // moves the stream on.
    if (remaining == 0)
        return result;  // a truncated frame sends nothing more
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, remaining));
    m_scene.Render(frame.offset, n, buffer);
    frame.offset += n;
    // Recording the index makes the next paced frame come strictly after this one.
    if (frame.offset >= frame.size) {
        frame.active = false;
        m_armed = false;
        m_lastIndex = frame.index;
        m_haveLast = true;
        ++m_framesSent;
    }
    result.done = true;
    result.bytes = n;
    return result;
}

std::optional<SimStream::Clock::time_point> SimStream::NextChange(uint8_t pipe) const {
    if (pipe != StreamPipe())
        return std::nullopt;
    if (!m_frame.active) {
        if (!m_armed)
            return std::nullopt;
        // Armed but the sensor is not streaming yet: look again shortly.
        return Clock::now() + std::chrono::milliseconds(5);
    }
    if (!m_frame.headerSent)
        return m_frame.headerReady;
    // May return a time already past, which means the read can be served at once.
    if (m_frame.offset < m_frame.limit)
        return m_frame.dataReady;
    return std::nullopt;
}

}  // namespace orvica::sim
