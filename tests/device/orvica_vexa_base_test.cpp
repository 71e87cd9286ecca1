/*
 * Tests the device base object against the scripted frame source and sensor that OpenedDevice
 * wires in. It covers buffer sizing from the window and sample width, the frame time-out derived
 * from exposure, window change tracking, frame copies in each readout order, and the acquisition
 * worker's streaming, failure and shutdown paths. Frames reach the worker only as Permit releases
 * them (a count, or -1 where a test needs an endless stream), so each streaming test controls how
 * many frames can arrive. WaitFrame results are 2 while nothing new is there, 3 for a new frame
 * and 1 once the transfer has failed.
 */
#include "device/orvica_vexa_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "device/device_test_support.h"
#include "platform/clock.h"

namespace orvica::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kTavrel = 0x3020;

// Waits (with a deadline) until the device reports a frame or a failure.
int32_t WaitForResult(COrvicaVexaBase& device, uint32_t deadlineMs = 5000) {
    // Unsigned subtraction keeps the elapsed time right across a tick-count wrap. The 100 ms
    // slices bound how far past the deadline a call can run. If no frame or failure came in time,
    // the 2 comes back unchanged.
    const uint32_t start = platform::TickCount();
    int32_t result = 2;
    while (result == 2 && platform::TickCount() - start < deadlineMs) result = device.WaitFrame(100);
    return result;
}

// Reads the first four bytes in host byte order, matching the filler in FramesArriveInOrder that
// copies the counter there; the frame must hold at least four bytes.
uint32_t CounterOf(const std::vector<uint8_t>& frame) {
    uint32_t counter = 0;
    std::memcpy(&counter, frame.data(), 4);
    return counter;
}

// ---- buffer sizing -------------------------------------------------------------

struct SizingCase {
    // A dataWidthMode of 0 leaves the default sample width, because SetDataWidth is only called
    // for nonzero modes.
    int32_t width, height, dataWidthMode;
    uint32_t frameBytes, bufferBytes;
};

class BufferSizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P(BufferSizing, FrameBytesAndBuffersFollowTheWindow) {
    const SizingCase& c = GetParam();
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, c.width, c.height));
    if (c.dataWidthMode) {
        ASSERT_EQ(d.device->SetDataWidth(c.dataWidthMode), 1);
    }
    // Sizes are checked only after ApplySettings, which must also leave the settings clean.
    ASSERT_EQ(d.device->ApplySettings(), 1);
    EXPECT_EQ(d.device->FrameBytes(), c.frameBytes);
    EXPECT_EQ(d.device->ReadBufferSize(), c.bufferBytes);
    EXPECT_EQ(d.device->ReadBufferSize() % 8192, 0u);
    EXPECT_FALSE(d.device->SettingsDirty());
}

// The two-byte modes 1 and 2 double FrameBytes, so 640 x 480 gives 614400. The read buffer is a
// whole number of 8192-byte blocks but need not grow with the frame: 640 x 480 keeps 933888 (114
// blocks) in all three modes.
INSTANTIATE_TEST_SUITE_P(Windows, BufferSizing,
                         ::testing::Values(SizingCase{640, 480, 0, 307200, 933888},
                                           SizingCase{1000, 1000, 0, 1000000, 2547712},
                                           SizingCase{640, 480, 1, 614400, 933888},
                                           SizingCase{640, 480, 2, 614400, 933888},
                                           SizingCase{4608, 3288, 0, 15151104, 32358400},
                                           SizingCase{1152, 822, 1, 1893888, 2433024}),
                         [](const ::testing::TestParamInfo<SizingCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    "_mode" + std::to_string(info.param.dataWidthMode);
                         });

// Index 32 is one past GetMaxDevices and -1 is below zero, so both miss the table. With no model
// set, OpenDevice refuses even index 0.
TEST(DeviceBase, TableQueriesWithoutACamera) {
    COrvicaVexaSimpleSdk device;
    EXPECT_EQ(device.GetMaxDevices(), 32);
    device.CreateController(nullptr);
    EXPECT_EQ(device.GetDeviceEntryNumber(32), -1);
    EXPECT_EQ(device.GetDeviceEntryNumber(-1), -1);
    EXPECT_EQ(device.GetVendorId(32), 0);
    EXPECT_EQ(device.GetModel(), -1);
    EXPECT_EQ(device.OpenDevice(0), 0);  // no model set
}

// Each call has its own failure value: -1 for the aux getters, 0 for setters, state and copies, 2
// for CaptureOne and WaitFrame, and -2 for GetFirstFrame. Callers must check each method's own
// value rather than one common error code.
TEST(DeviceBase, OperationsWithoutSensorOrControllerFail) {
    COrvicaVexaSimpleSdk device;
    EXPECT_EQ(device.GetAuxOutput(), -1);
    EXPECT_EQ(device.GetAuxMode(), -1);
    EXPECT_EQ(device.SetWindow(0, 0, 640, 480, 0), 0);
    EXPECT_EQ(device.StartAcquisition(0), 0);
    EXPECT_EQ(device.CaptureOne(), 2);
    EXPECT_EQ(device.GetState(nullptr), 0);
    EXPECT_EQ(device.GetFirstFrame(nullptr, 0), -2);
    uint8_t frame[16];
    EXPECT_EQ(device.CopyFrame(frame, sizeof(frame), 0, 0), 0);
    EXPECT_EQ(device.WaitFrame(0), 2);
}

TEST(DeviceBase, NoFrameBeforeTheFirstOneArrives) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    // Acquisition runs, but no permit was given, so no frame can arrive and WaitFrame times out
    // with 2.
    EXPECT_EQ(d.device->WaitFrame(20), 2);
    d.device->StopAcquisition();
}

// ---- exposure and frame time-out ---------------------------------------------------

TEST(DeviceBase, LongExposuresStretchTheFrameTimeout) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 640, 480));
    // Above 50000 the time-out is the exposure divided by five (100000 gives 20000, 50005 gives
    // 10001). At 50000 and below it stays at the 5000 ms floor.
    struct {
        int32_t exposure;
        uint32_t timeoutMs;
    } cases[] = {{100000, 20000}, {50000, 5000}, {50005, 10001}, {1754, 5000}};
    for (const auto& c : cases) {
        EXPECT_EQ(d.device->SetExposureTime(c.exposure), 1);
        EXPECT_EQ(d.device->FrameTimeoutMs(), c.timeoutMs) << c.exposure;
    }
    // The seconds setter follows its own rule: 3.0 s sets 4000 ms, and 1.0 s keeps the previous
    // 4000 rather than resetting it.
    d.device->SetExposureSeconds(3.0);
    EXPECT_EQ(d.device->FrameTimeoutMs(), 4000u);
    d.device->SetExposureSeconds(1.0);  // short exposures leave it alone
    EXPECT_EQ(d.device->FrameTimeoutMs(), 4000u);
}

// ---- window ---------------------------------------------------------------------

TEST(DeviceBase, UnchangedWindowKeepsTheSettingsClean) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 640, 480));
    ASSERT_EQ(d.device->ApplySettings(), 1);
    ASSERT_FALSE(d.device->SettingsDirty());
    // windowCalls counts window writes reaching the sensor; resubmitting the current window must
    // not add one.
    const int calls = d.sensor->windowCalls;

    EXPECT_EQ(d.device->SetWindow(0, 0, 640, 480, 0), 1);
    EXPECT_FALSE(d.device->SettingsDirty());
    EXPECT_EQ(d.sensor->windowCalls, calls);

    // A different size does reach the sensor and marks the settings dirty until the next
    // ApplySettings.
    EXPECT_EQ(d.device->SetWindow(0, 0, 320, 240, 0), 1);
    EXPECT_TRUE(d.device->SettingsDirty());
    int32_t x, y, w, h, m;
    EXPECT_EQ(d.device->GetWindow(&x, &y, &w, &h, &m), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(d.device->SetWindow(0, 0, 320, 240, 7), 0);  // the sensor refuses
}

// ---- pass-through shapes -------------------------------------------------------------

TEST(DeviceBase, PassThroughShapes) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 640, 480));
    EXPECT_EQ(d.device->GetGlobalGain(), 77);  // value: the variable even on failure
    EXPECT_EQ(d.device->GetMirrorH(), 0);      // guarded: nothing on failure
    EXPECT_EQ(d.device->GetMaxWidth(), 4608);  // field
    EXPECT_EQ(d.device->GetAuxOutput(), -1);   // forward of the sensor default
    EXPECT_EQ(d.device->Reserved31(), -1);
    EXPECT_EQ(d.device->Reserved9(), 0);
}

TEST(DeviceBase, DirectStreamModelRefusesFpgaRegisters) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(0x3042, 640, 480));
    // 0x3042 is the direct-stream model. Its bus register writes return 0, and reads return 0 and
    // clear ok. The Tavrel model round-trips 0x5A through register 7.
    EXPECT_EQ(d.device->IsDirectStreamModel(), 1);
    EXPECT_EQ(d.device->WriteBusRegister(7, 1), 0);
    // ok starts at 1 so the check proves that ReadBusRegister clears it.
    int32_t ok = 1;
    EXPECT_EQ(d.device->ReadBusRegister(7, &ok), 0);
    EXPECT_EQ(ok, 0);

    OpenedDevice t;
    ASSERT_TRUE(t.Open(kTavrel, 640, 480));
    EXPECT_EQ(t.device->WriteBusRegister(7, 0x5A), 1);
    EXPECT_EQ(t.device->ReadBusRegister(7, &ok), 0x5A);
    EXPECT_EQ(ok, 1);
}

// ---- frame copies ------------------------------------------------------------------

struct OrientationCase {
    int32_t readoutOrder;
    int32_t topDown;
    std::vector<uint8_t> expected;  // 3 x 2 frame 1 2 3 / 4 5 6
};

class FrameOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(FrameOrientation, CopyFollowsTheReadoutOrder) {
    const OrientationCase& c = GetParam();
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 3, 2));
    d.sensor->SetReadoutOrder(c.readoutOrder);
    // The filler writes 1 to 6 in transfer order, so each expected vector shows where every
    // received byte lands.
    d.scripted->SetFiller([](uint8_t* data, uint32_t size, uint32_t) {
        for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i + 1);
    });
    d.scripted->Permit(1);
    // CaptureOne returns 0 for the one permitted frame; TransferFailed is the separate check that
    // it was accepted.
    EXPECT_EQ(d.device->CaptureOne(), 0);
    ASSERT_FALSE(d.device->TransferFailed());
    std::vector<uint8_t> out(6, 0);
    EXPECT_EQ(d.device->CopyFrame(out.data(), 6, 1, c.topDown), 1);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(d.device->CopyFrame(out.data(), 5, 1, c.topDown), 0);  // buffer too small
}

// With topDown 0, orders 0 and 1 copy the rows bottom-first (4 5 6 / 1 2 3), order 3 keeps them as
// received, order 2 reverses the whole frame and order 4 mirrors each row. topDown 1 flips each
// result vertically, so order 2 becomes 3 2 1 / 6 5 4.
INSTANTIATE_TEST_SUITE_P(
    ReadoutOrders, FrameOrientation,
    ::testing::Values(OrientationCase{0, 0, {4, 5, 6, 1, 2, 3}}, OrientationCase{0, 1, {1, 2, 3, 4, 5, 6}},
                      OrientationCase{1, 0, {4, 5, 6, 1, 2, 3}}, OrientationCase{1, 1, {1, 2, 3, 4, 5, 6}},
                      OrientationCase{2, 0, {6, 5, 4, 3, 2, 1}}, OrientationCase{2, 1, {3, 2, 1, 6, 5, 4}},
                      OrientationCase{3, 0, {1, 2, 3, 4, 5, 6}}, OrientationCase{3, 1, {4, 5, 6, 1, 2, 3}},
                      OrientationCase{4, 0, {3, 2, 1, 6, 5, 4}}, OrientationCase{4, 1, {6, 5, 4, 3, 2, 1}}),
    [](const ::testing::TestParamInfo<OrientationCase>& info) {
        return "order" + std::to_string(info.param.readoutOrder) + "_topdown" + std::to_string(info.param.topDown);
    });

TEST(DeviceBase, TwoBytePixelsStayWholeWhenRowsAreMirrored) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 2, 1));
    ASSERT_EQ(d.device->SetDataWidth(1), 1);
    // Order 4 with topDown 0 mirrors the row. The two-byte samples 0x10 0x11 | 0x12 0x13 must move
    // as whole pixels, giving 0x12 0x13 0x10 0x11 and not the byte-reversed 0x13 0x12 0x11 0x10.
    d.sensor->SetReadoutOrder(4);
    d.scripted->SetFiller([](uint8_t* data, uint32_t size, uint32_t) {
        for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(0x10 + i);
    });
    d.scripted->Permit(1);
    d.device->CaptureOne();
    std::vector<uint8_t> out(4, 0);
    ASSERT_EQ(d.device->CopyFrame(out.data(), 4, 1, 0), 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x12, 0x13, 0x10, 0x11}));
}

TEST(DeviceBase, ShortFrameIsAFailedCaptureNotStalePixels) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 640, 480));
    // The frame is one byte short of 640 x 480, and Permit(-1) keeps the capture from starving.
    // CaptureOne still returns 0; only TransferFailed shows the frame was rejected instead of
    // leaving old pixels in place.
    d.scripted->SetFrameSize(640 * 480 - 1);
    d.scripted->Permit(-1);
    EXPECT_EQ(d.device->CaptureOne(), 0);
    EXPECT_TRUE(d.device->TransferFailed());
}

// ---- streaming -------------------------------------------------------------------

TEST(DeviceStreaming, WaitFrameReportsNewFramesOnce) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    std::vector<uint8_t> frame(d.device->FrameBytes());

    d.scripted->Permit(1);
    // Default scripted frames carry their sequence number in the first byte, so 1 and then 2 show
    // that the second frame is a new one.
    EXPECT_EQ(WaitForResult(*d.device), 3);
    EXPECT_EQ(d.device->GetFrame(frame.data(), 1), 0);
    EXPECT_EQ(frame[0], 1);
    EXPECT_EQ(d.device->WaitFrame(30), 2);  // taken, and no new one came

    d.scripted->Permit(1);
    EXPECT_EQ(WaitForResult(*d.device), 3);
    d.device->GetFrame(frame.data(), 1);
    EXPECT_EQ(frame[0], 2);
    EXPECT_EQ(d.device->StopAcquisition(), 1);
    EXPECT_FALSE(d.device->Running());
}

TEST(DeviceStreaming, FramesArriveInOrder) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    // The third argument is the source's frame counter, stored as 32 bits at the start of the
    // frame.
    d.scripted->SetFiller([](uint8_t* data, uint32_t size, uint32_t counter) {
        std::memset(data, 0, size);
        std::memcpy(data, &counter, 4);
    });
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    d.scripted->Permit(-1);
    std::vector<uint8_t> frame(d.device->FrameBytes());
    uint32_t last = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(WaitForResult(*d.device), 3);
        d.device->GetFrame(frame.data(), 1);
        // Strictly greater rather than a step of one, so skipped frames pass but repeats or
        // reordering do not.
        EXPECT_GT(CounterOf(frame), last);
        last = CounterOf(frame);
    }
    // The reported frame counter must fit in eight bits.
    EXPECT_EQ(d.device->FrameCounter(), static_cast<uint8_t>(d.device->FrameCounter()));
    d.device->StopAcquisition();
}

TEST(DeviceStreaming, FourFailuresInARowRecover) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    // Two header and two data failures make four in a row. These are tolerated: a frame still
    // arrives and TransferFailed stays false.
    d.scripted->FailHeaders(2);
    d.scripted->FailData(2);
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    d.scripted->Permit(3);
    EXPECT_EQ(WaitForResult(*d.device), 3);
    EXPECT_FALSE(d.device->TransferFailed());
    d.device->StopAcquisition();
}

TEST(DeviceStreaming, FifthFailureEndsTheLoop) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    // Five header failures end the loop after exactly five header reads. The failure then sticks,
    // so WaitFrame(0) returns 1 without waiting.
    d.scripted->FailHeaders(5);
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    EXPECT_EQ(WaitForResult(*d.device), 1);
    EXPECT_TRUE(d.device->TransferFailed());
    EXPECT_EQ(d.scripted->headerCalls.load(), 5);
    EXPECT_EQ(d.device->WaitFrame(0), 1);
    d.device->StopAcquisition();
}

TEST(DeviceStreaming, StopReleasesAWorkerBlockedInARead) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    ASSERT_EQ(d.device->StartAcquisition(0), 1);  // no permits: the read blocks
    while (d.scripted->headerCalls.load() == 0) platform::SleepMs(1);
    const auto start = Clock::now();
    EXPECT_EQ(d.device->StopAcquisition(), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(d.device->Running());
    EXPECT_GE(d.scripted->aborts.load(), 1);
}

TEST(DeviceStreaming, UnplugWhileStreamingEndsThroughTheFailurePath) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8, true, /*slot=*/1));
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    d.scripted->Permit(-1);
    ASSERT_EQ(WaitForResult(*d.device), 3);
    const auto start = Clock::now();
    // Unplugging the simulated line must end streaming through result 1 within 5 s. Frames still
    // arriving are taken with GetFrame so each 3 is consumed, and Replug restores the line
    // afterwards.
    ASSERT_TRUE(sim::SimCameraLine::Instance().Unplug(d.lineIndex));
    int32_t result = 3;
    while (result != 1 && Clock::now() - start < std::chrono::seconds(5)) {
        result = d.device->WaitFrame(100);
        if (result == 3) {
            std::vector<uint8_t> frame(d.device->FrameBytes());
            d.device->GetFrame(frame.data(), 1);
        }
    }
    EXPECT_EQ(result, 1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(d.device->StopAcquisition(), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    sim::SimCameraLine::Instance().Replug(d.lineIndex);
}

TEST(DeviceStreaming, StartStopTwoHundredTimes) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    d.scripted->Permit(-1);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(d.device->StartAcquisition(0), 1) << i;
        // Every 50th cycle checks that a frame actually arrives, so the repeated restarts are
        // shown to leave the worker able to stream.
        if (i % 50 == 0) {
            ASSERT_EQ(WaitForResult(*d.device), 3) << i;
        }
        ASSERT_EQ(d.device->StopAcquisition(), 1) << i;
        ASSERT_FALSE(d.device->Running()) << i;
    }
}

// A reader copying frames on its own thread while another thread changes the
// sample width (which replaces every buffer) must never copy from freed
// memory or past its buffer.
TEST(DeviceStreaming, ReaderSurvivesBufferReplacement) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    d.scripted->Permit(-1);
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    std::atomic<bool> done{false};
    std::atomic<int> copies{0};
    std::thread reader([&] {
        // Sized for two-byte samples, the larger of the two widths the main thread toggles, so
        // every copy fits.
        std::vector<uint8_t> frame(320 * 8 * 2);
        while (!done.load()) {
            if (d.device->WaitFrame(5) == 3) d.device->GetFrame(frame.data(), 1);
            d.device->CopyFrame(frame.data(), static_cast<uint32_t>(frame.size()), 0, 0);
            copies.fetch_add(1);
        }
    });
    for (int i = 0; i < 20; ++i) {
        // i % 2 alternates widths 0 and 1, and StartAcquisition is called again while acquisition
        // is already running.
        d.device->SetDataWidth(i % 2);
        ASSERT_EQ(d.device->StartAcquisition(0), 1);
        platform::SleepMs(2);
    }
    done.store(true);
    reader.join();
    d.device->StopAcquisition();
    EXPECT_GT(copies.load(), 0);
}

TEST(DeviceStreaming, SingleFrameModeEndsTheWorker) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    d.scripted->Permit(-1);
    // Mode 1 delivers one frame, after which the worker ends by itself; the loop allows 5 s for
    // Running to drop.
    ASSERT_EQ(d.device->StartAcquisition(1), 1);
    EXPECT_EQ(WaitForResult(*d.device), 3);
    const uint32_t start = platform::TickCount();
    while (d.device->Running() && platform::TickCount() - start < 5000) platform::SleepMs(1);
    EXPECT_FALSE(d.device->Running());
    d.device->StopAcquisition();
}

TEST(DeviceStreaming, FrameReadsUseTheFrameTimeout) {
    OpenedDevice d;
    ASSERT_TRUE(d.Open(kTavrel, 320, 8));
    // An exposure of 100000 maps to a 20000 ms frame time-out, and the data read must receive that
    // same value.
    d.device->SetExposureTime(100000);
    d.scripted->Permit(1);
    ASSERT_EQ(d.device->StartAcquisition(0), 1);
    ASSERT_EQ(WaitForResult(*d.device), 3);
    EXPECT_EQ(d.scripted->lastDataTimeout.load(), 20000u);
    d.device->StopAcquisition();
}

}  // namespace
}  // namespace orvica::test
