#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "device/device_test_support.h"
#include "platform/clock.h"

namespace orvica::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kTavrel = 0x3020;

// The device object streaming from a simulated Tavrel camera: real
// controller, real sensor driver, the camera's own frame stream.
class TavrelStreaming : public ::testing::Test {
protected:
    void Open(int slot, int32_t width, int32_t height, int32_t dataWidth) {
        const int32_t index = SharedCamera(kTavrel, slot);
        lineIndex = index;
        camera = sim::SimCameraLine::Instance().Camera(index);
        device.CreateController(nullptr);
        device.SetModel(kTavrel);
        const int32_t number = NumberOfPath(*device.Controller(), camera->Path());
        ASSERT_EQ(device.OpenDevice(number), 1);
        ASSERT_EQ(device.SetDataWidth(dataWidth), 1);
        ASSERT_EQ(device.SetWindow(0, 0, width, height, 0), 1);
        frame.assign(static_cast<size_t>(width) * height * (dataWidth ? 2 : 1), 0);
    }

    // The next frame's result within a deadline: 3 frame, 1 failure.
    int32_t Next(uint32_t deadlineMs = 5000) {
        const uint32_t start = platform::TickCount();
        int32_t r = 2;
        while (r == 2 && platform::TickCount() - start < deadlineMs) r = device.WaitFrame(200);
        if (r == 3) device.GetFrame(frame.data(), 1);
        return r;
    }

    void TearDown() override {
        device.Release();
        if (camera && !camera->Present()) sim::SimCameraLine::Instance().Replug(lineIndex);
    }

    COrvicaVexaSimpleSdk device;
    std::shared_ptr<sim::SimCamera> camera;
    int32_t lineIndex = -1;
    std::vector<uint8_t> frame;
};

TEST_F(TavrelStreaming, FramesShowTheSceneAtTheWindowInOrder) {
    Open(4, 640, 480, 0);
    ASSERT_EQ(device.StartAcquisition(0), 1);
    // The counter is the one of the last header read; the worker may already
    // hold the next frame's header when a frame is handed over, so the
    // counter runs at most a frame or two ahead and never goes back.
    uint8_t counters[5] = {};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Next(), 3) << i;
        counters[i] = device.FrameCounter();
    }
    for (int i = 1; i < 5; ++i)
        EXPECT_LE(static_cast<uint8_t>(counters[i] - counters[i - 1]), 8) << i;
    EXPECT_GE(static_cast<uint8_t>(counters[4] - counters[0]), 1);
    EXPECT_EQ(device.FrameBytes(), 640u * 480u);
    EXPECT_EQ(camera->Fpga().FrameWidth(), 640u);
    EXPECT_EQ(camera->Fpga().FrameHeight(), 480u);
    EXPECT_EQ(camera->Fpga().Get(8) & 0xFF, camera->FrameCounter() & 0xFF);
    EXPECT_EQ(device.StopAcquisition(), 1);
}

// A quarter-resolution frame sees the whole field: chart patches, their
// borders and the grey ramp make many distinct levels. Two small windows at
// different places see different parts of it.
TEST_F(TavrelStreaming, WindowSelectsThePartOfTheScene) {
    Open(4, 4608, 3288, 0);
    ASSERT_EQ(device.SetWindow(0, 0, 4608, 3288, 2), 1);
    frame.assign(1152 * 822, 0);
    ASSERT_EQ(device.StartAcquisition(0), 1);
    ASSERT_EQ(Next(), 3);
    EXPECT_EQ(device.FrameBytes(), 1152u * 822u);
    std::set<uint8_t> whole(frame.begin(), frame.end());
    EXPECT_GE(whole.size(), 12u);
    device.StopAcquisition();

    std::vector<uint8_t> corners[2];
    const int32_t xs[2] = {0, 2304}, ys[2] = {0, 1600};
    frame.assign(640 * 480, 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(device.SetWindow(xs[i], ys[i], 640, 480, 0), 1);
        ASSERT_EQ(device.StartAcquisition(0), 1);
        ASSERT_EQ(Next(), 3);
        corners[i] = frame;
        device.StopAcquisition();
    }
    EXPECT_NE(corners[0], corners[1]);
}

TEST_F(TavrelStreaming, TwoByteSamplesCarryTwelveBitsAtTheTop) {
    Open(4, 640, 480, 1);
    ASSERT_EQ(camera->Fpga().BytesPerPixel(), 2u);
    ASSERT_EQ(device.StartAcquisition(0), 1);
    ASSERT_EQ(Next(), 3);
    size_t nonZero = 0;
    for (size_t i = 0; i < frame.size(); i += 2) {
        const uint16_t sample = static_cast<uint16_t>(frame[i] | (frame[i + 1] << 8));
        ASSERT_EQ(sample & 0xF, 0) << i;
        nonZero += sample != 0;
    }
    EXPECT_GT(nonZero, frame.size() / 4);
    device.StopAcquisition();
}

TEST_F(TavrelStreaming, InjectedDataFailuresRecoverUpToFour) {
    Open(4, 640, 480, 0);
    camera->FailDataReads(4);
    ASSERT_EQ(device.StartAcquisition(0), 1);
    EXPECT_EQ(Next(), 3);
    EXPECT_FALSE(device.TransferFailed());
    device.StopAcquisition();

    camera->FailDataReads(5);
    ASSERT_EQ(device.StartAcquisition(0), 1);
    EXPECT_EQ(Next(), 1);
    EXPECT_TRUE(device.TransferFailed());
    device.StopAcquisition();
}

TEST_F(TavrelStreaming, TruncatedFrameIsDroppedAndStreamingGoesOn) {
    Open(4, 640, 480, 0);
    ASSERT_EQ(device.StartAcquisition(0), 1);
    ASSERT_EQ(Next(), 3);
    camera->TruncateNextFrame(1000);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Next(), 3) << i;
    EXPECT_FALSE(device.TransferFailed());
    device.StopAcquisition();
}

TEST_F(TavrelStreaming, UnplugMidFrameEndsTheLoopPromptly) {
    Open(5, 640, 480, 0);
    ASSERT_EQ(device.StartAcquisition(0), 1);
    ASSERT_EQ(Next(), 3);
    const auto start = Clock::now();
    camera->UnplugDuringNextFrame(100000);
    int32_t r = 3;
    while (r == 3) r = Next();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(device.StopAcquisition(), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(TavrelStreaming, StopWhileAFrameIsOnTheWayReturnsPromptly) {
    Open(4, 4608, 3288, 0);
    ASSERT_EQ(device.StartAcquisition(0), 1);
    // Stop only once the worker has a read waiting in the driver.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (camera->PendingReads() == 0 && Clock::now() < deadline)
        platform::SleepMs(1);
    const auto start = Clock::now();
    // Without the abort the worker would sit out the frame's 5 s time-out.
    EXPECT_EQ(device.StopAcquisition(), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(camera->PendingReads(), 0u);
}

TEST_F(TavrelStreaming, SingleFrameCapture) {
    Open(4, 640, 480, 0);
    EXPECT_EQ(device.CaptureOne(), 0);
    EXPECT_FALSE(device.TransferFailed());
    EXPECT_EQ(device.GetFirstFrame(frame.data(), 1), 0);
    std::set<uint8_t> levels(frame.begin(), frame.end());
    EXPECT_GE(levels.size(), 2u);
}

}  // namespace
}  // namespace orvica::test

namespace orvica::test {
namespace {

// The direct-stream model sends whole frames on its own pipe, without header.
TEST(DirectStreaming, WholeFramesArriveThroughTheDirectPipe) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(0x3042, 640, 480, /*scriptedFrames=*/false));
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    std::vector<uint8_t> frame(640 * 480);
    for (int i = 0; i < 3; ++i) {
        const uint32_t start = platform::TickCount();
        int32_t r = 2;
        while (r == 2 && platform::TickCount() - start < 5000) r = d.device->WaitFrame(200);
        ASSERT_EQ(r, 3) << i;
        d.device->GetFrame(frame.data(), 1);
    }
    EXPECT_EQ(d.device->StopAcquisition(), 1);
    EXPECT_FALSE(d.device->Running());
}

}  // namespace
}  // namespace orvica::test
