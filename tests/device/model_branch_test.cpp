/*
 * Checks which FPGA register writes the device object sends for each camera model when its data
 * width is set, along with a few model-specific paths: the direct-stream model's control byte, the
 * wide-output call to the sensor, the stop sequence, the alternate mode in register 144 and the
 * trigger mask. Each test opens a device with OpenedDevice on a shared simulated camera, with
 * unscripted frame reads and a fake 640 x 480 sensor. It then compares the camera's logged writes
 * or register state with the expected values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "device/device_test_support.h"

namespace orvica::test {
namespace {

using Writes = std::vector<std::pair<int, int>>;

// FPGA register writes (two-wire address 0x40, [register, 0, value]) in the
// order the camera received them.
Writes FpgaWrites(sim::SimCamera& camera) {
    // Keeps only bus write requests (0x30) to address 0x40 with a three-byte body, taking bytes 0
    // and 2 as register and value. One-byte pointer writes and reads are left out.
    Writes writes;
    for (const auto& e : camera.Log().Snapshot())
        if (e.request == 0x30 && e.index == 0x40 && e.data.size() == 3) writes.emplace_back(e.data[0], e.data[2]);
    return writes;
}

struct BranchCase {
    uint16_t model;
    int32_t mode;        // data-width mode asked for
    Writes expected;     // for a 640 x 480 window
};

class ModelBranches : public ::testing::TestWithParam<BranchCase> {};

// Width 640 = 0x0280, height 480 = 0x01E0.
TEST_P(ModelBranches, DataWidthAndGeometryWrites) {
    const BranchCase& c = GetParam();
    OpenedDevice d;
    ASSERT_TRUE(d.Open(c.model, 640, 480, /*scriptedFrames=*/false));
    // Clearing after the open leaves only the writes that SetDataWidth causes.
    d.camera->Log().Clear();
    d.device->SetDataWidth(c.mode);
    EXPECT_EQ(FpgaWrites(*d.camera), c.expected) << std::hex << c.model;
}

// Width and height arrive low byte first: 68 and 69 get 0x80 and 2, 64 and 65 get 0xE0 and 1.
// Model 0x31E0 sends the same bytes to 156/157 and 154/155. An empty list means no FPGA write at
// all.
INSTANTIATE_TEST_SUITE_P(
    Models, ModelBranches,
    ::testing::Values(
        BranchCase{0x3020, 1, {{60, 2}, {68, 0x80}, {69, 2}, {64, 0xE0}, {65, 1}}},
        BranchCase{0x3020, 0, {{60, 1}}},  // unchanged mode: nothing to apply
        BranchCase{0x30B0, 1, {{60, 2}, {68, 0x80}, {69, 2}, {64, 0xE0}, {65, 1}, {64, 192}}},
        BranchCase{0x30C0, 1, {{60, 2}, {68, 0x80}, {69, 2}, {64, 0xE0}, {65, 1}, {64, 34}, {108, 1}, {108, 0}}},
        BranchCase{0x30F0, 1, {{60, 2}, {68, 0x80}, {69, 2}, {64, 0xE0}, {65, 1}, {72, 0}, {73, 0}, {76, 0}, {77, 0}}},
        BranchCase{0x3100, 1,
                   {{60, 2}, {68, 0x80}, {69, 2}, {64, 0xE0}, {65, 1}, {72, 11}, {73, 0}, {76, 0}, {77, 0}, {104, 0}}},
        BranchCase{0x3130, 1, {{61, 1}, {68, 0x80}, {69, 2}, {64, 0xE0}, {65, 1}, {72, 20}, {73, 0}, {76, 136}, {77, 0}}},
        BranchCase{0x3130, 3, {}},  // the converter has no mode 3
        BranchCase{0x31E0, 1,
                   {{163, 2}, {156, 0x80}, {157, 2}, {154, 0xE0}, {155, 1}, {72, 20}, {73, 0}, {76, 136}, {77, 0}}},
        BranchCase{0x32B0, 1,
                   {{60, 2}, {68, 0x80}, {69, 2}, {64, 0xE0}, {65, 1}, {72, 39}, {73, 0}, {76, 79}, {77, 0}, {108, 1},
                    {108, 0}}},
        BranchCase{0x32E0, 1, {{60, 2}, {68, 0x80}, {69, 2}, {64, 0xE0}, {65, 1}, {72, 68}, {73, 0}, {76, 0}, {77, 0}}},
        BranchCase{0x3180, 0, {{60, 2}}},  // the serial head always sends two bytes
        BranchCase{0x3042, 1, {}}),  // no FPGA access; control byte instead
    [](const ::testing::TestParamInfo<BranchCase>& info) {
        // Names look like model3020_mode1. The buffer has room for the four hex digits and any int
        // mode.
        char name[32];
        std::snprintf(name, sizeof(name), "model%04X_mode%d", info.param.model, info.param.mode);
        return std::string(name);
    });

TEST(ModelBranches, DirectStreamModelSetsWidthThroughTheControlByte) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(0x3042, 640, 480, false));
    EXPECT_EQ(d.device->SetDataWidth(1), 0);  // its settings stop before the geometry
    EXPECT_EQ(d.camera->ControlByte(), 1);
    // With width mode 1, each pixel takes two bytes: 640 x 480 x 2 = 614400.
    EXPECT_EQ(d.device->FrameBytes(), 640u * 480u * 2u);
    d.device->SetDataWidth(0);
    EXPECT_EQ(d.camera->ControlByte(), 0);
}

TEST(ModelBranches, WideOutputSensorsHearTheModeFirst) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(0x3100, 640, 480, false));
    d.device->SetDataWidth(1);
    // The 0x3100 sensor receives wide output 1. On 0x3020 the fake keeps its starting -1, so that
    // sensor was never called.
    EXPECT_EQ(d.sensor->wideOutput, 1);
    OpenedDevice t;
    ASSERT_TRUE(t.Open(0x3020, 640, 480, false));
    t.device->SetDataWidth(1);
    EXPECT_EQ(t.sensor->wideOutput, -1);
}

TEST(ModelBranches, TavrelStopSequence) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(0x3020, 640, 480, false));
    d.camera->Log().Clear();
    const uint32_t restarts = d.camera->RequestCount(0xC0);
    d.device->StopStream();
    // Stopping writes 108 = 1, then 108 = 0, then 104 = 2, and sends exactly one 0xC0 request.
    EXPECT_EQ(FpgaWrites(*d.camera), (Writes{{108, 1}, {108, 0}, {104, 2}}));
    EXPECT_EQ(d.camera->RequestCount(0xC0), restarts + 1);
}

TEST(ModelBranches, AlternateModeThroughRegister144) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(0x3150, 640, 480, false));
    EXPECT_EQ(d.device->HasSpecialMode(), 1);
    EXPECT_EQ(d.device->SetSpecialMode(1), 1);
    // Mode 1 stores 15 and mode 0 stores 8 in register 144. A model without the mode returns 0
    // from both the query and the set.
    EXPECT_EQ(d.camera->Fpga().Get(144), 15);
    EXPECT_EQ(d.device->GetSpecialMode(), 1);
    EXPECT_EQ(d.device->SetSpecialMode(0), 1);
    EXPECT_EQ(d.camera->Fpga().Get(144), 8);

    OpenedDevice t;
    ASSERT_TRUE(t.Open(0x3020, 640, 480, false));
    EXPECT_EQ(t.device->HasSpecialMode(), 0);
    EXPECT_EQ(t.device->SetSpecialMode(1), 0);
}

TEST(ModelBranches, TriggerMaskOfTheSmallHeads) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(0x3170, 640, 480, false));
    EXPECT_EQ(d.device->SetTriggerMode(0xFF, 0), 1);
    // The 0xFF request is masked down: register 36 holds 0x83 afterwards.
    EXPECT_EQ(d.camera->Fpga().Get(36), 0x83);
}

}  // namespace
}  // namespace orvica::test
