/*
 * Runs sensor drivers end to end against the simulated camera line: a simulated camera is plugged
 * in, the real USB controller enumerates and selects it, and the driver factory picks a driver
 * from what the sensor answers. Effects are read back from the simulated sensor's readout and
 * registers. The tests cover probing, initialising and changing window, exposure and gain,
 * choosing a different driver for an older chip, and a sensor that never answers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "device/orvica_cy3_cam.h"
#include "sensors/sensor_factory.h"
#include "sensors/sensor_mt9f001.h"
#include "sensors/sensor_mt9f002.h"
#include "sim/sim_camera_line.h"

namespace orvica {
namespace {

// A camera of the simulated line opened through the real controller: the
// driver reaches the sensor through USB requests, the two-wire bus and the
// simulated board.
class SensorThroughController : public ::testing::Test {
protected:
    // Helper with ASSERTs, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test when
    // plugging or selection fails.
    void Open(const sim::SimCameraOptions& options = {}) {
        auto& line = sim::SimCameraLine::Instance();
        m_index = line.Plug(0x3020, options);
        camera = line.Camera(m_index);
        controller = std::make_unique<COrvicaCy3Cam>();
        controller->Enumerate();
        int32_t tableIndex = -1;
        // Finds the enumeration entry whose path matches the camera just plugged in; other cameras
        // on the shared line may also be listed.
        for (int32_t i = 0; i < controller->Table().Count(); ++i) {
            if (camera->Path() == controller->Table().Entry(i).path) tableIndex = i;
        }
        ASSERT_GE(tableIndex, 0);
        // The qualified call uses the CFx3Api version of SelectDevice, skipping any override in
        // COrvicaCy3Cam.
        ASSERT_TRUE(controller->CFx3Api::SelectDevice(tableIndex));
    }
    // Unplugs the simulated camera so the next test starts without it on the process-wide line.
    ~SensorThroughController() override {
        if (m_index >= 0) sim::SimCameraLine::Instance().Unplug(m_index);
    }
    CControllerBase& Bus() { return *controller; }

    std::shared_ptr<sim::SimCamera> camera;
    std::unique_ptr<COrvicaCy3Cam> controller;

private:
    int32_t m_index = -1;
};

TEST_F(SensorThroughController, OpensProbesAndInitialises) {
    ASSERT_NO_FATAL_FAILURE(Open());
    auto driver = CreateSensorDriver(0x3020, &Bus());
    ASSERT_NE(driver, nullptr);
    // The factory chooses the driver class from what the sensor answers, so the default simulated
    // sensor must yield CSensorMT9F002.
    EXPECT_EQ(typeid(*driver), typeid(CSensorMT9F002));
    ASSERT_EQ(driver->Probe(), 1);
    ASSERT_EQ(driver->Initialize(), 1);

    sim::SimSensor& sensor = *camera->Sensor();
    auto out = sensor.Readout();
    EXPECT_TRUE(out.streaming);
    EXPECT_EQ(out.outputWidth, 4608);
    EXPECT_EQ(out.outputHeight, 3288);
    EXPECT_EQ(out.exposureLines, 3422);
    EXPECT_EQ(out.gainPercent, 100);

    // With the last argument 1 the readout below expects subsample 2, halving 4608 × 3288 to 2304
    // × 1644.
    ASSERT_EQ(driver->SetWindow(0, 4608, 0, 3288, 1), 1);
    ASSERT_EQ(driver->SetExposureTime(500), 1);
    ASSERT_EQ(driver->SetGlobalGain(96), 1);
    out = sensor.Readout();
    EXPECT_EQ(out.subsample, 2);
    EXPECT_EQ(out.outputWidth, 2304);
    EXPECT_EQ(out.outputHeight, 1644);
    EXPECT_EQ(out.exposureLines, 1829);  // 500 / (2624 x 10 / 96000)
    EXPECT_EQ(out.gainPercent, 150);
    // Expects 1790, the new output height 1644 plus 146.
    EXPECT_EQ(sensor.PeekRegister(0x0340), 1644 + 146);

    uint32_t status = 0xFF;
    ASSERT_EQ(driver->ReadRegister(0x800A, &status), 1);
    EXPECT_EQ(status & 0x80, 0u);  // the board finished configuring
}

TEST_F(SensorThroughController, OlderChipGetsItsOwnDriver) {
    sim::SimCameraOptions options;
    // Only the chip version differs from the default, and it alone must switch the factory to
    // CSensorMT9F001.
    options.sensor.chipVersion = 0x2E00;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    auto driver = CreateSensorDriver(0x3020, &Bus());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(typeid(*driver), typeid(CSensorMT9F001));
}

TEST_F(SensorThroughController, SilentSensorFailsSelection) {
    sim::SimCameraOptions options;
    options.sensor.silent = true;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    // A sensor that never answers leaves the factory with no driver, so it returns null.
    EXPECT_EQ(CreateSensorDriver(0x3020, &Bus()), nullptr);
}

}  // namespace
}  // namespace orvica
