/*
 * Tests the device object on a simulated Tavrel camera with the real controller. It covers opening
 * through the selection table, which sensor driver the chip version picks, the sensor registers
 * that window, gain and exposure produce, and Release. TavrelDevice looks the camera up by line
 * index, finds its device number by path and opens it. Sensor reads the simulated sensor's
 * registers directly.
 */
#include <gtest/gtest.h>

#include "device/device_test_support.h"
#include "sensors/sensor_mt9f001.h"
#include "sensors/sensor_mt9f002.h"

namespace orvica::test {
namespace {

constexpr uint16_t kTavrel = 0x3020;

// The device object on a simulated Tavrel camera with the real controller
// and the driver the selection table picks.
struct TavrelDevice {
    COrvicaVexaSimpleSdk device;
    std::shared_ptr<sim::SimCamera> camera;

    int32_t Open(int32_t lineIndex) {
        camera = sim::SimCameraLine::Instance().Camera(lineIndex);
        device.CreateController(nullptr);
        device.SetModel(kTavrel);
        // CreateController and SetModel come first, because OpenDevice refuses without a model. A
        // negative number means the controller does not list the path, and Open then returns 0
        // without opening.
        const int32_t number = NumberOfPath(*device.Controller(), camera->Path());
        return number < 0 ? 0 : device.OpenDevice(number);
    }
    uint16_t Sensor(uint16_t address) const { return camera->Sensor()->PeekRegister(address); }
};

TEST(TavrelCamera, OpensProbesAndInitialises) {
    TavrelDevice t;
    ASSERT_EQ(t.Open(SharedCamera(kTavrel, 3)), 1);
    EXPECT_NE(dynamic_cast<CSensorMT9F002*>(t.device.Sensor()), nullptr);
    EXPECT_EQ(t.device.GetMaxWidth(), 4608);
    EXPECT_EQ(t.device.GetMaxHeight(), 3288);
    EXPECT_EQ(t.camera->Fpga().Get(0x90), 1);  // last step of the sensor start-up
    // The firmware version is identity bytes 24 and 25 combined little-endian.
    EXPECT_EQ(t.device.FirmwareVersion(), t.camera->Identity()[24] | (t.camera->Identity()[25] << 8));
}

TEST(TavrelCamera, SensorRegistersShowWindowExposureAndGain) {
    TavrelDevice t;
    ASSERT_EQ(t.Open(SharedCamera(kTavrel, 3)), 1);
    ASSERT_EQ(t.device.SetWindow(0, 0, 640, 480, 0), 1);
    // SetWindow writes the sensor at once but stays dirty until ApplySettings passes the frame
    // size to the FPGA.
    EXPECT_TRUE(t.device.SettingsDirty());
    EXPECT_EQ(t.Sensor(0x0344), 24);
    EXPECT_EQ(t.Sensor(0x0348), 1047);
    EXPECT_EQ(t.Sensor(0x034C), 1024);
    EXPECT_EQ(t.Sensor(0x034E), 480);
    EXPECT_EQ(t.Sensor(0x0340), 480 + 146);

    ASSERT_EQ(t.device.SetGlobalGain(100), 1);
    EXPECT_EQ(t.Sensor(0x305E), (100 & 0x7F) | 0x1100);
    EXPECT_EQ(t.device.GetGlobalGain(), 100);
    ASSERT_EQ(t.device.SetExposureTime(1000), 1);
    EXPECT_EQ(t.Sensor(0x3012), 1951);  // 100 ms at 51.25 us per line

    ASSERT_EQ(t.device.ApplySettings(), 1);
    EXPECT_EQ(t.camera->Fpga().FrameWidth(), 640u);
    EXPECT_EQ(t.camera->Fpga().FrameHeight(), 480u);
    EXPECT_EQ(t.device.FrameBytes(), 640u * 480u);
    int32_t x, y, w, h, m;
    t.device.GetWindow(&x, &y, &w, &h, &m);
    EXPECT_EQ(x, 24);  // the sensor's own column offset
    EXPECT_EQ(w, 640);
    // The window as the sensor reports it is the current one: nothing to do.
    EXPECT_EQ(t.device.SetWindow(x, y, w, h, m), 1);
    EXPECT_FALSE(t.device.SettingsDirty());
}

TEST(TavrelCamera, ChipVersionChoosesTheDriver) {
    struct {
        sim::SimSensorOptions options;
        bool opens;
        bool newerChip;
    } cases[] = {
        {{0x2E01, false}, true, true},
        {{0x2E00, false}, true, false},
        {{0, true}, false, false},  // a silent sensor: selection fails
    };
    for (const auto& c : cases) {
        // Static, so each chip variant is plugged on the line only once, even across repeated
        // runs. The silent sensor is keyed 0xFFFF because its chip version is 0.
        static std::map<uint16_t, int32_t> plugged;
        const uint16_t key = c.options.silent ? 0xFFFF : c.options.chipVersion;
        if (!plugged.count(key)) {
            sim::SimCameraOptions options;
            options.sensor = c.options;
            plugged[key] = sim::SimCameraLine::Instance().Plug(kTavrel, options);
        }
        TavrelDevice t;
        EXPECT_EQ(t.Open(plugged[key]) == 1, c.opens) << std::hex << key;
        if (!c.opens) {
            EXPECT_EQ(t.device.Sensor(), nullptr);
            continue;
        }
        // 0x2E01 must get a driver that is a CSensorMT9F002 but not a CSensorMT9F001; 0x2E00 must
        // not.
        EXPECT_EQ(dynamic_cast<CSensorMT9F002*>(t.device.Sensor()) != nullptr &&
                      dynamic_cast<CSensorMT9F001*>(t.device.Sensor()) == nullptr,
                  c.newerChip)
            << std::hex << key;
    }
}

TEST(TavrelCamera, ReleaseStopsAndForgetsTheCamera) {
    TavrelDevice t;
    ASSERT_EQ(t.Open(SharedCamera(kTavrel, 3)), 1);
    ASSERT_EQ(t.device.ApplySettings(), 1);
    // Release drops the controller and sensor and zeroes FrameBytes, so SetWindow afterwards fails
    // with 0.
    EXPECT_EQ(t.device.Release(), 1);
    EXPECT_EQ(t.device.Controller(), nullptr);
    EXPECT_EQ(t.device.Sensor(), nullptr);
    EXPECT_EQ(t.device.FrameBytes(), 0u);
    EXPECT_EQ(t.device.SetWindow(0, 0, 640, 480, 0), 0);
}

}  // namespace
}  // namespace orvica::test
