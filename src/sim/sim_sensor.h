#pragma once

#include <cstdint>
#include <memory>

#include "sim/sim_bus_device.h"

namespace orvica::sim {

// What the sensor's registers say the FPGA will stream: the window in sensor
// pixels, the sub-sampling, the timing and the exposure and gain. The frame
// generator renders its scene from this.
struct SimSensorReadout {
    bool streaming = false;
    int32_t xStart = 0, yStart = 0;        // first sensor pixel read
    int32_t outputWidth = 0;               // pixels per streamed row
    int32_t outputHeight = 0;              // streamed rows
    int32_t subsample = 1;                 // 1, 2, 4 or 8 sensor pixels per output pixel
    int32_t frameLengthLines = 0;
    int32_t lineLengthPixelClocks = 0;
    int32_t pixelClockKHz = 0;
    int32_t exposureLines = 0;
    int32_t gainPercent = 100;             // analog gain, 100 = 1.0
    bool mirrorH = false, mirrorV = false;
};

// Which line time the sensor's timing follows. The host converts exposure
// with one model and waits for restarts with the other; the hardware's
// choice is open, so the simulator lets the test pick.
enum class SimLineTime {
    // line = host line length (3x / 2x / 2x register 0x0342 for full, 1/2,
    // 1/4 sub-sampling) at 96 MHz: exposures match what the host computes
    ExposureModel,
    // line = register 0x0342 x 3 at 48 MHz, as the PLL set-up suggests
    PllModel,
};

struct SimSensorOptions {
    uint16_t chipVersion = 0;  // 0: the model's own value
    bool silent = false;       // never acknowledge (probe failure)
    SimLineTime lineTime = SimLineTime::ExposureModel;
    // Whether a soft reset reloads the power-on register values; otherwise
    // registers keep what the previous session left.
    bool softResetRestoresDefaults = true;
};

// A simulated image sensor on the two-wire bus.
class SimSensor : public SimBusDevice {
public:
    // The sensor model of a product id, or null when the line has none.
    static std::unique_ptr<SimSensor> Create(uint16_t productId, const SimSensorOptions& options);

    virtual uint8_t BusAddress() const = 0;  // 8-bit write address
    virtual SimSensorReadout Readout() const = 0;
    virtual uint16_t PeekRegister(uint16_t address) const = 0;  // for tests
};

}  // namespace orvica::sim
