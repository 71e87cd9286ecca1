#pragma once

#include <cstdint>

#include "platform/critical_section.h"
#include "sensors/sensor_base.h"

namespace orvica {

// Driver of the 14-megapixel CMOS sensor of model 0x3020. 16-bit registers
// behind 16-bit addresses on the sensor bus; beside the sensor it programs
// the camera board's geometry and re-arm registers and one FPGA register.
//
// The controller serialises single bus requests, but a register read is two
// of them (address pointer, then data) and any write moves the sensor's
// pointer too; the device's transfer thread and the application's threads
// both reach the driver, so each pointer-and-data pair holds the bus lock.
class CSensorMT9F002 : public CSensorBase {
public:
    CSensorMT9F002(CControllerBase* controller, uint8_t busAddress);

    int32_t Probe() override;
    int32_t Initialize() override;
    int32_t SetWindow(int32_t x, int32_t width, int32_t y, int32_t height, int32_t mode) override;
    int32_t GetWindow(int32_t* x, int32_t* width, int32_t* y, int32_t* height,
                      int32_t* mode) override;
    int32_t SetExposureLines(int32_t lines) override;
    int32_t GetExposureLines(int32_t* lines) override;
    int32_t SetGlobalGain(int32_t gain) override;
    int32_t GetGlobalGain(int32_t* gain) override;
    int32_t SetColorGainRed(int32_t gain) override;
    int32_t GetColorGainRed(int32_t* gain) override;
    int32_t SetColorGainGreen1(int32_t gain) override;
    int32_t GetColorGainGreen1(int32_t* gain) override;
    int32_t SetColorGainGreen2(int32_t gain) override;
    int32_t GetColorGainGreen2(int32_t* gain) override;
    int32_t SetColorGainBlue(int32_t gain) override;
    int32_t GetColorGainBlue(int32_t* gain) override;
    int32_t GetExposureLinesMin(int32_t* value) override;
    int32_t GetExposureLinesMax(int32_t* value) override;
    int32_t GetExposureLinesDefault(int32_t* value) override;
    int32_t GetGlobalGainMin(int32_t* value) override;
    int32_t GetGlobalGainMax(int32_t* value) override;
    int32_t GetGlobalGainDefault(int32_t* value) override;
    int32_t GetColorGainMin(int32_t* value) override;
    int32_t GetColorGainMax(int32_t* value) override;
    int32_t GetColorGainDefault(int32_t* value) override;
    int32_t SetExposureTime(int32_t time) override;
    int32_t GetExposureTime(int32_t* time) override;
    int32_t GetExposureTimeMin(int32_t* value) override;
    int32_t GetExposureTimeMax(int32_t* value) override;
    int32_t GetExposureTimeDefault(int32_t* value) override;
    int32_t SetMirrorV(int32_t on) override;
    int32_t GetMirrorV(int32_t* on) override;
    int32_t SetMirrorH(int32_t on) override;
    int32_t GetMirrorH(int32_t* on) override;
    int32_t WriteRegister(uint32_t address, uint32_t value) override;
    // Bit 15 of the address reads the board register of the low byte.
    int32_t ReadRegister(uint32_t address, uint32_t* value) override;
    void RestartStream() override;
    void RearmFrame() override;

    // The read-mode register as last written (or read back).
    uint16_t ReadModeShadow() const { return m_readModeShadow; }

protected:
    // What one window request programs, worked out before anything is sent.
    struct WindowPlan {
        int32_t mode;
        uint16_t readMode;
        uint16_t xStart, xEnd, yStart, yEnd;
        uint16_t xOutputSize;  // the sensor never sends fewer than 1024 columns
        int32_t outputWidth, outputHeight;
        uint16_t lineLengthRegister;
        int32_t lineLength;  // pixel clocks, for the exposure conversion
        uint16_t frameLength;
    };

    // False when the request breaks the limits or the alignment of its mode.
    // Fills everything but the read mode.
    bool PlanWindow(int32_t x, int32_t width, int32_t y, int32_t height, int32_t mode,
                    WindowPlan& plan);
    // The read mode of a sub-sampling mode, merged into the shadow.
    uint16_t ReadModeFor(int32_t mode) const;
    // The window, output-size and timing registers, each only when its
    // read-back fails or differs.
    void WriteWindowRegisters(const WindowPlan& plan);
    // The board's copy of the output geometry, written the same way.
    void WriteBoardGeometry(const WindowPlan& plan);
    void StoreWindow(const WindowPlan& plan);

    bool SensorWrite(uint16_t address, uint16_t value);
    bool SensorRead(uint16_t address, uint16_t& value);
    bool SensorWriteIfChanged(uint16_t address, uint16_t value);
    bool BoardWrite(uint8_t reg, uint8_t value);
    bool BoardRead(uint8_t reg, uint8_t& value);
    bool BoardWriteIfChanged(uint8_t reg, uint8_t value);
    // Polls the board's busy flag; true once it cleared.
    bool WaitBoardReady();
    // PLL set-up for the 96 MHz pixel clock, with its settling pause.
    void ProgramClocks();
    // Board start-up after the sensor streams: full-frame geometry, output
    // format, a re-arm, then a second re-arm once the board is ready.
    void ConfigureBoard();
    // Pushes the record's defaults to the sensor after a (re)initialisation.
    void ApplyRecordDefaults();
    int32_t SetGain(SensorBlock& block, uint16_t reg, int32_t gain);
    static int32_t CopyOut(int32_t value, int32_t* out);

    uint16_t m_readModeShadow = 0x0041;
    platform::CriticalSection m_busLock;
};

}  // namespace orvica
