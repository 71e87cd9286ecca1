#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "imaging/frame_processor.h"
#include "instance/frame_info.h"
#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/window_messages.h"
#include "platform/worker_thread.h"

namespace orvica {

class ImageBuffer;
class COrvicaVexaSimpleSdk;
struct FrameBuffers;

// Error codes recorded on the error stack and carried by kMessageError.
enum ErrorCode : int32_t {
    kErrorNone = 0,
    kErrorNoDevice = 1,
    kErrorOpen = 2,
    kErrorThread = 3,
    kErrorWindow = 4,
    kErrorBuffer = 5,
    kErrorRegister = 6,
    kErrorGeometry = 7,
    kErrorAcquisition = 8,
    kErrorParameter = 9,
    kErrorNotSupported = 11,
    kErrorConversion = 12,
    kErrorTransfer = 13,
    kErrorMaskFile = 14,
};

inline constexpr uint32_t kMessageFrame = 0x8002;
inline constexpr uint32_t kMessageError = 0x8003;

// The module's own sensor: the largest capture and the reference frames.
inline constexpr int32_t kSensorWidth = 4608;
inline constexpr int32_t kSensorHeight = 3288;
// Product id of the module's own camera model.
inline constexpr int32_t kModelProductId = 0x3020;

// The camera instance behind one handle number: the application-visible
// parameter values, the image buffers and workers, and the error stack.
class COrvica {
public:
    static constexpr size_t kErrorStackDepth = 20;
    static constexpr size_t kImageBufferCount = 18;

    COrvica();
    virtual ~COrvica();
    COrvica(const COrvica&) = delete;
    COrvica& operator=(const COrvica&) = delete;

    // --- Error reporting ---------------------------------------------------
    // Records the code (newest first, the oldest beyond twenty drops out)
    // and announces it to the notification window.
    void PushError(int32_t code);
    // Newest recorded code, removed from the stack; 0 when none.
    int32_t PopError();
    // Announces a code without recording it (the few operations that only
    // tell the application).
    void PostError(int32_t code) const;

    // --- Lifecycle and information -----------------------------------------
    int32_t Initialize(platform::WindowHandle notifyWindow);
    int32_t GetStatus() const { return 0; }

    // --- Device selection --------------------------------------------------
    int32_t EnumDevice(char* names);
    int32_t EnumDeviceW(char16_t* names);
    int32_t GetDeviceName(int32_t index, char* name, int32_t size);
    int32_t GetDeviceNameW(int32_t index, char16_t* name, int32_t sizeChars);
    int32_t SetDeviceNumber(int32_t number);
    int32_t GetCameraInfo(void* record);

    // --- Acquisition and display -------------------------------------------
    int32_t Preview();
    int32_t CallBackPreview(platform::WindowHandle window, void* buffer, int32_t size, int32_t flag);
    int32_t Capture();
    int32_t SnapShot(void* buffer, int32_t size, int32_t flag);
    int32_t GetImage(void* buffer, int32_t size, int32_t flag);
    int32_t StartPreview();
    int32_t StopPreview();
    int32_t Close();
    int32_t SetPreviewWindow(platform::WindowHandle parent, int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t Record(const char* path, int32_t durationMs, int32_t showWindow);

    // --- Geometry and format -----------------------------------------------
    int32_t SetCaptureWindowEx(int32_t hTotal, int32_t hStart, int32_t hEffective, int32_t vTotal, int32_t vStart,
                               int32_t vEffective);
    int32_t GetCaptureWindowEx(int32_t* hTotal, int32_t* hStart, int32_t* hEffective, int32_t* vTotal,
                               int32_t* vStart, int32_t* vEffective) const;
    int32_t SetCaptureWindow(int32_t width, int32_t height);
    int32_t Width() const { return m_effectiveWidth; }
    int32_t Height() const { return m_effectiveHeight; }
    int32_t SetSubSample(int32_t mode);
    int32_t GetSubSample() const { return m_subSample; }
    int32_t SetColorMode(int32_t bitsPerPixel);
    int32_t GetColorMode() const;
    int32_t OutputType() const { return m_outputType; }
    int32_t SetMirrorH(int32_t flag);
    int32_t SetMirrorV(int32_t flag);
    int32_t GetMirrorH();
    int32_t GetMirrorV();
    int32_t SetWaitTime(int32_t milliseconds);
    int32_t GetWaitTime() const { return m_waitTime.load(std::memory_order_relaxed); }

    // --- Exposure and temperature ------------------------------------------
    int32_t SetExposureTimeEx(double seconds);
    double GetExposureTimeEx(int32_t* success);
    int32_t SetRealExposureTime(int32_t value);
    int32_t GetRealExposureTime(int32_t* success) const;
    double GetTemperatureEx(int32_t* success);

    // --- Register access ---------------------------------------------------
    int32_t ReadRegister(uint32_t address, int32_t* success);
    int32_t WriteRegister(uint32_t address, uint32_t value);
    int32_t FpgaReadRegister(uint32_t address, int32_t* success);
    int32_t FpgaWriteRegister(uint32_t address, uint32_t value);
    int32_t GetIOPort(uint8_t* value);
    int32_t SetIOPort(uint8_t value);
    int32_t ReadSromID(uint32_t address, int32_t* success);
    int32_t WriteSromID(uint32_t address, uint32_t value);

    // --- Filter values -----------------------------------------------------
    int32_t GetFilterValue(int32_t id, int32_t* success);
    int32_t SetFilterValue(int32_t id, int32_t value);

    // --- Automatic exposure and gain ---------------------------------------
    int32_t SetAutoIris(int32_t mode);
    int32_t GetAutoIris(int32_t* success) const;

    // --- Files -------------------------------------------------------------
    int32_t SaveImage(const char* path, int32_t format);
    int32_t LoadConfigFile(const char* path);
    int32_t LoadMaskFile(const char* path);
    int32_t SaveMaskFile(const char* path);
    int32_t UpdateMaskData(int32_t kind);
    // A copy of the pairs the last configuration file held.
    std::vector<std::pair<int32_t, int32_t>> ConfigList();

    // --- Dialogs -----------------------------------------------------------
    int32_t SetCameraDlg(platform::WindowHandle parent);
    int32_t SetAnalogDlg(platform::WindowHandle parent);
    int32_t SetImageDlg(platform::WindowHandle parent);

    // --- Functions the camera line does not offer --------------------------
    int32_t SetSamplingRate(int32_t rate);
    int32_t GetSamplingRate(int32_t* rate) const;
    int32_t TextNotSupported();
    int32_t ConfigFilterNotSupported();
    int32_t PostNotSupported() const;

    platform::WindowHandle NotifyWindow() const { return m_notifyWindow.load(std::memory_order_acquire); }

    // Acquisition state: 0 idle, 1 continuous, 2 capture prepared.
    int32_t AcquisitionState() const { return m_acquisitionState.load(std::memory_order_acquire); }
    // The defect-processing buffers (index 0..9), allocated and filled on
    // first use; null when memory runs out.
    ImageBuffer* DefectBuffer(size_t index);

private:
    // The device object is where every camera operation goes; until one
    // exists the operation records kErrorNoDevice and fails.
    COrvicaVexaSimpleSdk* RequireDevice();
    // As RequireDevice, but only announces the missing device.
    COrvicaVexaSimpleSdk* RequireDeviceQuietly() const;
    // The camera operations whose device part is not here yet: they fail as
    // without a device.
    int32_t FailWithoutDevice();

    struct FilterRule;
    static const FilterRule* FindFilterRule(int32_t id);
    int32_t GetDeviceFilterValue(int32_t id, int32_t* success);
    int32_t SetDeviceFilterValue(int32_t id, int32_t value);

    // Settings persistence points; the store is not there yet.
    void LoadSettings() {}
    void SaveSettings() {}

    // The six geometry values fit the sensor and the sub-sample mode is one
    // the frame can be divided by.
    bool GeometryInBounds() const;
    // Analog values to the device. On the first selection without stored
    // values the instance takes the device's defaults instead of pushing
    // zero gain and exposure.
    void AdoptDeviceDefaults();
    void PushExposure();
    void PushSwitches();
    void PushAnalogValues();

    // Acquisition.
    int32_t Prepare();
    int32_t StartPreviewAfterWindow();
    // The preview window is not part of this build: with a parent or a
    // placement set it cannot be created.
    bool OpenPreviewWindow();
    bool SingleFrame(void* buffer, int32_t size, int32_t flag);
    void AcquisitionLoop();
    // Reads the newest device frame into the raw buffer of the current
    // output type (frame lock held). False when the device frame does not
    // have the raw buffer's shape.
    bool ReadFrame();
    void ProcessFrame();
    FrameBuffers PipelineBuffers();
    void PostFrameMessage(uintptr_t wParam, intptr_t lParam) const;
    ImageBuffer* OutputBuffer();

    // 1. Device object; null until Initialize creates it.
    std::unique_ptr<COrvicaVexaSimpleSdk> m_device;

    // 2. Image buffers: six outputs (8, 16, 24, 32, 48, 64 bits), the working
    // buffer, the window image, then ten defect-processing buffers.
    std::array<std::unique_ptr<ImageBuffer>, kImageBufferCount> m_buffers;

    // 3. Preview window class; empty while none is registered.
    std::string m_windowClassName;

    // 4. Capture geometry.
    int32_t m_totalWidth = kSensorWidth;
    int32_t m_totalHeight = kSensorHeight;
    int32_t m_effectiveWidth = kSensorWidth;
    int32_t m_effectiveHeight = kSensorHeight;
    int32_t m_startX = 0;
    int32_t m_startY = 0;

    // 5. Image adjustments. The gains start at unity (100 %, and 128 for the
    // gray gains): a zero gain would turn the first frames black before the
    // stored settings are loaded.
    int32_t m_brightness = 0;
    int32_t m_contrast = 0;
    int32_t m_hue = 0;
    int32_t m_saturation = 0;
    int32_t m_sharpness = 0;
    int32_t m_bayerGainRed = 100;
    int32_t m_bayerGainGreen = 100;
    int32_t m_bayerGainBlue = 100;
    int32_t m_gamma = 100;
    int32_t m_bayerMode = 0;
    int32_t m_grayMode = 0;
    int32_t m_grayGainR = 128;
    int32_t m_grayGainG1 = 128;
    int32_t m_grayGainG2 = 128;
    int32_t m_grayGainB = 128;
    int32_t m_grayOffsetR = 0;
    int32_t m_grayOffsetG1 = 0;
    int32_t m_grayOffsetG2 = 0;
    int32_t m_grayOffsetB = 0;
    int32_t m_bayerGainAuto = 0;
    // Measure the gray gains on the next frame (counted back by the pipeline).
    int32_t m_grayGainMeasure = 0;

    // 6. Analog values.
    int32_t m_globalGain = 0;
    std::array<int32_t, 4> m_colorGains{};
    int32_t m_exposureSetting = 0;
    int32_t m_mirrorV = 0;
    int32_t m_mirrorH = 0;
    int32_t m_autoIrisMode = 0;
    std::array<int32_t, 3> m_sensorSwitches{};
    double m_exposureSeconds = 0.0;
    void* m_analogDialog = nullptr;
    int32_t m_realExposure = 1;

    // Starting and stopping the acquisition thread, so two application
    // threads cannot stop it at once and close its done event under each other.
    platform::CriticalSection m_controlLock;

    // 7. Frame lock: buffers and frame hand-over between the workers and the
    // application calls.
    platform::CriticalSection m_frameLock;

    // 8.
    int32_t m_deviceSelected = 0;

    // 9. Configuration list (under the mask lock).
    std::vector<std::pair<int32_t, int32_t>> m_configList;

    // 11. Worker threads.
    uint32_t m_recordStartTime = 0;
    uint32_t m_recordEndTime = 0;
    std::atomic<int32_t> m_newFrame{0};
    platform::WorkerThread m_recordThread;
    std::unique_ptr<platform::Event> m_recordDone;
    std::atomic<int32_t> m_runFlag{0};
    platform::WorkerThread m_acquisitionThread;
    std::unique_ptr<platform::Event> m_acquisitionDone;

    // 12. Preview parent and placement.
    platform::WindowHandle m_previewParent = nullptr;
    int32_t m_previewX = 0;
    int32_t m_previewY = 0;
    int32_t m_previewWidth = 0;
    int32_t m_previewHeight = 0;

    // 13. Application windows and buffer.
    std::atomic<platform::WindowHandle> m_notifyWindow{nullptr};
    platform::WindowHandle m_callbackWindow = nullptr;
    void* m_appBuffer = nullptr;
    int32_t m_appBufferSize = 0;
    int32_t m_appBufferFlag = 0;
    void* m_previewWindow = nullptr;
    void* m_previewSurface = nullptr;

    // Frame hand-over of the acquisition thread (under the frame lock).
    FrameInfoRecord m_frameInfo{};
    std::atomic<int32_t> m_frameAvailable{0};
    uint32_t m_frameCount = 0;
    uint32_t m_rateStamp = 0;
    int32_t m_frameRate = 0;
    bool m_hardwareMirrorH = false;
    bool m_hardwareMirrorV = false;
    bool m_analogFromDevice = false;
    FramePipelineHooks m_pipelineHooks;
    FrameProcessor m_processor{m_pipelineHooks, &m_maskLock};

    // 14.
    std::atomic<int32_t> m_acquisitionState{0};
    int32_t m_subSample = 0;
    std::atomic<int32_t> m_waitTime{10};
    uint32_t m_createdTime = 0;
    int32_t m_outputType = 0;

    // 15. Error stack, newest first. Worker threads record too, so it has a
    // lock of its own.
    mutable std::mutex m_errorLock;
    std::array<int32_t, kErrorStackDepth> m_errors{};

    // 16.
    int32_t m_timeoutMs = 3000;
    int32_t m_deviceNumber = 0;
    int32_t m_maskFilter = 0;
    int32_t m_dotFilter = 0;

    // 17. Mask lock: reference frames, defect maps, configuration list.
    platform::CriticalSection m_maskLock;

    bool m_notificationRegistered = false;
};

}  // namespace orvica
