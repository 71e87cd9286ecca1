/*
 * Tests the simulated MT9F002 on its own through raw byte transfers. A write sends a two-byte
 * big-endian register address and then zero or more 16-bit values, and a read returns values from
 * the last address written. Registers hold what was written, except the read-only chip version.
 * Readout decodes them into geometry, timing, gain and mirrors, grouped hold delays that decoding,
 * and soft reset stops streaming. Options choose chip version, line timing model, reset behaviour
 * and a sensor that never acknowledges.
 */
#include "sim/sim_sensor_mt9f002.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/sim_sensor.h"

namespace orvica::sim {
namespace {

class SimSensorTest : public ::testing::Test {
protected:
    explicit SimSensorTest(SimSensorOptions options = {})
        : sensor(SimSensor::Create(0x3020, options)) {}

    // Big-endian address then big-endian value, as one four-byte transfer.
    bool Write(uint16_t address, uint16_t value) {
        const std::array<uint8_t, 4> bytes{uint8_t(address >> 8), uint8_t(address),
                                           uint8_t(value >> 8), uint8_t(value)};
        return sensor->Write(bytes);
    }
    uint16_t Read(uint16_t address) {
        const std::array<uint8_t, 2> pointer{uint8_t(address >> 8), uint8_t(address)};
        EXPECT_TRUE(sensor->Write(pointer));
        std::array<uint8_t, 2> reply{};
        EXPECT_TRUE(sensor->Read(reply));
        return static_cast<uint16_t>(reply[0] << 8 | reply[1]);
    }

    std::unique_ptr<SimSensor> sensor;
};

TEST_F(SimSensorTest, AnswersTheChipVersionAtItsAddress) {
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->BusAddress(), 0x20);
    EXPECT_EQ(Read(0x0000), 0x2E01);
    // The write is acknowledged but leaves the chip version unchanged.
    EXPECT_TRUE(Write(0x0000, 0x1234));  // read-only
    EXPECT_EQ(Read(0x0000), 0x2E01);
}

TEST_F(SimSensorTest, PowerOnValuesTheHostReadsBeforeWriting) {
    EXPECT_EQ(Read(0x0344), 24);
    EXPECT_EQ(Read(0x0348), 4631);
    EXPECT_GE(Read(0x0382), 1);  // the host divides by (increment + 1) / 2
    EXPECT_EQ(Read(0x3040), 0x0041);
    EXPECT_FALSE(sensor->Readout().streaming);
}

TEST_F(SimSensorTest, BurstsWriteAndReadConsecutiveRegisters) {
    const std::array<uint8_t, 6> burst{0x30, 0x56, 0x11, 0x20, 0x11, 0x30};
    ASSERT_TRUE(sensor->Write(burst));
    // Burst values land in consecutive registers two addresses apart, 0x3056 then 0x3058, and a
    // four-byte read walks the same way.
    EXPECT_EQ(sensor->PeekRegister(0x3056), 0x1120);
    EXPECT_EQ(sensor->PeekRegister(0x3058), 0x1130);
    const std::array<uint8_t, 2> pointer{0x30, 0x56};
    ASSERT_TRUE(sensor->Write(pointer));
    std::array<uint8_t, 4> reply{};
    ASSERT_TRUE(sensor->Read(reply));
    EXPECT_EQ(reply, (std::array<uint8_t, 4>{0x11, 0x20, 0x11, 0x30}));
}

TEST_F(SimSensorTest, MalformedTransfersAreNotAcknowledged) {
    // A transfer needs the address plus whole 16-bit values, so one byte, three bytes and empty
    // transfers all fail.
    EXPECT_FALSE(sensor->Write(std::array<uint8_t, 1>{0x30}));
    EXPECT_FALSE(sensor->Write(std::array<uint8_t, 3>{0x30, 0x12, 0x00}));
    EXPECT_FALSE(sensor->Write(std::span<const uint8_t>()));
    EXPECT_FALSE(sensor->Read(std::span<uint8_t>()));
}

TEST_F(SimSensorTest, GroupedHoldDelaysTheWindowUntilReleased) {
    ASSERT_TRUE(Write(0x0104, 1));
    ASSERT_TRUE(Write(0x034C, 1152));
    ASSERT_TRUE(Write(0x3040, 0x01C7));
    // Register reads and the decoded readout differ while the hold is set: the register shows
    // 1152, the readout still 4608.
    EXPECT_EQ(Read(0x034C), 1152);  // reads see the new value at once
    EXPECT_EQ(sensor->Readout().outputWidth, 4608);
    EXPECT_EQ(sensor->Readout().subsample, 1);
    ASSERT_TRUE(Write(0x0104, 0));
    EXPECT_EQ(sensor->Readout().outputWidth, 1152);
    EXPECT_EQ(sensor->Readout().subsample, 4);
}

TEST_F(SimSensorTest, SoftResetStopsStreamingAndRestoresPowerOn) {
    ASSERT_TRUE(Write(0x301A, 0x0044));
    ASSERT_TRUE(Write(0x034C, 1024));
    EXPECT_TRUE(sensor->Readout().streaming);
    ASSERT_TRUE(Write(0x301A, 0x0001));
    EXPECT_FALSE(sensor->Readout().streaming);
    EXPECT_EQ(Read(0x034C), 4608);
    // The reset bit reads back clear after the reset.
    EXPECT_EQ(Read(0x301A) & 0x0001, 0);
}

TEST_F(SimSensorTest, RegistersHoldTheLastValueWritten) {
    for (uint16_t address : {0x301A, 0x0342, 0x3012, 0x0340, 0x3040, 0x0344, 0x034E}) {
        ASSERT_TRUE(Write(address, 0x0ABC));
        EXPECT_EQ(Read(address), 0x0ABC) << std::hex << address;
    }
}

struct ReadoutCase {
    const char* name;
    uint16_t readMode;
    int32_t subsample;
    int32_t lineLength;  // host model: 3x / 2x / 2x register 0x0342
    bool mirrorH, mirrorV;
};

class SimSensorReadoutTest : public SimSensorTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(SimSensorReadoutTest, DecodesReadModeAndTiming) {
    const ReadoutCase& c = GetParam();
    ASSERT_TRUE(Write(0x3040, c.readMode));
    ASSERT_TRUE(Write(0x0342, 1000));
    ASSERT_TRUE(Write(0x0340, 900));
    ASSERT_TRUE(Write(0x3012, 321));
    ASSERT_TRUE(Write(0x305E, 0x1160));  // 96 / 64 = 1.5
    ASSERT_TRUE(Write(0x0344, 24 + 64));
    const SimSensorReadout out = sensor->Readout();
    EXPECT_EQ(out.subsample, c.subsample);
    EXPECT_EQ(out.lineLengthPixelClocks, c.lineLength);
    EXPECT_EQ(out.pixelClockKHz, 96000);
    EXPECT_EQ(out.frameLengthLines, 900);
    EXPECT_EQ(out.exposureLines, 321);
    EXPECT_EQ(out.gainPercent, 150);
    // Readout x start is the register less 24: 88 becomes 64.
    EXPECT_EQ(out.xStart, 64);
    EXPECT_EQ(out.mirrorH, c.mirrorH);
    EXPECT_EQ(out.mirrorV, c.mirrorV);
}

// Read mode 0x0041 is full, 0x00C3 half (subsample 2) and 0x01C7 quarter (4). 0xC041 is full mode
// with bits 15 and 14 set, which turns both mirror flags on. Line length is 3 × 1000 clocks in
// full mode and 2 × 1000 otherwise, at 96 MHz.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimSensorReadoutTest,
    ::testing::Values(ReadoutCase{"Full", 0x0041, 1, 3000, false, false},
                      ReadoutCase{"Half", 0x00C3, 2, 2000, false, false},
                      ReadoutCase{"Quarter", 0x01C7, 4, 2000, false, false},
                      ReadoutCase{"MirroredFull", 0xC041, 1, 3000, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

class SimSensorPllTiming : public SimSensorTest {
protected:
    SimSensorPllTiming() : SimSensorTest({.lineTime = SimLineTime::PllModel}) {}
};

TEST_F(SimSensorPllTiming, LineIsThreeClocksPerCountAt48MHz) {
    ASSERT_TRUE(Write(0x0342, 1640));
    // Under the PLL model each 0x0342 count is 3 clocks, so 1640 gives 4920.
    EXPECT_EQ(sensor->Readout().lineLengthPixelClocks, 4920);
    EXPECT_EQ(sensor->Readout().pixelClockKHz, 48000);
}

class SimSensorKeepsRegisters : public SimSensorTest {
protected:
    SimSensorKeepsRegisters() : SimSensorTest({.softResetRestoresDefaults = false}) {}
};

TEST_F(SimSensorKeepsRegisters, SoftResetStopsStreamingOnly) {
    ASSERT_TRUE(Write(0x0344, 88));
    ASSERT_TRUE(Write(0x301A, 0x0044));
    ASSERT_TRUE(Write(0x0104, 1));
    ASSERT_TRUE(Write(0x301A, 0x0001));
    EXPECT_FALSE(sensor->Readout().streaming);
    EXPECT_EQ(Read(0x0344), 88);
    EXPECT_EQ(Read(0x0104), 0);  // the hold does not survive a reset
    // The decoded x start still follows the kept register, 88 less 24.
    EXPECT_EQ(sensor->Readout().xStart, 64);
}

class SimSensorSilent : public SimSensorTest {
protected:
    SimSensorSilent() : SimSensorTest({.silent = true}) {}
};

TEST_F(SimSensorSilent, NeverAcknowledges) {
    EXPECT_FALSE(sensor->Write(std::array<uint8_t, 2>{0, 0}));
    std::array<uint8_t, 2> reply{};
    EXPECT_FALSE(sensor->Read(reply));
}

TEST(SimSensorCreate, OtherChipVersionAndUnknownProducts) {
    auto older = SimSensor::Create(0x3020, {.chipVersion = 0x2E00});
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->PeekRegister(0x0000), 0x2E00);
    // An unknown product id yields no sensor.
    EXPECT_EQ(SimSensor::Create(0x9999, {}), nullptr);
}

}  // namespace
}  // namespace orvica::sim
