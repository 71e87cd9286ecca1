#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/event.h"
#include "platform/worker_thread.h"

namespace orvica {

class COrvicaCy3Cam;
class CSensorBase;
struct ModelTraits;
struct SensorState;

// The camera device as one camera instance sees it: owns the USB3 controller
// and the sensor driver, turns window and parameter requests into sensor calls
// and FPGA register writes, and runs the transfer worker that fills a ring of
// four frame buffers.
//
// Frame hand-over between the worker and the application's threads is
// lock-free: the worker fills ring slot writeIndex, then publishes the next
// index with release ordering; readers load the index with acquire ordering
// and copy the slot before it. A reader announces the slot it copies and the
// worker announces the slot it fills (both sequentially consistent), so the
// worker never overwrites a slot a reader is still copying even when the
// reader falls a whole ring behind.
class COrvicaVexaBase {
public:
    static constexpr int kRingSize = 4;
    static constexpr int kAllSlots = kRingSize;  // claim of every slot at once
    static constexpr int32_t kMaxDevices = 32;
    static constexpr uint32_t kDefaultFrameTimeoutMs = 5000;

    // Creates the sensor driver of a model on the opened camera (probing the
    // chip where the model needs it); null when no driver answers.
    using SensorFactory = std::function<std::unique_ptr<CSensorBase>(int32_t model, COrvicaCy3Cam& controller)>;

    COrvicaVexaBase();
    COrvicaVexaBase(const COrvicaVexaBase&) = delete;
    COrvicaVexaBase& operator=(const COrvicaVexaBase&) = delete;

    // 0
    virtual ~COrvicaVexaBase();
    // 1..8
    virtual int32_t CreateController(void* notifyWindow, const uint8_t* interfaceClass = nullptr);
    virtual int32_t InitializeDevice();
    virtual int32_t Release();
    virtual int32_t ReadIdentity(uint8_t* out64);
    virtual int32_t GetState(SensorState* destination);
    virtual int32_t ReadRecord2(uint8_t* out64);
    virtual int32_t Reopen(int32_t number);
    virtual int32_t OpenDevice(int32_t number);
    // 9
    virtual int32_t Reserved9();
    // 10..19
    virtual int32_t CheckDeviceNumber(int32_t number);
    virtual int32_t CountDevices(int32_t productId);
    virtual int32_t GetDeviceName(int32_t index, char* out, uint32_t outSize);
    virtual int32_t SetModel(int32_t productId);
    virtual int32_t GetModel();
    virtual int32_t GetVendorId(int32_t index);
    virtual int32_t GetProductId(int32_t index);
    virtual int32_t GetDeviceEntryNumber(int32_t index);
    virtual int32_t IsDirectStreamModel();
    virtual int32_t GetDeviceNumber();
    // 20..30
    virtual int32_t StartAcquisition(int32_t mode);
    virtual int32_t StopAcquisition();
    virtual int32_t CopyFrame(uint8_t* buffer, uint32_t size, int32_t firstBuffer, int32_t topDown);
    virtual int32_t SetAcquisitionMode(int32_t mode);
    virtual int32_t StopStream();
    virtual int32_t RunContinuous();
    virtual int32_t RunDirect();
    virtual int32_t ApplySettings();
    virtual int32_t GetMaxDevices();
    virtual int32_t ReadFrameCounter();
    virtual int32_t CaptureOne();
    // 31..36
    virtual int32_t Reserved31();
    virtual int32_t GetFirstFrame(uint8_t* buffer, int32_t topDown);
    virtual int32_t SetFrameTimeout(uint32_t ms);
    virtual int32_t WaitFrame(uint32_t ms);
    virtual int32_t GetFrame(uint8_t* buffer, int32_t topDown);
    virtual int32_t Reserved36();
    // 37..41
    virtual int32_t SetDataWidth(int32_t mode);
    virtual int32_t SetClockMode(int32_t mode);
    virtual int32_t GetClockMode(int32_t* mode);
    virtual int32_t SetWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t subsample);
    virtual int32_t GetWindow(int32_t* x, int32_t* y, int32_t* width, int32_t* height, int32_t* subsample);
    // 42..49
    virtual int32_t SetMirrorH(int32_t on);
    virtual int32_t SetMirrorV(int32_t on);
    virtual int32_t GetMirrorH();
    virtual int32_t GetMirrorV();
    virtual int32_t GetMirrorVDefault();
    virtual int32_t GetMirrorHDefault();
    virtual int32_t IsMirrorVSupported();
    virtual int32_t IsMirrorHSupported();
    // 50..53
    virtual int32_t SetTriggerMode(int32_t mode, int32_t force);
    virtual int32_t GetTriggerMode(int32_t* mode);
    virtual int32_t EepromWrite(uint16_t address, uint8_t value);
    virtual int32_t EepromRead(uint16_t address, uint8_t* value);
    // 54..61: fields of the sensor state record
    virtual int32_t GetStateField7();
    virtual int32_t GetStateField8();
    virtual int32_t GetMaxWidth();
    virtual int32_t GetMaxHeight();
    virtual int32_t GetDefaultWidth();
    virtual int32_t GetDefaultHeight();
    virtual int32_t GetDefaultX();
    virtual int32_t GetDefaultY();
    // 62..66
    virtual int32_t SetGlobalGain(int32_t gain);
    virtual int32_t GetGlobalGain();
    virtual int32_t GetGlobalGainMin();
    virtual int32_t GetGlobalGainMax();
    virtual int32_t GetGlobalGainDefault();
    // 67..82
    virtual int32_t SetExposureTime(int32_t time);
    virtual int32_t GetExposureTime();
    virtual int32_t GetExposureTimeMin();
    virtual int32_t GetExposureTimeMax();
    virtual int32_t GetExposureTimeDefault();
    virtual int32_t SetExposureLines(int32_t lines);
    virtual int32_t GetExposureLines();
    virtual int32_t GetExposureLinesMin();
    virtual int32_t GetExposureLinesMax();
    virtual int32_t GetExposureLinesDefault();
    virtual int32_t IsExposureSecondsSupported();
    virtual int32_t SetExposureSeconds(double seconds);
    virtual int32_t GetExposureSeconds(double* seconds);
    virtual int32_t GetExposureSecondsMin(double* seconds);
    virtual int32_t GetExposureSecondsMax(double* seconds);
    virtual int32_t GetExposureSecondsDefault(double* seconds);
    // 83..92
    virtual int32_t SetChannelGain(int32_t channel, int32_t value);
    virtual int32_t GetChannelGain(int32_t channel);
    virtual int32_t GetChannelGainMin();
    virtual int32_t GetChannelGainMax();
    virtual int32_t GetChannelGainDefault();
    virtual int32_t SetChannelOffset(int32_t channel, int32_t value);
    virtual int32_t GetChannelOffset(int32_t channel);
    virtual int32_t GetChannelOffsetMin();
    virtual int32_t GetChannelOffsetMax();
    virtual int32_t GetChannelOffsetDefault();
    // 93..103
    virtual int32_t SetColorGainRed(int32_t gain);
    virtual int32_t GetColorGainRed();
    virtual int32_t SetColorGainGreen1(int32_t gain);
    virtual int32_t GetColorGainGreen1();
    virtual int32_t SetColorGainGreen2(int32_t gain);
    virtual int32_t GetColorGainGreen2();
    virtual int32_t SetColorGainBlue(int32_t gain);
    virtual int32_t GetColorGainBlue();
    virtual int32_t GetColorGainMin();
    virtual int32_t GetColorGainMax();
    virtual int32_t GetColorGainDefault();
    // 104..109
    virtual int32_t IsBlackLevelSupported();
    virtual int32_t SetBlackLevel(int32_t level);
    virtual int32_t GetBlackLevel();
    virtual int32_t GetBlackLevelMin();
    virtual int32_t GetBlackLevelMax();
    virtual int32_t GetBlackLevelDefault();
    // 110..115
    virtual int32_t WriteRegister(uint32_t address, uint32_t value);
    virtual int32_t ReadRegister(uint32_t address, uint32_t* value);
    virtual int32_t WriteBusRegister(uint8_t reg, uint8_t value);
    virtual int32_t ReadBusRegister(uint8_t reg, int32_t* ok);
    virtual int32_t Reserved114();
    virtual int32_t Reserved115();
    // 116..121
    virtual int32_t RestartStream();
    virtual int32_t RearmFrame();
    virtual int32_t SetFrameRate(int32_t flag, const double* framesPerSecond);
    virtual int32_t IsAuxOutputSupported();
    virtual int32_t SetAuxOutput(int32_t on);
    virtual int32_t GetAuxOutput();
    // 122..128
    virtual int32_t WriteUserByte(uint8_t value);
    virtual int32_t ReadUserByte(uint8_t* value);
    virtual int32_t HasSpecialMode();
    virtual int32_t GetSpecialMode();
    virtual int32_t SetSpecialMode(int32_t on);
    virtual int32_t ReceiveText(char* buffer, int32_t length);
    virtual int32_t SendText(const char* text, int32_t length);
    // 129..140
    virtual int32_t IsCoolerSupported();
    virtual int32_t GetPeltier(int32_t* on);
    virtual int32_t SetPeltier(int32_t on);
    virtual int32_t IsTemperatureSupported();
    virtual int32_t GetTemperature(double* celsius);
    virtual int32_t IsSwitchSupported();
    virtual int32_t GetSwitch(int32_t* on);
    virtual int32_t SetSwitch(int32_t on);
    virtual int32_t IsFirmwareCurrent();
    virtual int32_t GetHeadStatus(int32_t* flag);
    virtual int32_t SetHeadMode(int32_t mode);
    virtual int32_t IsTargetTemperatureSupported();
    // 141, 142: the two reserved sensor operations after it
    virtual int32_t SensorReserved1();
    virtual int32_t SensorReserved2();
    // 143..152
    virtual int32_t GetTargetTemperature(int32_t* celsius);
    virtual int32_t SetTargetTemperature(int32_t celsius);
    virtual int32_t IsVersionInfoSupported();
    virtual int32_t GetVersionInfo(int32_t* a, int16_t* b, uint8_t* c, uint8_t* d);
    virtual int32_t SetSensorOption(int32_t option);
    virtual int32_t PollSensorStatus();
    virtual int32_t HasExtendedFirmware();
    virtual int32_t IsTimingModeSupported();
    virtual int32_t GetTimingMode(int32_t* mode);
    virtual int32_t SetTimingMode(int32_t mode);
    // 153..162
    virtual int32_t IsGainStepSupported();
    virtual int32_t GetGainStepMin();
    virtual int32_t GetGainStepMax();
    virtual int32_t GetGainStepDefault();
    virtual int32_t GetGainStep(int32_t* step);
    virtual int32_t SetGainStep(int32_t step);
    virtual int32_t GetGainStepLabel(int32_t step, const char** label);
    virtual int32_t IsAuxModeSupported();
    virtual int32_t SetAuxMode(int32_t on);
    virtual int32_t GetAuxMode();

    // Observers for the camera instance and tests.
    uint32_t FrameBytes() const { return m_frameBytes; }
    uint32_t ReadBufferSize() const { return m_readBufferSize; }
    uint32_t FrameTimeoutMs() const { return m_frameTimeoutMs.load(std::memory_order_relaxed); }
    bool TransferFailed() const { return m_transferFailed.load(std::memory_order_acquire); }
    bool SettingsDirty() const { return m_settingsDirty; }
    bool Running() const { return m_running.load(std::memory_order_acquire); }
    int32_t DataWidthMode() const { return m_dataWidthMode; }
    float FramesPerSecond() const { return m_framesPerSecond.load(std::memory_order_relaxed); }
    uint8_t FrameCounter() const { return m_frameCounter.load(std::memory_order_relaxed); }
    uint16_t FirmwareVersion() const;
    COrvicaCy3Cam* Controller() const { return m_controller.get(); }
    CSensorBase* Sensor() const { return m_sensor.get(); }

    // Frame-rate counters shared by the whole process (eight of them). Adds
    // one frame to counter `index`; once a second has passed, stores the
    // rate in `rate` and returns true.
    static bool CountFrame(int index, float& rate);

    // Replaces the driver selection (tests hand in drivers of their own).
    void SetSensorFactory(SensorFactory factory) { m_sensorFactory = std::move(factory); }
    // Takes a controller built elsewhere (another transport, or a scripted
    // one in tests) in place of CreateController; releases the old camera.
    void AdoptController(std::unique_ptr<COrvicaCy3Cam> controller);

private:
    struct Buffer {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
    };

    const ModelTraits& Traits() const;
    bool IsDirect() const;
    int32_t BusWrite(uint8_t reg, uint8_t value);
    bool BusRead(uint8_t reg, uint8_t& value);
    void StreamResetPulse();
    void WriteGeometry(int32_t w, int32_t h);
    void GeometryFollowUp();
    void EnsureFrameEvent();
    int32_t SensorWidth() const;
    int32_t SensorHeight() const;
    uint32_t BytesPerPixel() const;
    bool ReadIntoSlot(int slot);
    void DeliverFrame(int slot, uint32_t bytes);
    void WorkerBody();
    void SignalEndOfLoop();
    int32_t CopySlot(int slot, uint8_t* buffer, uint32_t size, int32_t topDown);
    int BeginWrite(int slot);
    void EndWrite();
    bool BeginRead(int slot);
    void EndRead(int slot);
    void FreeBuffers();
    void FreeBuffersClaimed();
    void ClaimAllSlots();
    int ClaimForReading(bool first, int32_t& index);
    bool SensorStatusHasSpecialMode();

    std::unique_ptr<COrvicaCy3Cam> m_controller;
    uint32_t m_identityWord = 0;
    std::array<uint8_t, 64> m_identity{};
    Buffer m_readBuffer;
    uint32_t m_readBufferSize = 0;
    std::atomic<int32_t> m_mode{0};
    int32_t m_model = -1;
    int32_t m_dataWidthMode = 0;
    int32_t m_triggerMode = -1;
    std::array<Buffer, kRingSize> m_frames;
    std::atomic<int32_t> m_lastHanded{3};
    std::atomic<int32_t> m_writeIndex{0};
    std::atomic<uint32_t> m_frameBytes{0};
    uint32_t m_frameWidth = 0;   // geometry of the ring, set with m_frameBytes
    uint32_t m_frameHeight = 0;
    std::atomic<bool> m_transferFailed{false};
    // The frame and thread-end events live as long as the device: a waiter
    // on another thread must never find its event destroyed under it.
    // "Closing" one signals it and marks it closed; "creating" it again
    // clears it.
    std::unique_ptr<platform::Event> m_frameEvent;
    std::atomic<bool> m_frameEventOpen{false};
    std::atomic<float> m_framesPerSecond{0.0f};
    bool m_settingsDirty = true;
    std::unique_ptr<CSensorBase> m_sensor;
    std::atomic<uint8_t> m_frameCounter{0};
    int32_t m_deviceNumber = 0;
    std::atomic<uint32_t> m_frameTimeoutMs{kDefaultFrameTimeoutMs};
    std::atomic<bool> m_pendingExposure{false};
    std::atomic<int32_t> m_pendingExposureValue{0};
    std::unique_ptr<platform::WorkerThread> m_worker;
    std::unique_ptr<platform::Event> m_threadEnd;
    std::atomic<bool> m_threadEndOpen{false};
    std::atomic<bool> m_running{false};

    // Slot claims of the hand-over (see the class comment).
    std::atomic<int> m_writingSlot{-1};
    std::array<std::atomic<int>, kRingSize> m_readers{};
    // The sensor's status word is read once, on the first question.
    int m_statusSpecialMode = -1;
    SensorFactory m_sensorFactory;
};

}  // namespace orvica
