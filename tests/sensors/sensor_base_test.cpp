/*
 * Checks what CSensorBase does for a driver that overrides nothing, and that GetState copies the
 * full state record of a real driver. Block getters answer from the stored record with its
 * supported flag, while the other defaults fail and leave outputs untouched. Aux queries answer
 * -1, and mode and variant are simply stored and returned.
 */
#include "sensors/sensor_base.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sensors/sensor_mt9f002.h"

namespace orvica {
namespace {

// A driver that overrides nothing.
class BareSensor : public CSensorBase {
public:
    BareSensor() : CSensorBase(nullptr, 0x48) {}
    // Exposes the protected state record so tests can fill in blocks directly.
    SensorState& Record() { return m_state; }
};

TEST(SensorBase, StateCopiesTheWholeRecord) {
    CSensorMT9F002 sensor(nullptr, 0x20);
    SensorState copy;
    // Filling with 0xA5 first means memcmp catches any byte, padding included, that GetState fails
    // to copy.
    std::memset(&copy, 0xA5, sizeof(copy));
    ASSERT_EQ(sensor.GetState(&copy), 1);
    EXPECT_EQ(std::memcmp(&copy, &sensor.State(), sizeof(copy)), 0);
    EXPECT_EQ(copy.maxWidth, 4608);
    EXPECT_EQ(copy.frameLength, 3431);
    EXPECT_EQ(copy.exposureTime.current, 1754);
    EXPECT_EQ(copy.pixelClock, 96000);
    EXPECT_EQ(copy.reserved7 + copy.reserved8 + copy.flag17, 3);
    // A null destination is refused with 0.
    EXPECT_EQ(sensor.GetState(nullptr), 0);
}

TEST(SensorBase, RecordGettersOfUnsupportedBlocksWriteZero) {
    BareSensor sensor;
    using Getter = int32_t (CSensorBase::*)(int32_t*);
    const Getter getters[] = {
        &CSensorBase::GetBlackLevel,    &CSensorBase::GetBlackLevelMin,
        &CSensorBase::GetBlackLevelMax, &CSensorBase::GetBlackLevelDefault,
        &CSensorBase::GetGainStepMin,   &CSensorBase::GetGainStepMax,
        &CSensorBase::GetGainStepDefault, &CSensorBase::GetGainStepCurrent,
    };
    for (Getter get : getters) {
        int32_t value = 99;
        EXPECT_EQ((sensor.*get)(&value), 0);
        EXPECT_EQ(value, 0);
        // Unsupported blocks return 0 and write 0, and a null output is accepted without a crash.
        EXPECT_EQ((sensor.*get)(nullptr), 0);
    }
    double seconds = 9.0;
    EXPECT_EQ(sensor.GetExposureSeconds(&seconds), 0);
    EXPECT_EQ(seconds, 0.0);
    EXPECT_EQ(sensor.GetMirrorVDefault(), 0);
    EXPECT_EQ(sensor.IsBlackLevelSupported(), 0);
}

TEST(SensorBase, RecordGettersAnswerTheSupportedFlag) {
    BareSensor sensor;
    // GetBlackLevel reads the block's third field (16), GetBlackLevelMax its second (255), and
    // each returns the block's last field, here 1.
    sensor.Record().blackLevel = SensorBlock{0, 255, 16, 8, 1};
    sensor.Record().exposureSeconds = SensorSecondsBlock{0.001, 10.0, 0.5, 0.1, 1};
    int32_t value = 0;
    EXPECT_EQ(sensor.GetBlackLevel(&value), 1);
    EXPECT_EQ(value, 16);
    EXPECT_EQ(sensor.GetBlackLevelMax(&value), 1);
    EXPECT_EQ(value, 255);
    double seconds = 0;
    EXPECT_EQ(sensor.GetExposureSecondsMax(&seconds), 1);
    EXPECT_EQ(seconds, 10.0);
    EXPECT_EQ(sensor.IsExposureSecondsSupported(), 1);
}

TEST(SensorBase, OtherDefaultsFailAndLeaveOutputsAlone) {
    BareSensor sensor;
    int32_t value = 42;
    uint32_t reg = 42;
    double celsius = 4.2;
    EXPECT_EQ(sensor.Probe(), 0);
    EXPECT_EQ(sensor.Initialize(), 0);
    EXPECT_EQ(sensor.GetGlobalGain(&value), 0);
    EXPECT_EQ(sensor.GetExposureTime(&value), 0);
    EXPECT_EQ(sensor.GetTriggerMode(&value), 0);
    EXPECT_EQ(sensor.GetChannelGain(1, &value), 0);
    EXPECT_EQ(sensor.ReadRegister(0x3000, &reg), 0);
    EXPECT_EQ(sensor.GetTemperature(&celsius), 0);
    // Unlike the block getters, these failed calls leave their outputs at the values set above.
    EXPECT_EQ(value, 42);
    EXPECT_EQ(reg, 42u);
    EXPECT_EQ(celsius, 4.2);
    EXPECT_EQ(sensor.SetWindow(0, 640, 0, 480, 0), 0);
    // These hooks return nothing; the test only requires that the defaults can be called without a
    // device.
    sensor.RestartStream();
    sensor.RearmFrame();
    sensor.StartMonitor();
    sensor.StopMonitor();
}

TEST(SensorBase, AuxGettersAnswerMinusOne) {
    BareSensor sensor;
    EXPECT_EQ(sensor.GetAuxOutput(), -1);
    EXPECT_EQ(sensor.GetAuxMode(), -1);
    EXPECT_EQ(sensor.IsAuxOutputSupported(), 0);
}

TEST(SensorBase, ModeAndVariantAreStored) {
    BareSensor sensor;
    EXPECT_EQ(sensor.SetMode(0x10000), 1);
    EXPECT_EQ(sensor.GetMode(), 0x10000);
    EXPECT_EQ(sensor.SetVariant(59), 1);
    EXPECT_EQ(sensor.Variant(), 59);
}

}  // namespace
}  // namespace orvica
