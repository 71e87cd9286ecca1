#include "sensors/sensor_mt9f002.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "device/controller_base.h"
#include "platform/log.h"
#include "sensors/exposure_lines.h"
#include "sensors/mt9f002_registers.h"

namespace orvica {

namespace {

constexpr uint32_t kBusTimeoutMs = 3000;

namespace reg = mt9f002::reg;

namespace board {
constexpr uint8_t kConfigCount = 48;  // registers 0..47 read once at start-up
constexpr uint8_t kPower = 9;
constexpr uint8_t kStatus = 10;  // bit 7: busy configuring
constexpr uint8_t kWidthHigh = 11;
constexpr uint8_t kWidthLow = 12;
constexpr uint8_t kHeightHigh = 13;
constexpr uint8_t kHeightLow = 14;
constexpr uint8_t kOutputFormat = 15;
constexpr uint8_t kWindowDone = 16;
constexpr uint8_t kRearm = 40;
constexpr uint8_t kBusy = 0x80;
}  // namespace board

constexpr uint8_t kFpgaSensorReady = 0x90;

constexpr uint16_t kResetSoft = 0x0001;
constexpr uint16_t kResetInit = 0x8040;
constexpr uint16_t kResetStreaming = 0x0044;
constexpr uint16_t kResetRestart = 0x0002;

// Columns before the first active pixel; the sensor's x addresses start there.
constexpr int32_t kColumnOffset = 24;
// The sensor and the board never take fewer than this many columns per row.
constexpr int32_t kMinOutputColumns = 1024;
// Vertical blanking in lines added to the output height for the frame length.
constexpr int32_t kVerticalBlanking = 146;
constexpr int32_t kMinWidth = 320;
constexpr int32_t kMinHeight = 8;

// One row per sub-sampling mode: how the read-mode register is rewritten
// (bits 15..12 and 9 survive), the line timing, and the alignment the skip
// logic needs.
struct SubsampleMode {
    uint16_t readModeClear;
    uint16_t readModeSet;
    uint16_t lineLengthRegister;
    int32_t lineLength;  // pixel clocks per line as the exposure conversion counts them
    int32_t skip;
    int32_t positionAlign;  // x, y and height
    int32_t widthAlign;
};

constexpr SubsampleMode kModes[] = {
    {0x0DBE, 0x0041, 1640, 4920, 1, 2, 16},
    {0x0D3C, 0x00C3, 1312, 2624, 2, 4, 32},
    {0x0C38, 0x01C7, 1036, 2072, 4, 8, 64},
};
constexpr int32_t kModeCount = static_cast<int32_t>(std::size(kModes));

struct RegisterWrite {
    uint16_t address;
    uint16_t value;
    uint32_t pauseMs;
};

// PLL: pre-divider 6, multiplier 72, vt system 1, vt pixel 6, op system 1,
// op pixel 12; one settling pause after the whole group.
constexpr RegisterWrite kClockSetup[] = {
    {reg::kPrePllDivider, 6, 0},         {reg::kPllMultiplier, 0x48, 0},
    {reg::kVtSystemClockDivider, 1, 0},  {reg::kVtPixelClockDivider, 6, 0},
    {reg::kOpSystemClockDivider, 1, 0},  {reg::kOpPixelClockDivider, 12, 10},
};

// Analog tuning the sensor needs before its first frame; each value settles
// on its own.
constexpr RegisterWrite kTuning[] = {
    {0x3064, 0x0845, 10}, {0x30C0, 0x0020, 10}, {0x3174, 0x8000, 10},
    {0x3ED8, 0x65A5, 10}, {0x3EDA, 0x2525, 10}, {0x3EFA, 0x7444, 10},
};

// The manufacturer's own copies of the full-frame geometry.
constexpr RegisterWrite kFrameCopies[] = {
    {reg::kReset, kResetInit, 0},          {reg::kXStartCopy, 0x0020, 10},
    {reg::kXEndCopy, 0x121F, 10},          {reg::kYStartCopy, 0x0020, 10},
    {reg::kYEndCopy, 0x0CF7, 10},          {reg::kFrameLengthCopy, 0x0D6A, 10},
};

constexpr uint8_t Hi(int32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
constexpr uint8_t Lo(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

constexpr uint16_t EncodeGain(int32_t gain) {
    // Only the analog fine gain (7 bits) follows the request; the coarse and
    // digital stages stay at 1x.
    return static_cast<uint16_t>((gain & 0x7F) | 0x1100);
}

// Record defaults of this sensor and of its older sibling: the full 4608 x
// 3288 array at 12 bits and 96 MHz; gains and exposure supported; black
// level, gain step, exposure in seconds and hardware mirroring not.
constexpr SensorBlock kGainBlock{.min = 0, .max = 127, .current = 64, .def = 64, .supported = 1};
constexpr SensorState kRecordDefaults{
    .maxWidth = 4608,
    .maxHeight = 3288,
    .defaultX = 0,
    .defaultY = 0,
    .defaultWidth = 4608,
    .defaultHeight = 3288,
    .reserved7 = 1,
    .reserved8 = 1,
    .x = 0,
    .y = 0,
    .width = 4608,
    .height = 3288,
    .lineLength = 4920,
    .frameLength = 3431,
    .subsample = 0,
    .defaultSubsample = 0,
    .flag17 = 1,
    .globalGain = kGainBlock,
    .exposureLines = {.min = 1, .max = 32767, .current = 3288, .def = 3288, .supported = 1},
    .redGain = kGainBlock,
    .green1Gain = kGainBlock,
    .green2Gain = kGainBlock,
    .blueGain = kGainBlock,
    .exposureTime = {.min = 1, .max = 20000, .current = 1754, .def = 1754, .supported = 1},
    .blackLevel = {},
    .gainStep = {},
    .exposureSeconds = {},
    .unused72 = {},
    .mirrorV = {},
    .mirrorH = {},
    .bitDepth = 12,
    .pixelClock = 96000,
    .readoutOrder = 0,
    .unused86 = 0,
};

}  // namespace

CSensorMT9F002::CSensorMT9F002(CControllerBase* controller, uint8_t busAddress)
    : CSensorBase(controller, busAddress) {
    m_state = kRecordDefaults;
}

// ---- bus access -----------------------------------------------------------------

bool CSensorMT9F002::SensorWrite(uint16_t address, uint16_t value) {
    if (m_controller == nullptr) return false;
    platform::CriticalSectionLock lock(m_busLock);
    const uint8_t bytes[4] = {Hi(address), Lo(address), Hi(value), Lo(value)};
    return m_controller->BusWrite(m_busAddress, bytes, sizeof(bytes), kBusTimeoutMs);
}

bool CSensorMT9F002::SensorRead(uint16_t address, uint16_t& value) {
    if (m_controller == nullptr) return false;
    platform::CriticalSectionLock lock(m_busLock);
    const uint8_t pointer[2] = {Hi(address), Lo(address)};
    if (!m_controller->BusWrite(m_busAddress, pointer, sizeof(pointer), kBusTimeoutMs))
        return false;
    uint8_t reply[2] = {};
    if (!m_controller->BusRead(static_cast<uint8_t>(m_busAddress | 1), reply, sizeof(reply),
                               kBusTimeoutMs))
        return false;
    value = static_cast<uint16_t>(reply[0] << 8 | reply[1]);
    return true;
}

bool CSensorMT9F002::SensorWriteIfChanged(uint16_t address, uint16_t value) {
    uint16_t current = 0;
    if (SensorRead(address, current) && current == value) return true;
    return SensorWrite(address, value);
}

bool CSensorMT9F002::BoardWrite(uint8_t reg, uint8_t value) {
    if (m_controller == nullptr) return false;
    platform::CriticalSectionLock lock(m_busLock);
    return m_controller->AuxWrite(reg, value);
}

bool CSensorMT9F002::BoardRead(uint8_t reg, uint8_t& value) {
    if (m_controller == nullptr) return false;
    platform::CriticalSectionLock lock(m_busLock);
    return m_controller->AuxRead(reg, value);
}

bool CSensorMT9F002::BoardWriteIfChanged(uint8_t reg, uint8_t value) {
    if (m_controller == nullptr) return false;
    uint8_t current = 0;
    if (BoardRead(reg, current) && current == value) return true;
    return BoardWrite(reg, value);
}

int32_t CSensorMT9F002::WriteRegister(uint32_t address, uint32_t value) {
    return SensorWrite(static_cast<uint16_t>(address), static_cast<uint16_t>(value)) ? 1 : 0;
}

int32_t CSensorMT9F002::ReadRegister(uint32_t address, uint32_t* value) {
    if (m_controller == nullptr || value == nullptr) return 0;
    if (address & 0x8000) {
        uint8_t byte = 0;
        if (!BoardRead(static_cast<uint8_t>(address), byte)) return 0;
        *value = byte;
        return 1;
    }
    uint16_t word = 0;
    if (!SensorRead(static_cast<uint16_t>(address), word)) return 0;
    *value = word;
    return 1;
}

int32_t CSensorMT9F002::Probe() {
    uint32_t version = 0;
    return ReadRegister(reg::kChipVersion, &version) && version != 0 ? 1 : 0;
}

// ---- initialisation -----------------------------------------------------------

bool CSensorMT9F002::WaitBoardReady() {
    // The board clears its busy flag once it has taken the sensor's output
    // format; three passes of ten reads cover its worst case.
    for (int pass = 0; pass < 3; ++pass) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            uint8_t status = 0;
            if (BoardRead(board::kStatus, status) && (status & board::kBusy) == 0)
                return true;
            Settle(4);
        }
    }
    return false;
}

void CSensorMT9F002::ProgramClocks() {
    for (const auto& w : kClockSetup) {
        SensorWrite(w.address, w.value);
        if (w.pauseMs) Settle(w.pauseMs);
    }
}

void CSensorMT9F002::ConfigureBoard() {
    // The board's geometry starts at the full frame; the window programming
    // that follows initialisation rewrites it from the real window.
    BoardWrite(board::kWidthHigh, 0x12);
    BoardWrite(board::kWidthLow, 0x00);
    BoardWrite(board::kHeightHigh, 0x0C);
    BoardWrite(board::kHeightLow, 0xD8);
    BoardWrite(board::kOutputFormat, 0x60);
    BoardWrite(board::kRearm, 3);
    Settle(100);

    if (WaitBoardReady()) {
        Settle(10);
        BoardWrite(board::kRearm, 3);
        Settle(10);
    } else {
        ORVICA_LOG(Sensor, "board stayed busy; going on without the second re-arm");
    }
}

void CSensorMT9F002::ApplyRecordDefaults() {
    SetGlobalGain(m_state.globalGain.def);
    SetExposureTime(m_state.exposureTime.current);
    SetMirrorV(m_state.mirrorV.def);
    SetMirrorH(m_state.mirrorH.def);
    SetWindow(m_state.defaultX, m_state.defaultWidth, m_state.defaultY, m_state.defaultHeight,
              m_state.defaultSubsample);
}

int32_t CSensorMT9F002::Initialize() {
    if (m_controller == nullptr) return 0;
    // Bus failures below do not stop the sequence: a sensor that missed one
    // write still streams, and the window programming rewrites what matters.
    for (uint8_t r = 0; r < board::kConfigCount; ++r) {
        uint8_t ignored = 0;
        BoardRead(r, ignored);
    }
    BoardWrite(board::kPower, 0x80);
    SensorWrite(reg::kReset, kResetSoft);
    Settle(400);
    BoardWrite(board::kPower, 0x24);
    BoardWrite(board::kStatus, 0x21);

    ProgramClocks();
    for (const auto& w : kTuning) {
        SensorWrite(w.address, w.value);
        Settle(w.pauseMs);
    }
    uint16_t ignored = 0;
    SensorRead(reg::kSerialSetup, ignored);
    SensorWrite(reg::kSerialSetup, 0x040C);
    SensorWrite(reg::kSerialFormat, 0x0304);
    Settle(100);
    for (const auto& w : kFrameCopies) {
        SensorWrite(w.address, w.value);
        if (w.pauseMs) Settle(w.pauseMs);
    }

    // The line-length copy follows the power-on window; a failed read
    // counts as 0.
    uint16_t xEnd = 0, xStart = 0, xOdd = 0, minBlank = 0;
    if (!SensorRead(reg::kXEnd, xEnd)) xEnd = 0;
    if (!SensorRead(reg::kXStart, xStart)) xStart = 0;
    if (!SensorRead(reg::kXOddIncrement, xOdd)) xOdd = 0;
    if (!SensorRead(reg::kMinLineBlanking, minBlank)) minBlank = 0;
    const uint32_t span = static_cast<uint32_t>(xOdd) - xStart + xEnd;
    // An increment of 0 (or a failed read) would divide by zero; the sensor
    // reads every pixel then, as with an increment of 1.
    const uint32_t pairStep = std::max<uint32_t>(1, (static_cast<uint32_t>(xOdd) + 1) / 2);
    const double lineCopy = static_cast<double>(span) * 0.5 / pairStep + minBlank;
    SensorWrite(reg::kLineLengthCopy, static_cast<uint16_t>(static_cast<uint32_t>(lineCopy)));

    const RegisterWrite startStreaming[] = {
        {reg::kScalingMode, 0, 10},   {reg::kScaleFactor, 16, 10},
        {reg::kXOutputSize, 4608, 10}, {reg::kYOutputSize, 3288, 10},
        {reg::kIntegration, 200, 10}, {reg::kReset, kResetStreaming, 150},
    };
    for (const auto& w : startStreaming) {
        SensorWrite(w.address, w.value);
        Settle(w.pauseMs);
    }

    ConfigureBoard();

    ApplyRecordDefaults();
    m_controller->RegWrite(kFpgaSensorReady, 1);
    return 1;
}

// ---- window -------------------------------------------------------------------

bool CSensorMT9F002::PlanWindow(int32_t x, int32_t width, int32_t y, int32_t height,
                                int32_t mode, WindowPlan& plan) {
    if (x < 0 || y < 0 || width < kMinWidth || height < kMinHeight) return false;
    if (mode < 0 || mode >= kModeCount) return false;
    // Compared in 64 bits so that huge requests cannot wrap past the checks.
    if (int64_t{x} + width > m_state.maxWidth || int64_t{y} + height > m_state.maxHeight)
        return false;
    const SubsampleMode& m = kModes[mode];
    if (x % m.positionAlign || y % m.positionAlign || height % m.positionAlign) return false;
    if (width % m.widthAlign) return false;

    plan.mode = mode;
    plan.outputWidth = (width + m.skip - 1) / m.skip;
    plan.outputHeight = (height + m.skip - 1) / m.skip;
    plan.xStart = static_cast<uint16_t>(x + kColumnOffset);
    // Narrow windows still read 1024 output columns; the FPGA crops them.
    plan.xEnd = static_cast<uint16_t>(plan.outputWidth >= kMinOutputColumns
                                          ? x + width + kColumnOffset - 1
                                          : x + m.skip * kMinOutputColumns + kColumnOffset - 1);
    plan.yStart = static_cast<uint16_t>(y);
    plan.yEnd = static_cast<uint16_t>(y + height - 1);
    plan.xOutputSize = static_cast<uint16_t>(std::max(plan.outputWidth, kMinOutputColumns));
    plan.lineLengthRegister = m.lineLengthRegister;
    plan.lineLength = m.lineLength;
    plan.frameLength = static_cast<uint16_t>(plan.outputHeight + kVerticalBlanking);
    return true;
}

uint16_t CSensorMT9F002::ReadModeFor(int32_t mode) const {
    const SubsampleMode& m = kModes[mode];
    return static_cast<uint16_t>((m_readModeShadow & ~m.readModeClear) | m.readModeSet);
}

void CSensorMT9F002::WriteWindowRegisters(const WindowPlan& plan) {
    SensorWriteIfChanged(reg::kXStart, plan.xStart);
    SensorWriteIfChanged(reg::kXEnd, plan.xEnd);
    SensorWriteIfChanged(reg::kYStart, plan.yStart);
    SensorWriteIfChanged(reg::kYEnd, plan.yEnd);
    SensorWriteIfChanged(reg::kXOutputSize, plan.xOutputSize);
    SensorWriteIfChanged(reg::kYOutputSize, static_cast<uint16_t>(plan.outputHeight));
    SensorWriteIfChanged(reg::kLineLength, plan.lineLengthRegister);
    SensorWriteIfChanged(reg::kFrameLength, plan.frameLength);
}

void CSensorMT9F002::WriteBoardGeometry(const WindowPlan& plan) {
    // The board counts the row without the sensor's 12 border columns.
    const int32_t boardWidth = std::max(plan.outputWidth - 12, 0);
    BoardWriteIfChanged(board::kWidthHigh, Hi(boardWidth));
    BoardWriteIfChanged(board::kWidthLow, Lo(boardWidth));
    BoardWriteIfChanged(board::kHeightHigh, Hi(plan.outputHeight));
    BoardWriteIfChanged(board::kHeightLow, Lo(plan.outputHeight));
}

void CSensorMT9F002::StoreWindow(const WindowPlan& plan) {
    m_state.subsample = plan.mode;
    m_state.frameLength = plan.frameLength;
    m_state.x = plan.xStart;
    m_state.y = plan.yStart;
    m_state.width = plan.outputWidth;
    m_state.height = plan.outputHeight;
    m_state.lineLength = plan.lineLength;
}

int32_t CSensorMT9F002::SetWindow(int32_t x, int32_t width, int32_t y, int32_t height,
                                  int32_t mode) {
    if (m_controller == nullptr) return 0;
    WindowPlan plan{};
    if (!PlanWindow(x, width, y, height, mode, plan)) return 0;
    // Bits outside the mode's own field belong to others (test modes, the
    // column-skip options), so the mode is merged into the read-back value.
    uint16_t readBack = 0;
    if (SensorRead(reg::kReadMode, readBack)) m_readModeShadow = readBack;
    plan.readMode = ReadModeFor(plan.mode);

    // The hold makes the sensor take window, timing and read mode together
    // at the next frame boundary.
    SensorWrite(reg::kGroupedHold, 1);
    m_readModeShadow = plan.readMode;
    SensorWrite(reg::kReadMode, plan.readMode);
    WriteWindowRegisters(plan);
    SensorWrite(reg::kGroupedHold, 0);

    WriteBoardGeometry(plan);
    SetMirrorH(m_state.mirrorH.current);
    StoreWindow(plan);

    // Streaming on again and a re-arm, each given time to reach the board
    // before it is told the window is complete.
    SensorWrite(reg::kReset, kResetStreaming);
    Settle(400);
    RearmFrame();
    Settle(400);
    BoardWrite(board::kWindowDone, 0x80);

    // The exposure in lines depends on the new line length.
    SetExposureTime(m_state.exposureTime.current);
    return 1;
}

int32_t CSensorMT9F002::GetWindow(int32_t* x, int32_t* width, int32_t* y, int32_t* height,
                                  int32_t* mode) {
    if (!x || !width || !y || !height || !mode) return 0;
    *x = m_state.x;
    *width = m_state.width;
    *y = m_state.y;
    *height = m_state.height;
    *mode = m_state.subsample;
    return 1;
}

// ---- exposure, gains, mirrors --------------------------------------------------

int32_t CSensorMT9F002::CopyOut(int32_t value, int32_t* out) {
    if (out == nullptr) return 0;
    *out = value;
    return 1;
}

int32_t CSensorMT9F002::SetExposureLines(int32_t lines) {
    // The integration register is 16 bits wide; a count outside the block's
    // limits would reach the sensor cut to another exposure.
    if (lines < m_state.exposureLines.min || lines > m_state.exposureLines.max) return 0;
    m_state.exposureLines.current = lines;
    return SensorWrite(reg::kIntegration, static_cast<uint16_t>(lines)) ? 1 : 0;
}

int32_t CSensorMT9F002::SetExposureTime(int32_t time) {
    ExposureLines exposure{};
    if (!ExposureTimeToLines(time, m_state.lineLength, m_state.pixelClock,
                             m_state.exposureLines.max, exposure))
        return 0;
    if (!SetExposureLines(exposure.lines)) return 0;
    m_state.exposureTime.current = exposure.time;
    return 1;
}

int32_t CSensorMT9F002::SetGain(SensorBlock& block, uint16_t address, int32_t gain) {
    block.current = gain;
    return SensorWrite(address, EncodeGain(gain)) ? 1 : 0;
}

int32_t CSensorMT9F002::SetGlobalGain(int32_t gain) {
    return SetGain(m_state.globalGain, reg::kGlobalGain, gain);
}
int32_t CSensorMT9F002::SetColorGainRed(int32_t gain) {
    return SetGain(m_state.redGain, reg::kRedGain, gain);
}
int32_t CSensorMT9F002::SetColorGainGreen1(int32_t gain) {
    return SetGain(m_state.green1Gain, reg::kGreen1Gain, gain);
}
int32_t CSensorMT9F002::SetColorGainGreen2(int32_t gain) {
    return SetGain(m_state.green2Gain, reg::kGreen2Gain, gain);
}
int32_t CSensorMT9F002::SetColorGainBlue(int32_t gain) {
    return SetGain(m_state.blueGain, reg::kBlueGain, gain);
}

int32_t CSensorMT9F002::GetExposureLines(int32_t* v) { return CopyOut(m_state.exposureLines.current, v); }
int32_t CSensorMT9F002::GetGlobalGain(int32_t* v) { return CopyOut(m_state.globalGain.current, v); }
int32_t CSensorMT9F002::GetColorGainRed(int32_t* v) { return CopyOut(m_state.redGain.current, v); }
int32_t CSensorMT9F002::GetColorGainGreen1(int32_t* v) { return CopyOut(m_state.green1Gain.current, v); }
int32_t CSensorMT9F002::GetColorGainGreen2(int32_t* v) { return CopyOut(m_state.green2Gain.current, v); }
int32_t CSensorMT9F002::GetColorGainBlue(int32_t* v) { return CopyOut(m_state.blueGain.current, v); }
int32_t CSensorMT9F002::GetExposureLinesMin(int32_t* v) { return CopyOut(m_state.exposureLines.min, v); }
int32_t CSensorMT9F002::GetExposureLinesMax(int32_t* v) { return CopyOut(m_state.exposureLines.max, v); }
int32_t CSensorMT9F002::GetExposureLinesDefault(int32_t* v) { return CopyOut(m_state.exposureLines.def, v); }
int32_t CSensorMT9F002::GetGlobalGainMin(int32_t* v) { return CopyOut(m_state.globalGain.min, v); }
int32_t CSensorMT9F002::GetGlobalGainMax(int32_t* v) { return CopyOut(m_state.globalGain.max, v); }
int32_t CSensorMT9F002::GetGlobalGainDefault(int32_t* v) { return CopyOut(m_state.globalGain.def, v); }
// One set of colour limits serves all four channels.
int32_t CSensorMT9F002::GetColorGainMin(int32_t* v) { return CopyOut(m_state.redGain.min, v); }
int32_t CSensorMT9F002::GetColorGainMax(int32_t* v) { return CopyOut(m_state.redGain.max, v); }
int32_t CSensorMT9F002::GetColorGainDefault(int32_t* v) { return CopyOut(m_state.redGain.def, v); }
int32_t CSensorMT9F002::GetExposureTime(int32_t* v) { return CopyOut(m_state.exposureTime.current, v); }
int32_t CSensorMT9F002::GetExposureTimeMin(int32_t* v) { return CopyOut(m_state.exposureTime.min, v); }
int32_t CSensorMT9F002::GetExposureTimeMax(int32_t* v) { return CopyOut(m_state.exposureTime.max, v); }
int32_t CSensorMT9F002::GetExposureTimeDefault(int32_t* v) { return CopyOut(m_state.exposureTime.def, v); }

// The sensor is not mirrored in hardware; the host mirrors the image.
int32_t CSensorMT9F002::SetMirrorV(int32_t on) {
    m_state.mirrorV.current = on;
    return 1;
}
int32_t CSensorMT9F002::SetMirrorH(int32_t on) {
    m_state.mirrorH.current = on;
    return 1;
}
int32_t CSensorMT9F002::GetMirrorV(int32_t* on) { return CopyOut(m_state.mirrorV.current, on); }
int32_t CSensorMT9F002::GetMirrorH(int32_t* on) { return CopyOut(m_state.mirrorH.current, on); }

// ---- stream restart -------------------------------------------------------------

void CSensorMT9F002::RestartStream() {
    if (m_controller == nullptr) return;
    uint16_t reset = 0, lineLength = 0, integration = 0, frameLength = 0;
    if (!SensorRead(reg::kReset, reset)) reset = kResetStreaming;
    if (!SensorRead(reg::kLineLength, lineLength)) lineLength = 170;
    if (!SensorRead(reg::kIntegration, integration)) integration = 256;
    if (!SensorRead(reg::kFrameLength, frameLength)) frameLength = 256;
    // Exposure and frame durations in ms at the sensor's own line timing
    // (three 48 MHz clocks per line-length count), so the restart waits for
    // one full exposure and frame to drain.
    const uint32_t exposureMs =
        static_cast<uint32_t>(uint64_t{lineLength} * 3 * (integration & 0x3FFFF) / 48000);
    const uint32_t frameMs = static_cast<uint32_t>(uint64_t{lineLength} * 3 * frameLength / 48000);
    SensorWrite(reg::kReset, static_cast<uint16_t>(reset | kResetRestart));
    Settle(100);
    BoardWrite(board::kRearm, 3);
    Settle(exposureMs + frameMs + 500);
}

void CSensorMT9F002::RearmFrame() { BoardWrite(board::kRearm, 3); }

}  // namespace orvica
