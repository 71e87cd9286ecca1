/*
 * Overrides the start-up, window change and register read of the MT9F002 driver for the older
 * chip. It reuses that driver's bus helpers, clock table, board setup and window planning.
 * Initialize runs a shorter power-up and ends with ApplyRecordDefaults and the FPGA ready flag;
 * through virtual dispatch, the default window there goes through this file's SetWindow.
 */
#include "sensors/sensor_mt9f001.h"

#include "device/controller_base.h"
#include "sensors/mt9f002_registers.h"

namespace orvica {

namespace {
// The older chip keeps the newer one's register addresses.
namespace reg = mt9f002::reg;
constexpr uint16_t kResetSoft = 0x0001;
constexpr uint16_t kResetStreaming = 0x0044;
constexpr uint8_t kBoardPower = 9;
constexpr uint8_t kBoardStatus = 10;
constexpr uint8_t kBoardWindowDone = 16;
constexpr uint8_t kFpgaSensorReady = 0x90;
}  // namespace

CSensorMT9F001::CSensorMT9F001(CControllerBase* controller, uint8_t busAddress)
    : CSensorMT9F002(controller, busAddress) {}

int32_t CSensorMT9F001::Initialize() {
    if (m_controller == nullptr) return 0;
    // As with the newer chip, a missed write does not stop the start-up.
    BoardWrite(kBoardPower, 0x80);
    SensorWrite(reg::kReset, kResetSoft);
    Settle(400);
    BoardWrite(kBoardPower, 0x24);
    BoardWrite(kBoardStatus, 0x21);
    ProgramClocks();
    SensorWrite(reg::kScalingMode, 0);
    SensorWrite(reg::kScaleFactor, 16);
    SensorWrite(reg::kIntegration, 200);
    SensorWrite(reg::kReset, kResetStreaming);
    Settle(150);
    ConfigureBoard();
    ApplyRecordDefaults();
    m_controller->RegWrite(kFpgaSensorReady, 1);
    return 1;
}

int32_t CSensorMT9F001::SetWindow(int32_t x, int32_t width, int32_t y, int32_t height,
                                  int32_t mode) {
    if (m_controller == nullptr) return 0;
    WindowPlan plan{};
    if (!PlanWindow(x, width, y, height, mode, plan)) return 0;
    uint16_t readBack = 0;
    // A failed read keeps the previous shadow, so ReadModeFor merges into the last known value;
    // for example, mode 1 clears mask 0x0D3C and sets 0x00C3.
    if (SensorRead(reg::kReadMode, readBack)) m_readModeShadow = readBack;
    plan.readMode = ReadModeFor(plan.mode);
    m_readModeShadow = plan.readMode;
    SensorWrite(reg::kReadMode, plan.readMode);
    WriteWindowRegisters(plan);
    WriteBoardGeometry(plan);
    StoreWindow(plan);
    BoardWrite(kBoardWindowDone, 0x80);
    // StoreWindow has just changed lineLength, so the stored exposure time is converted to lines
    // again.
    SetExposureTime(m_state.exposureTime.current);
    return 1;
}

// Unlike the newer driver, addresses with bit 15 set still go to the sensor, truncated to 16 bits.
int32_t CSensorMT9F001::ReadRegister(uint32_t address, uint32_t* value) {
    if (m_controller == nullptr || value == nullptr) return 0;
    uint16_t word = 0;
    if (!SensorRead(static_cast<uint16_t>(address), word)) return 0;
    *value = word;
    return 1;
}

// These call the base versions directly, skipping the newer driver's register-timed restart and
// board re-arm.
void CSensorMT9F001::RestartStream() { CSensorBase::RestartStream(); }
void CSensorMT9F001::RearmFrame() { CSensorBase::RearmFrame(); }

}  // namespace orvica
