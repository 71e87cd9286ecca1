#include "sim/sim_sensor_mt9f002.h"

#include <algorithm>

#include "platform/log.h"
#include "sensors/mt9f002_registers.h"

namespace orvica::sim {

namespace {

namespace reg = mt9f002::reg;

constexpr uint16_t kResetSoft = 0x0001;
constexpr uint16_t kResetPowerOn = 0x0058;  // streaming off
constexpr uint16_t kResetStreaming = 0x0004;
constexpr uint16_t kReadModeMirrorH = 0x4000;
constexpr uint16_t kReadModeMirrorV = 0x8000;

struct PowerOnValue {
    uint16_t address;
    uint16_t value;
};

// Power-on register values. The window covers the whole active array at full
// resolution with a slightly shorter frame than the host's; the x odd increment must be at least 1 because the host divides
// by (increment + 1) / 2 when it derives the line-length copy.
constexpr PowerOnValue kPowerOn[] = {
    {reg::kChipVersion, SimSensorMT9F002::kChipVersion},
    {reg::kFrameLength, 3431},
    {reg::kLineLength, 1640},
    {reg::kXStart, 24},
    {reg::kYStart, 0},
    {reg::kXEnd, 4631},
    {reg::kYEnd, 3287},
    {reg::kXOutputSize, 4608},
    {reg::kYOutputSize, 3288},
    {reg::kXOddIncrement, 1},
    {reg::kMinLineBlanking, 192},
    {reg::kIntegration, 16},
    {reg::kReset, kResetPowerOn},
    {reg::kReadMode, 0x0041},
    {reg::kGreen1Gain, 0x1140},
    {reg::kBlueGain, 0x1140},
    {reg::kRedGain, 0x1140},
    {reg::kGreen2Gain, 0x1140},
    {reg::kGlobalGain, 0x1140},
};

// Registers whose writes wait for the release of the grouped parameter hold.
bool IsHeld(uint16_t address) {
    switch (address) {
    case reg::kFrameLength:
    case reg::kLineLength:
    case reg::kXStart:
    case reg::kYStart:
    case reg::kXEnd:
    case reg::kYEnd:
    case reg::kXOutputSize:
    case reg::kYOutputSize:
    case reg::kXOddIncrement:
    case reg::kIntegration:
    case reg::kReadMode:
    case reg::kGreen1Gain:
    case reg::kBlueGain:
    case reg::kRedGain:
    case reg::kGreen2Gain:
    case reg::kGlobalGain:
        return true;
    default:
        return false;
    }
}

// Analog gain in 1/64 steps in bits 6..0, a digital multiplier in bits 15..12.
int32_t GainPercent(uint16_t value) {
    const int32_t analog = value & 0x7F;
    const int32_t digital = std::max<int32_t>(1, (value >> 12) & 0xF);
    return analog * digital * 100 / 64;
}

}  // namespace

SimSensorMT9F002::SimSensorMT9F002(const SimSensorOptions& options)
    : m_options(options),
      m_registers(std::make_unique<RegisterFile>()),
      m_active(std::make_unique<RegisterFile>()) {
    m_registers->fill(0);
    LoadPowerOnValues();
}

void SimSensorMT9F002::LoadPowerOnValues() {
    for (const auto& entry : kPowerOn) (*m_registers)[entry.address] = entry.value;
    if (m_options.chipVersion != 0) (*m_registers)[reg::kChipVersion] = m_options.chipVersion;
    *m_active = *m_registers;
}

bool SimSensorMT9F002::Write(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    if (m_options.silent) return false;
    // A lone byte or an odd value byte is not a transaction this sensor takes.
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
    m_pointer = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        WriteRegister(m_pointer, static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]));
        m_pointer = static_cast<uint16_t>(m_pointer + 2);
    }
    return true;
}

bool SimSensorMT9F002::Read(std::span<uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    if (m_options.silent) return false;
    if (bytes.empty()) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint16_t value = (*m_registers)[m_pointer];
        if (i % 2 == 0) {
            bytes[i] = static_cast<uint8_t>(value >> 8);
        } else {
            bytes[i] = static_cast<uint8_t>(value);
            m_pointer = static_cast<uint16_t>(m_pointer + 2);
        }
    }
    return true;
}

void SimSensorMT9F002::WriteRegister(uint16_t address, uint16_t value) {
    ORVICA_LOG(Sim, "sensor 0x%04X <- 0x%04X", address, value);
    switch (address) {
    case reg::kChipVersion:
        return;  // read-only
    case reg::kReset:
        if (value & kResetSoft) {
            // The reset bit clears itself; the rest of the sensor comes back
            // in its power-on state (or keeps its registers, if so chosen).
            if (m_options.softResetRestoresDefaults) LoadPowerOnValues();
            (*m_registers)[reg::kReset] = kResetPowerOn;
            (*m_registers)[reg::kGroupedHold] = 0;
            *m_active = *m_registers;
            return;
        }
        break;
    case reg::kGroupedHold: {
        const bool wasHeld = ((*m_registers)[reg::kGroupedHold] & 1) != 0;
        (*m_registers)[address] = value & 1;
        (*m_active)[address] = value & 1;
        if (wasHeld && (value & 1) == 0) ApplyHeldRegisters();
        return;
    }
    default:
        break;
    }
    (*m_registers)[address] = value;
    const bool holding = ((*m_registers)[reg::kGroupedHold] & 1) != 0;
    if (!holding || !IsHeld(address)) (*m_active)[address] = value;
}

void SimSensorMT9F002::ApplyHeldRegisters() {
    for (uint32_t address = 0; address < kRegisterCount; ++address) {
        if (IsHeld(static_cast<uint16_t>(address))) (*m_active)[address] = (*m_registers)[address];
    }
}

uint16_t SimSensorMT9F002::PeekRegister(uint16_t address) const {
    std::lock_guard lock(m_mutex);
    return (*m_registers)[address];
}

SimSensorReadout SimSensorMT9F002::Readout() const {
    std::lock_guard lock(m_mutex);
    SimSensorReadout out;
    out.streaming = (Active(reg::kReset) & kResetStreaming) != 0;

    // Bits 5..0 hold the x odd increment: 1, 3, 7, 15 read every 1st, 2nd,
    // 4th or 8th pixel pair.
    const uint16_t readMode = Active(reg::kReadMode);
    const int32_t xOddIncrement = std::max<int32_t>(1, readMode & 0x3F);
    out.subsample = std::clamp((xOddIncrement + 1) / 2, 1, 8);
    out.mirrorH = (readMode & kReadModeMirrorH) != 0;
    out.mirrorV = (readMode & kReadModeMirrorV) != 0;

    out.xStart = std::max<int32_t>(0, Active(reg::kXStart) - kFirstActiveColumn);
    out.yStart = Active(reg::kYStart);
    // The scaler stays off, so the output size registers are what the sensor
    // sends per row and per frame.
    out.outputWidth = Active(reg::kXOutputSize);
    out.outputHeight = Active(reg::kYOutputSize);

    out.frameLengthLines = Active(reg::kFrameLength);
    const int32_t lineRegister = Active(reg::kLineLength);
    if (m_options.lineTime == SimLineTime::ExposureModel) {
        out.lineLengthPixelClocks = lineRegister * (out.subsample == 1 ? 3 : 2);
        out.pixelClockKHz = 96000;
    } else {
        out.lineLengthPixelClocks = lineRegister * 3;
        out.pixelClockKHz = 48000;
    }
    out.exposureLines = Active(reg::kIntegration);
    out.gainPercent = GainPercent(Active(reg::kGlobalGain));
    return out;
}

}  // namespace orvica::sim
