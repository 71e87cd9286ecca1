#pragma once

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/orvica_cy3_cam.h"
#include "device/orvica_vexa_simple_sdk.h"
#include "sensors/sensor_base.h"
#include "sim/sim_camera_line.h"

namespace orvica::test {

// A sensor driver that answers what the device object asks without touching
// the bus, so the device's own behaviour shows in the bus log.
class FakeSensor : public CSensorBase {
public:
    FakeSensor(CControllerBase* controller, int32_t width, int32_t height) : CSensorBase(controller, 0x20) {
        m_state.maxWidth = 4608;
        m_state.maxHeight = 3288;
        m_state.width = width;
        m_state.height = height;
        m_state.lineLength = width + 400;
        m_state.frameLength = height + 146;
    }
    int32_t Probe() override { return 1; }
    int32_t Initialize() override { return 1; }
    int32_t SetWindow(int32_t x, int32_t width, int32_t y, int32_t height, int32_t mode) override {
        if (mode < 0 || mode > 2) return 0;
        m_state.x = x;
        m_state.y = y;
        m_state.width = width >> mode;
        m_state.height = height >> mode;
        m_state.subsample = mode;
        ++windowCalls;
        return 1;
    }
    int32_t GetWindow(int32_t* x, int32_t* width, int32_t* y, int32_t* height, int32_t* mode) override {
        *x = m_state.x;
        *width = m_state.width;
        *y = m_state.y;
        *height = m_state.height;
        *mode = m_state.subsample;
        return 1;
    }
    int32_t SetExposureTime(int32_t time) override {
        m_state.exposureTime.current = time;
        return 1;
    }
    int32_t SetTriggerMode(int32_t mode) override {
        trigger = mode;
        return 1;
    }
    int32_t SetWideOutput(int32_t flag) override {
        wideOutput = flag;
        return 1;
    }
    // A getter that fails but still writes its variable: the value shape
    // passes the variable on, the guarded shape does not.
    int32_t GetMirrorH(int32_t* on) override {
        *on = 5;
        return 0;
    }
    int32_t GetGlobalGain(int32_t* gain) override {
        *gain = 77;
        return 0;
    }

    void SetReadoutOrder(int32_t order) { m_state.readoutOrder = order; }
    void SetSize(int32_t width, int32_t height) {
        m_state.width = width;
        m_state.height = height;
    }

    int32_t trigger = -1;
    int32_t wideOutput = -1;
    int windowCalls = 0;
};

// A controller whose frame reads are scripted by the test: the short
// requests (frame request, registers) still go to a simulated camera, but
// the frame header and data come from here. Reads wait for a permit and are
// released by the abort path, like a real read stuck on a quiet pipe.
class ScriptedCam : public COrvicaCy3Cam {
public:
    using Filler = std::function<void(uint8_t* data, uint32_t size, uint32_t counter)>;

    bool ReadFrameHeader(FrameReadRecord& record) override {
        headerCalls.fetch_add(1);
        if (!FrameRequest()) return false;  // fails once the camera is unplugged
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_permits != 0 || StopRequested() || m_failHeaders > 0; });
        if (StopRequested()) return false;
        if (m_failHeaders > 0) {
            --m_failHeaders;
            return false;
        }
        if (m_permits > 0) --m_permits;
        ++m_counter;
        std::memset(record.header, 0, sizeof(record.header));
        const uint32_t size = m_frameSize ? m_frameSize : record.expectedSize;
        std::memcpy(record.header + 16, &size, 4);
        std::memcpy(record.header + 32, &m_counter, 4);
        record.frameCounter = m_counter;
        return true;
    }

    bool ReadFrameData(FrameReadRecord& record, uint32_t timeoutMs) override {
        lastDataTimeout = timeoutMs;
        uint32_t size = 0, counter = 0;
        std::memcpy(&size, record.header + 16, 4);
        std::memcpy(&counter, record.header + 32, 4);
        {
            std::lock_guard lock(m_mutex);
            if (StopRequested()) return false;
            if (m_failData > 0) {
                --m_failData;
                return false;
            }
        }
        if (size > record.capacity) return false;
        if (m_filler)
            m_filler(record.data, size, counter);
        else
            std::memset(record.data, static_cast<int>(counter & 0xFF), size);
        return true;
    }

    bool AbortStream() override {
        {
            std::lock_guard lock(m_mutex);
            aborts.fetch_add(1);
        }
        m_cv.notify_all();
        return COrvicaCy3Cam::AbortStream();
    }

    // -1: frames as fast as the reader takes them; n: n more frames.
    void Permit(int frames) {
        {
            std::lock_guard lock(m_mutex);
            m_permits = frames < 0 ? -1 : (m_permits < 0 ? frames : m_permits + frames);
        }
        m_cv.notify_all();
    }
    void FailHeaders(int count) {
        {
            std::lock_guard lock(m_mutex);
            m_failHeaders = count;
        }
        m_cv.notify_all();
    }
    void FailData(int count) {
        std::lock_guard lock(m_mutex);
        m_failData = count;
    }
    void SetFrameSize(uint32_t size) { m_frameSize = size; }
    void SetFiller(Filler filler) { m_filler = std::move(filler); }

    std::atomic<int> headerCalls{0};
    std::atomic<int> aborts{0};
    std::atomic<uint32_t> lastDataTimeout{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_permits = 0;
    int m_failHeaders = 0;
    int m_failData = 0;
    uint32_t m_counter = 0;
    uint32_t m_frameSize = 0;
    Filler m_filler;
};

// The device table keeps every camera it ever saw (at most 32), so the tests
// share one simulated camera per model and slot, plugged once and plugged
// in again when an earlier test pulled it.
inline int32_t SharedCamera(uint16_t model, int slot = 0) {
    static std::mutex mutex;
    static std::map<std::pair<uint16_t, int>, int32_t> cameras;
    std::lock_guard lock(mutex);
    auto& line = sim::SimCameraLine::Instance();
    auto it = cameras.find({model, slot});
    if (it == cameras.end()) it = cameras.emplace(std::make_pair(model, slot), line.Plug(model)).first;
    if (!line.Camera(it->second)->Present()) line.Replug(it->second);
    return it->second;
}

// The per-model number of a plugged simulated camera, found by its path in
// the controller's device table after an enumeration.
inline int32_t NumberOfPath(COrvicaCy3Cam& controller, const std::string& path) {
    controller.CountDevices(0);
    for (int32_t i = 0; i < controller.Table().Count(); ++i)
        if (path == controller.Table().Entry(i).path) return controller.Table().Entry(i).number;
    return -1;
}

// A device object opened on a freshly plugged simulated camera of a model,
// with a fake sensor of the given output size and, unless asked otherwise, a
// scripted controller.
struct OpenedDevice {
    std::unique_ptr<COrvicaVexaSimpleSdk> device = std::make_unique<COrvicaVexaSimpleSdk>();
    ScriptedCam* scripted = nullptr;
    COrvicaCy3Cam* controller = nullptr;
    FakeSensor* sensor = nullptr;
    std::shared_ptr<sim::SimCamera> camera;
    int32_t lineIndex = -1;

    bool Open(uint16_t model, int32_t width, int32_t height, bool scriptedFrames = true, int slot = 0) {
        lineIndex = SharedCamera(model, slot);
        camera = sim::SimCameraLine::Instance().Camera(lineIndex);
        if (scriptedFrames) {
            auto cam = std::make_unique<ScriptedCam>();
            scripted = cam.get();
            controller = cam.get();
            device->AdoptController(std::move(cam));
        } else {
            device->CreateController(nullptr);
            controller = device->Controller();
        }
        device->SetModel(model);
        device->SetSensorFactory([this, width, height](int32_t, COrvicaCy3Cam& c) -> std::unique_ptr<CSensorBase> {
            auto s = std::make_unique<FakeSensor>(&c, width, height);
            sensor = s.get();
            return s;
        });
        const int32_t number = NumberOfPath(*controller, camera->Path());
        return number >= 0 && device->OpenDevice(number) == 1;
    }
};

}  // namespace orvica::test
