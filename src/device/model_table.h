#pragma once

#include <cstdint>

namespace orvica {

// What the device object does differently per camera model. Each concern has
// its own small table in model_table.cpp, one row per model that departs
// from the common path; ModelTraitsOf assembles them once per model so the
// device code asks one question in one place instead of comparing product
// ids all over.

// The model whose camera streams whole frames on pipe 0x83, takes no FPGA
// bus register access and sets its data width through control byte 0x3C.
inline constexpr int32_t kDirectStreamModel = 0x3042;

// Where the streamed frame's width and height go.
enum class GeometryRegisters : uint8_t {
    None,      // the camera takes no geometry registers
    Standard,  // width 68/69, height 64/65, low byte first
    HeadBank,  // width 156/157, height 154/155, low byte first
};

// What the FPGA needs right after it received the geometry.
enum class GeometryFollowUp : uint8_t {
    None,
    SettlePause,        // the sensor path needs 200 ms to take the new geometry
    Height64Pulse,      // register 64 rewritten, 1 ms (and a stream-reset pulse)
    FirmwareOffsets,    // offsets chosen from firmware register 17
    FixedOffsets,       // constant offsets into 72/73 and 76/77
    SubsampleOffsets,   // horizontal offset depends on sub-sampling
    WindowOffsets,      // offsets computed from the sensor's window
};

struct GeometryStep {
    GeometryFollowUp followUp = GeometryFollowUp::None;
    uint8_t register64Value = 0;     // Height64Pulse
    bool pulseAfter = false;         // stream-reset pulse at the end
    uint16_t offset72 = 0;           // FixedOffsets / SubsampleOffsets (full)
    uint16_t offset72Subsampled = 0; // SubsampleOffsets (sub-sampling)
    uint16_t offset76 = 0;           // FixedOffsets
    bool clearRegister104 = false;   // FixedOffsets
};

// How the sample width reaches the camera.
enum class DataWidthPath : uint8_t {
    Register60,        // bus register 60: 2 for two bytes, 1 for one byte
    Register60Always2, // serial head: always two bytes on the wire
    ControlByte,       // request 0x3C with 1 / 0
    Register61Mode,    // bus register 61 takes the mode 0..2, then register 60
    Register163,       // bus register 163: 2 / 1, then register 60 on failure
};

enum class TriggerPath : uint8_t {
    Sensor,          // sensor step; frame counter read for mode 1
    CounterCapture,  // register 36, header-only run, then triggered mode
    Register48,      // sensor trigger 1, register 48 gate
    Register36Mask,  // register 36 = mode AND 0x83
    TriggeredStart,  // triggered acquisition, then sensor trigger
};

enum class SpecialModePath : uint8_t {
    None,
    Register144,   // 15 on, 8 off
    ReadoutMode,   // sensor readout mode remembered in the user byte
    Register209,   // bit 0; present when the sensor status word's bit 15 is set
};

enum class OpenStep : uint8_t {
    None,
    DirectStreamMode,  // sensor mode word 0x10000
    Register56Enable,  // 56 <- 0, 62 <- 3, 56 <- 1
    SerialLink,        // probe, else open the serial link
    ReadyPoll,         // poll request 0xC3 when the head asks for it
};

struct ModelTraits {
    int32_t model = -1;
    bool directStream = false;
    int bufferFactor = 1;                 // buffers and frame bytes
    GeometryRegisters geometry = GeometryRegisters::Standard;
    GeometryStep geometryStep{};
    DataWidthPath dataWidth = DataWidthPath::Register60;
    bool wideOutputSensor = false;
    TriggerPath trigger = TriggerPath::Sensor;
    SpecialModePath specialMode = SpecialModePath::None;
    OpenStep openStep = OpenStep::None;
    bool recoveryResetsPipe = false;      // loop recovery: pipe reset and pulse
    bool noRetryWhenTriggered = false;
    bool powerDownAtRelease = false;
    bool stopPulse = true;                // stream-reset pulse at stream stop
    uint32_t stopExtraPauseMs = 0;
    bool deferredExposure = false;        // exposure applied by the worker
    bool textChannel = false;
    bool fixLastLine = false;             // last line repeated in low readout modes
};

// Traits of a model; unknown models (and -1) get the common path.
const ModelTraits& ModelTraitsOf(int32_t model);

}  // namespace orvica
