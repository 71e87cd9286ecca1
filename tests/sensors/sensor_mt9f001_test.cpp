/*
 * Exercises the older-chip driver on a fake controller whose sensor reports chip version 0x2E00,
 * checking where it matches the newer driver and where it differs. It shares the newer driver's
 * default state and window programming. It initializes without the newer chip's tuning writes,
 * reads every register address from the sensor, and its restart and re-arm calls cause no bus
 * traffic.
 */
#include "sensors/sensor_mt9f001.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fake_controller.h"

namespace orvica::test {
namespace {

class MT9F001Test : public ::testing::Test {
protected:
    MT9F001Test() : camera(MakeCamera({.chipVersion = 0x2E00})), sensor(camera.get(), 0x20) {}
    uint16_t Reg(uint16_t address) { return camera->Sensor().PeekRegister(address); }
    bool Wrote(uint16_t address) {
        const auto w = camera->Writes();
        return std::any_of(w.begin(), w.end(), [&](const BusEvent& e) {
            return e.kind == BusEvent::SensorWrite && e.address == address;
        });
    }

    std::unique_ptr<FakeController> camera;
    CSensorMT9F001 sensor;
};

TEST_F(MT9F001Test, SharesTheRecordDefaults) {
    CSensorMT9F002 newer(nullptr, 0x20);
    // The newer driver built without a controller serves only as a source of defaults; the byte
    // comparison needs both records to be identical.
    EXPECT_EQ(std::memcmp(&newer.State(), &sensor.State(), sizeof(SensorState)), 0);
}

TEST_F(MT9F001Test, InitializeStreamsTheDefaultWindowWithoutTheNewerChipsTuning) {
    ASSERT_EQ(sensor.Probe(), 1);
    ASSERT_EQ(sensor.Initialize(), 1);
    const auto out = camera->Sensor().Readout();
    EXPECT_TRUE(out.streaming);
    EXPECT_EQ(out.outputWidth, 4608);
    EXPECT_EQ(out.outputHeight, 3288);
    EXPECT_EQ(out.exposureLines, 3422);
    EXPECT_EQ(Reg(0x305E), 0x1140);
    EXPECT_EQ(camera->fpga[0x90], 1);
    // 0x3ED8 and 0x31C6 are written in the newer driver's tuning block and must stay untouched
    // here.
    EXPECT_FALSE(Wrote(0x3ED8));
    EXPECT_FALSE(Wrote(0x31C6));
}

TEST_F(MT9F001Test, WindowProgramsTheSensorAndBoard) {
    ASSERT_EQ(sensor.SetWindow(0, 4608, 0, 3288, 2), 1);
    EXPECT_EQ(Reg(0x034C), 1152);
    EXPECT_EQ(Reg(0x034E), 822);
    EXPECT_EQ(Reg(0x0342), 1036);
    // Board bytes 13 and 14 hold the output height big-endian: 0x0336 is 822, a quarter of 3288.
    // The record's line length is 2 × 1036.
    EXPECT_EQ(camera->board[13], 0x03);
    EXPECT_EQ(camera->board[14], 0x36);
    EXPECT_EQ(sensor.State().lineLength, 2072);
    // An odd x in full mode is refused, as with the newer driver.
    EXPECT_EQ(sensor.SetWindow(1, 640, 0, 480, 0), 0);
}

TEST_F(MT9F001Test, RegisterReadStaysOnTheSensor) {
    camera->board[10] = 0x21;
    uint32_t value = 0;
    // Unlike the newer driver, address bit 0x8000 does not switch this read to the board bank.
    ASSERT_EQ(sensor.ReadRegister(0x800A, &value), 1);
    EXPECT_EQ(camera->Only({BusEvent::BoardRead}).size(), 0u);
    EXPECT_EQ(camera->log, (std::vector<BusEvent>{{BusEvent::SensorRead, 0x800A, 0}}));
}

TEST_F(MT9F001Test, HasNoRestartOrRearm) {
    sensor.RestartStream();
    sensor.RearmFrame();
    EXPECT_TRUE(camera->log.empty());
}

}  // namespace
}  // namespace orvica::test
