/*
 * Drives the simulated camera's frame stream end to end through CFx3Api. StreamRig plugs a camera,
 * selects the enumerated entry with the same path and allocates the transfer buffer; each test
 * then sets the frame geometry through FPGA registers at bus address 0x40 and starts the sensor at
 * address 0x20, and calls OpenStream before any frame read. A frame is read as a header followed
 * by its data into a FrameReadRecord. The tests check sizes, counters, pixel values, pacing,
 * injected faults and recovery, and finally SimScene rendering on its own.
 */
#include "sim/sim_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "device/fx3_api.h"
#include "sim/sim_camera_line.h"

namespace orvica::sim {
namespace {

// A simulated MT9F002 camera opened through the driver-access layer, with
// helpers to program the FPGA geometry and the sensor and to read frames
// the way the device object does.
class StreamRig {
public:
    // paced ties frame delivery to the sensor's frame period; otherwise frames come as fast as
    // they are read.
    explicit StreamRig(uint16_t productId = 0x3020, bool paced = false) {
        SimCameraOptions options;
        options.stream.paced = paced;
        index = SimCameraLine::Instance().Plug(productId, options);
        camera = SimCameraLine::Instance().Camera(index);
        api = std::make_unique<CFx3Api>();
        api->Enumerate();
        for (int32_t i = 0; i < api->Table().Count(); ++i) {
            if (camera->Path() == api->Table().Entry(i).path) {
                // Selection goes by path, so only this camera's table entry is selected.
                EXPECT_TRUE(api->SelectDevice(i));
            }
        }
        EXPECT_TRUE(api->AllocateTransferBuffer());
    }
    // The api is released while the camera is still plugged, then the camera is unplugged.
    ~StreamRig() {
        api.reset();
        SimCameraLine::Instance().Unplug(index);
    }

    // Register number, then a high byte of 0 and the value as low byte, so only 8-bit values reach
    // the register.
    void Fpga(uint8_t reg, uint8_t value) {
        const uint8_t bytes[3] = {reg, 0, value};
        ASSERT_TRUE(api->BusWrite(0x40, bytes, 3));
    }
    // Points at the register, reads two bytes high first and returns the low one.
    uint8_t FpgaRead(uint8_t reg) {
        uint8_t reply[2] = {};
        EXPECT_TRUE(api->BusWrite(0x40, &reg, 1));
        EXPECT_TRUE(api->BusRead(0x41, reply, 2));
        return reply[1];
    }
    // Address and value are sent high byte first: Sensor(0x0342, 1640) sends 0x03 0x42 0x06 0x68.
    void Sensor(uint16_t address, uint16_t value) {
        const uint8_t bytes[4] = {uint8_t(address >> 8), uint8_t(address), uint8_t(value >> 8),
                                  uint8_t(value)};
        ASSERT_TRUE(api->BusWrite(0x20, bytes, 4));
    }
    // The streamed geometry, and a sensor window and timing.
    void Geometry(uint32_t width, uint32_t height, uint8_t bytesPerPixel) {
        // Width and height are split into low and high bytes: a width of 4608 (0x1200) writes 0x00
        // to 68 and 0x12 to 69.
        Fpga(68, width & 0xFF);
        Fpga(69, width >> 8);
        Fpga(64, height & 0xFF);
        Fpga(65, height >> 8);
        Fpga(60, bytesPerPixel);
    }
    void StartSensor(uint16_t x = 0, uint16_t y = 0, uint16_t frameLines = 3434,
                     uint16_t exposureLines = 1000) {
        // The x argument goes out with 24 added; 0x301A is written last, after the window and
        // timing.
        Sensor(0x0344, x + 24);
        Sensor(0x0346, y);
        Sensor(0x0340, frameLines);
        Sensor(0x0342, 1640);
        Sensor(0x3012, exposureLines);
        Sensor(0x301A, 0x0044);
    }

    // Resets the record, points it at the caller's buffer, and reads the data only when the header
    // read succeeded, waiting up to 5000 ms for it.
    bool ReadFrame(std::vector<uint8_t>& data, FrameReadRecord& record) {
        record = {};
        record.data = data.data();
        record.capacity = static_cast<uint32_t>(data.size());
        return api->ReadFrameHeader(record) && api->ReadFrameData(record, 5000);
    }
    uint32_t HeaderSize(const FrameReadRecord& record) {
        uint32_t size;
        // The frame's byte size is the 4 bytes at header offset 16, copied to avoid an unaligned
        // read.
        std::memcpy(&size, record.header + 16, 4);
        return size;
    }

    int32_t index;
    std::shared_ptr<SimCamera> camera;
    std::unique_ptr<CFx3Api> api;
};

// With an unpaced stream, consecutive reads see counters that rise by exactly one.
TEST(SimStream, FramesArriveInOrderWithTheirCounter) {
    StreamRig rig;
    rig.Geometry(320, 240, 1);
    rig.StartSensor();
    ASSERT_TRUE(rig.api->OpenStream());
    std::vector<uint8_t> data(320 * 240);
    FrameReadRecord record;
    uint32_t previous = 0;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(rig.ReadFrame(data, record)) << frame;
        EXPECT_EQ(rig.HeaderSize(record), 320u * 240u);
        if (frame > 0) {
            EXPECT_EQ(record.frameCounter, previous + 1);
        }
        previous = record.frameCounter;
        // The frame counter register shows the low byte of the newest frame.
        EXPECT_EQ(rig.FpgaRead(8), record.frameCounter & 0xFF);
    }
    // At least the five frames read; the camera may have sent more.
    EXPECT_GE(rig.camera->FramesSent(), 5u);
}

TEST(SimStream, FrameSizeFollowsTheGeometryRegisters) {
    struct Case {
        uint32_t width, height;
        uint8_t bytes;
    };
    const Case cases[] = {{640, 480, 1}, {640, 480, 2}, {1000, 1000, 1}, {4608, 16, 2}, {1, 1, 1}};
    StreamRig rig;
    rig.StartSensor();
    ASSERT_TRUE(rig.api->OpenStream());
    for (const auto& c : cases) {
        // Encodes both sides in one number: 640 by 480 traces as 6400480.
        SCOPED_TRACE(c.width * 10000 + c.height);
        rig.Geometry(c.width, c.height, c.bytes);
        // Seven spare bytes, so the size checked comes from the header and not from the buffer
        // capacity.
        std::vector<uint8_t> data(size_t(c.width) * c.height * c.bytes + 7);
        FrameReadRecord record;
        ASSERT_TRUE(rig.ReadFrame(data, record));
        // For 4608 by 16 at 2 bytes the header must say 147456.
        EXPECT_EQ(rig.HeaderSize(record), c.width * c.height * c.bytes);
    }
}

// Reads one frame of a window that lies inside the chart's red patch and
// returns its 12-bit values.
std::vector<uint16_t> RedPatchFrame(StreamRig& rig, uint8_t bytes, uint16_t exposureLines) {
    const uint32_t w = 64, h = 16;
    rig.Geometry(w, h, bytes);
    rig.StartSensor(1700, 1100, 3434, exposureLines);
    std::vector<uint8_t> data(w * h * bytes);
    FrameReadRecord record;
    EXPECT_TRUE(rig.ReadFrame(data, record));
    std::vector<uint16_t> values(w * h);
    bool right = rig.camera->StreamOptions().scene.alignment == SimSampleAlignment::Right;
    for (uint32_t i = 0; i < w * h; ++i) {
        if (bytes == 1) {
            values[i] = uint16_t(data[i] << 4);
        } else {
            uint16_t sample;
            std::memcpy(&sample, &data[2 * i], 2);
            if (!right) {
                EXPECT_EQ(sample & 0xF, 0) << "left-aligned samples have empty low bits";
            }
            values[i] = right ? sample : uint16_t(sample >> 4);
        }
    }
    return values;
}

// Checks the Bayer layout, the 8-bit view, exposure scaling and sample alignment on one red-patch
// window.
TEST(SimStream, PixelsShowTheChartInTheBayerLayout) {
    StreamRig rig;
    ASSERT_TRUE(rig.api->OpenStream());
    auto values = RedPatchFrame(rig, 2, 1000);
    const uint32_t w = 64;
    auto at = [&](uint32_t x, uint32_t y) { return values[y * w + x]; };
    // G B on even rows, R G on odd rows; on a red patch red dominates.
    uint16_t g = at(0, 0), b = at(1, 0), r = at(0, 1), g2 = at(1, 1);
    EXPECT_GT(r, 2 * g);
    EXPECT_GT(r, 2 * b);
    EXPECT_EQ(g, g2);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < w; ++x)
            EXPECT_EQ(at(x, y), at(x % 2, y % 2)) << x << "," << y;  // a flat patch

    // The 8-bit view is the high byte of the 16-bit sample.
    auto eight = RedPatchFrame(rig, 1, 1000);
    // The 8-bit sample was shifted up by 4, so only the top 8 of the 12 bits can agree.
    for (uint32_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(eight[i] >> 4, values[i] >> 4);

    // Twice the exposure, twice the light.
    auto brighter = RedPatchFrame(rig, 2, 2000);
    // values[w] is the red pixel at the start of row 1 and values[0] the green at the start of row
    // 0; the allowance of 2 covers rounding.
    EXPECT_NEAR(brighter[w], 2 * values[w], 2);
    EXPECT_NEAR(brighter[0], 2 * values[0], 2);

    // Right-aligned samples carry the same 12-bit values.
    SimStreamOptions options = rig.camera->StreamOptions();
    options.scene.alignment = SimSampleAlignment::Right;
    rig.camera->SetStreamOptions(options);
    EXPECT_EQ(RedPatchFrame(rig, 2, 1000), values);
}

// The first read may meet a frame already under way, so eight further reads must span at least
// seven full periods: 7 × 10.25 ms = 71.75 ms.
TEST(SimStream, FramesComeAtTheSensorFramePeriod) {
    StreamRig rig(0x3020, /*paced=*/true);
    rig.Geometry(320, 64, 1);
    // 200 lines of 4920 clocks at 96 MHz: 10.25 ms per frame.
    rig.StartSensor(0, 0, 200, 100);
    ASSERT_TRUE(rig.api->OpenStream());
    std::vector<uint8_t> data(320 * 64);
    FrameReadRecord record;
    ASSERT_TRUE(rig.ReadFrame(data, record));
    uint32_t first = record.frameCounter;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(rig.ReadFrame(data, record));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::microseconds(7 * 10250));
    // At least one new frame per read; more if frames passed between reads.
    EXPECT_GE(record.frameCounter, first + 8);
}

// Each case injects one fault, then checks the frame's result, how many stream-reset pulses the
// host sent, that the read gave up within 2 s, and that the frame after it is whole.
TEST(SimStream, InjectedStreamFaults) {
    StreamRig rig;
    rig.Geometry(320, 240, 1);
    rig.StartSensor();
    ASSERT_TRUE(rig.api->OpenStream());
    std::vector<uint8_t> data(320 * 240);
    FrameReadRecord record;

    struct Case {
        const char* name;
        void (*inject)(SimCamera&);
        bool frameOk;
        uint32_t resetPulses;
    };
    const Case cases[] = {
        {"two failed header reads are retried", [](SimCamera& c) { c.FailHeaderReads(2); }, true, 2},
        {"a failed data read fails the frame", [](SimCamera& c) { c.FailDataReads(1); }, false, 0},
        {"a truncated frame fails", [](SimCamera& c) { c.TruncateNextFrame(1000); }, false, 0},
        {"a failed pipe read is retried", [](SimCamera& c) { c.FailPipeReads(0x81, 1); }, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.inject(*rig.camera);
        // Taken before the read so only this case's pulses are counted.
        uint32_t pulses = rig.camera->Fpga().StreamResetPulses();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(rig.ReadFrame(data, record), c.frameOk);
        EXPECT_EQ(rig.camera->Fpga().StreamResetPulses() - pulses, c.resetPulses);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // The stream recovers: the next frame is whole.
        ASSERT_TRUE(rig.ReadFrame(data, record));
        EXPECT_EQ(rig.HeaderSize(record), 320u * 240u);
    }
}

TEST(SimStream, StalledPipeSendsNothingUntilReleased) {
    StreamRig rig;
    rig.Geometry(64, 8, 1);
    rig.StartSensor();
    ASSERT_TRUE(rig.api->OpenStream());
    rig.camera->StallPipe(0x81, true);
    uint8_t header[64];
    uint32_t count = 0;
    ASSERT_TRUE(rig.api->FrameRequest());
    // With the header pipe stalled, the header read must time out after 30 ms even though a frame
    // was requested.
    EXPECT_FALSE(rig.api->ReadDirectTimed(rig.api->StreamHandle(), header, 64, 0x81, count, 30));
    rig.camera->StallPipe(0x81, false);
    std::vector<uint8_t> data(64 * 8);
    FrameReadRecord record;
    EXPECT_TRUE(rig.ReadFrame(data, record));
}

TEST(SimStream, UnplugInTheMiddleOfAFrameEndsTheRead) {
    StreamRig rig;
    rig.Geometry(1024, 1024, 1);
    rig.StartSensor();
    ASSERT_TRUE(rig.api->OpenStream());
    // The frame is 1024 × 1024 = 1048576 bytes; the unplug comes after 600000 of them.
    rig.camera->UnplugDuringNextFrame(600000);  // inside the second chunk
    std::vector<uint8_t> data(1024 * 1024);
    FrameReadRecord record;
    EXPECT_FALSE(rig.ReadFrame(data, record));
    EXPECT_FALSE(rig.camera->Present());
    // The unplug must also finish every read that was pending.
    EXPECT_EQ(rig.camera->PendingReads(), 0u);
}

TEST(SimStream, StreamResetPulseDropsThePartialFrame) {
    StreamRig rig;
    rig.Geometry(320, 240, 1);
    rig.StartSensor();
    ASSERT_TRUE(rig.api->OpenStream());
    FrameReadRecord first{};
    ASSERT_TRUE(rig.api->ReadFrameHeader(first));
    // A 1 then a 0 in register 108 pulses the stream reset between the header read and its data.
    rig.Fpga(108, 1);
    rig.Fpga(108, 0);
    // The dropped frame's data never comes; the next request starts clean.
    std::vector<uint8_t> data(320 * 240);
    FrameReadRecord record;
    ASSERT_TRUE(rig.ReadFrame(data, record));
    EXPECT_GT(record.frameCounter, first.frameCounter);
}

// On this model the control byte chooses 1 or 2 bytes per pixel, and frames come only on the data
// pipe at a fixed size: 3840 × 2752 = 10567680 bytes, or 21135360 at two bytes.
TEST(SimStream, DirectPipeModelStreamsWholeFrames) {
    StreamRig rig(0x3042);
    ASSERT_TRUE(rig.api->OpenStream());
    for (uint8_t width : {0, 1}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(rig.api->SetControlByte(width));
        uint32_t size = 3840u * 2752u * (width ? 2u : 1u);
        std::vector<uint8_t> data(size);
        FrameReadRecord record{};
        record.data = data.data();
        record.capacity = size;
        record.expectedSize = size;
        EXPECT_TRUE(rig.api->ReadFrameWhole(record));
        // Nothing arrives on the header pipe of this model.
        uint8_t header[64];
        uint32_t count = 0;
        EXPECT_FALSE(rig.api->ReadDirectTimed(rig.api->StreamHandle(), header, 64, 0x81, count, 20));
    }
}

// Chunks of 77 bytes split 16-bit samples across calls: 1536 bytes make 19 chunks of 77 and a last
// one of 73, which must render the same bytes as one call.
TEST(SimScene, SamplesOfAllFormatsAgree) {
    SimScene scene;
    SimFrameSetup setup;
    setup.width = 96;
    setup.height = 8;
    setup.counter = 3;
    setup.bytesPerPixel = 2;
    scene.Begin(setup);
    std::vector<uint8_t> whole(96 * 8 * 2), pieces(96 * 8 * 2);
    scene.Render(0, static_cast<uint32_t>(whole.size()), whole.data());
    // Any split into chunks renders the same bytes.
    for (uint32_t offset = 0; offset < pieces.size(); offset += 77)
        scene.Render(offset, std::min<uint32_t>(77, static_cast<uint32_t>(pieces.size()) - offset),
                     pieces.data() + offset);
    EXPECT_EQ(whole, pieces);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            uint16_t sample;
            std::memcpy(&sample, &whole[(y * 96 + x) * 2], 2);
            // Two-byte samples here are the 12-bit scene value shifted up by 4.
            EXPECT_EQ(sample >> 4, scene.Value12(x, y));
        }

    SimSceneOptions defects;
    defects.hotPixels = 20000;
    defects.deadPixels = 20000;
    // 20000 hot and 20000 dead pixels on a 512 × 512 frame, so both kinds surely appear.
    SimScene spotted(defects);
    setup.width = 512;
    setup.height = 512;
    setup.bytesPerPixel = 1;
    spotted.Begin(setup);
    std::vector<uint8_t> frame(512 * 512);
    spotted.Render(0, static_cast<uint32_t>(frame.size()), frame.data());
    size_t hot = 0, dead = 0;
    for (uint32_t i = 0; i < frame.size(); ++i) {
        // The 8-bit sample the scene would give without defects; a pixel counts only where the
        // defect changed it to 255 or 0.
        uint16_t expected = spotted.Value12(i % 512, i / 512) >> 4;
        hot += frame[i] == 255 && expected != 255;
        dead += frame[i] == 0 && expected != 0;
    }
    EXPECT_GT(hot, 0u);
    EXPECT_GT(dead, 0u);
}

}  // namespace
}  // namespace orvica::sim

namespace orvica::sim {
namespace {

// Frames longer than the host's 100 ms header wait: attempts time out and
// are retried, and every frame still comes once, in order.
TEST(SimStream, LongFramesComeOnceEachDespiteHeaderRetries) {
    StreamRig rig(0x3020, /*paced=*/true);
    rig.Geometry(640, 480, 1);
    rig.StartSensor(0, 0, 626, 3422);  // exposure stretches the frame to 175 ms
    ASSERT_TRUE(rig.api->OpenStream());
    std::vector<uint8_t> data(640 * 480);
    FrameReadRecord record;
    uint32_t previous = 0;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(rig.ReadFrame(data, record)) << i;
        if (i > 0) {
            // Greater, not one more: with paced frames some may pass between reads.
            EXPECT_GT(record.frameCounter, previous) << i;
        }
        previous = record.frameCounter;
    }
}

}  // namespace
}  // namespace orvica::sim
