/*
 * Tests the controller class against the shared simulated 0x3020 camera, which Attach enumerates,
 * selects and prepares for transfer. ChunkCam replaces direct reads so that frame data and header
 * tests see each read's length, pipe and timeout. It also records register writes so the
 * stream-reset pulses of header retries can be counted. The other tests use the plain controller
 * for timed-out reads, refusals before sending, FPGA, board and EEPROM access, device selection,
 * settling and control requests. Because the camera is shared, tests take request counters before
 * acting and compare the differences.
 */
#include "device/orvica_cy3_cam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "device/device_test_support.h"
#include "platform/event.h"

namespace orvica::test {
namespace {

// A controller on a simulated camera whose direct reads are scripted: each
// read is logged with its length, and the answer comes from the script.
class ChunkCam : public COrvicaCy3Cam {
public:
    // Logs every call before answering. A read of kFrameHeaderSize bytes with headerSize set gets
    // a header carrying that size at offset 16 and a fixed counter at offset 32. Any other read is
    // filled with 0xAB.
    bool ReadDirectTimed(platform::DeviceHandle&, uint8_t* buffer, uint32_t length, uint8_t pipe, uint32_t& count,
                         uint32_t timeoutMs) override {
        reads.push_back({length, pipe, timeoutMs});
        count = 0;
        if (failAll) return false;
        if (length == kFrameHeaderSize && headerSize) {
            std::memset(buffer, 0, length);
            std::memcpy(buffer + 16, &headerSize, 4);
            const uint32_t counter = 0x01020304;
            std::memcpy(buffer + 32, &counter, 4);
        } else {
            std::memset(buffer, 0xAB, length);
        }
        // shortBy shortens only reads longer than itself. For example, 0x80000 with shortBy 10
        // reports 524278 bytes.
        count = shortBy && length > shortBy ? length - shortBy : length;
        return true;
    }
    // The write is recorded and then passed on, so the simulated FPGA still receives it.
    bool RegWrite(uint8_t reg, uint8_t value) override {
        regWrites.emplace_back(reg, value);
        return COrvicaCy3Cam::RegWrite(reg, value);
    }

    struct Read {
        uint32_t length;
        uint8_t pipe;
        uint32_t timeoutMs;
    };
    std::vector<Read> reads;
    std::vector<std::pair<uint8_t, uint8_t>> regWrites;
    uint32_t headerSize = 0;
    uint32_t shortBy = 0;
    bool failAll = false;
};

// Plugs a simulated Tavrel camera and selects it on the controller.
template <typename Cam>
std::shared_ptr<sim::SimCamera> Attach(Cam& cam) {
    const int32_t index = SharedCamera(0x3020);
    auto camera = sim::SimCameraLine::Instance().Camera(index);
    cam.CountDevices(0);
    for (int32_t i = 0; i < cam.Table().Count(); ++i)
        if (camera->Path() == cam.Table().Entry(i).path) {
            EXPECT_TRUE(cam.SelectDevice(i));
        }
    EXPECT_TRUE(cam.PrepareTransfer());
    return camera;
}

// The header carries only the data size, at offset 16, where the scripted header also puts it.
// Capacity is the vector's full size.
FrameReadRecord RecordFor(std::vector<uint8_t>& data, uint32_t size) {
    FrameReadRecord record{};
    record.data = data.data();
    record.capacity = static_cast<uint32_t>(data.size());
    std::memcpy(record.header + 16, &size, 4);
    return record;
}

// ---- frame data in 512 KiB chunks -----------------------------------------------

struct ChunkCase {
    uint32_t size;
    std::vector<uint32_t> reads;
};

class FrameDataChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(FrameDataChunks, DataIsReadInWholeChunksAndOneRemainder) {
    ChunkCam cam;
    auto camera = Attach(cam);
    // 3 MiB of room is more than any size in the table, so the capacity check never refuses a
    // case.
    std::vector<uint8_t> data(3u << 20);
    FrameReadRecord record = RecordFor(data, GetParam().size);
    EXPECT_TRUE(cam.ReadFrameData(record, 5000));
    std::vector<uint32_t> lengths;
    for (const auto& r : cam.reads) {
        lengths.push_back(r.length);
        EXPECT_EQ(r.pipe, kStreamPipe);
        EXPECT_EQ(r.timeoutMs, 5000u);
    }
    EXPECT_EQ(lengths, GetParam().reads);
}

// Sizes split into 0x80000-byte reads plus one read for the remainder. 1 MiB takes two chunks, 1
// MiB + 1 adds a 1-byte read, 307200 fits in one read and 0 issues none.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameDataChunks,
                         ::testing::Values(ChunkCase{1u << 20, {0x80000, 0x80000}},
                                           ChunkCase{(1u << 20) + 1, {0x80000, 0x80000, 1}},
                                           ChunkCase{307200, {307200}}, ChunkCase{0, {}}),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) {
                             return "bytes" + std::to_string(info.param.size);
                         });

TEST(FrameData, OversizeHeaderIsRefusedBeforeAnyRead) {
    ChunkCam cam;
    auto camera = Attach(cam);
    std::vector<uint8_t> data(1000, 0x11);
    // The header claims 1001 bytes for 1000 of room. The call must fail without any read and leave
    // the 0x11 fill untouched.
    FrameReadRecord record = RecordFor(data, 1001);
    EXPECT_FALSE(cam.ReadFrameData(record, 5000));
    EXPECT_TRUE(cam.reads.empty());
    EXPECT_EQ(data[0], 0x11);
}

TEST(FrameData, ShortChunkFailsTheFrame) {
    ChunkCam cam;
    auto camera = Attach(cam);
    // Each 512 KiB chunk reports 10 bytes fewer than asked, and one short chunk is enough to fail
    // the frame.
    cam.shortBy = 10;
    std::vector<uint8_t> data(1u << 20);
    FrameReadRecord record = RecordFor(data, 1u << 20);
    EXPECT_FALSE(cam.ReadFrameData(record, 5000));
}

// ---- frame header -------------------------------------------------------------

TEST(FrameHeader, HeaderLandsInTheRecordWithItsCounter) {
    ChunkCam cam;
    auto camera = Attach(cam);
    cam.headerSize = 307200;
    const uint32_t requests = camera->RequestCount(0xC2);
    FrameReadRecord record{};
    ASSERT_TRUE(cam.ReadFrameHeader(record));
    // DecodeFrameHeader finds at offset 16 the size that ChunkCam wrote.
    EXPECT_EQ(DecodeFrameHeader(record.header).dataSize, 307200u);
    EXPECT_EQ(record.frameCounter, 0x01020304u);
    // A successful header read is one frame request, then a single 64-byte read with a 100 ms
    // timeout.
    EXPECT_EQ(camera->RequestCount(0xC2), requests + 1);
    ASSERT_EQ(cam.reads.size(), 1u);
    EXPECT_EQ(cam.reads[0].length, 64u);
    EXPECT_EQ(cam.reads[0].timeoutMs, 100u);
}

TEST(FrameHeader, ThirtyFailedAttemptsPulseTheStreamResetAndFail) {
    ChunkCam cam;
    auto camera = Attach(cam);
    // Every read fails, so all 30 attempts run. Each attempt sends a frame request, makes one read
    // and writes 108 = 1 then 108 = 0, giving 30 reads and 60 writes.
    cam.failAll = true;
    const uint32_t requests = camera->RequestCount(0xC2);
    FrameReadRecord record{};
    EXPECT_FALSE(cam.ReadFrameHeader(record));
    EXPECT_EQ(cam.reads.size(), 30u);
    EXPECT_EQ(camera->RequestCount(0xC2), requests + 30);
    ASSERT_EQ(cam.regWrites.size(), 60u);
    for (size_t i = 0; i < cam.regWrites.size(); i += 2) {
        EXPECT_EQ(cam.regWrites[i], std::make_pair(uint8_t{108}, uint8_t{1}));
        EXPECT_EQ(cam.regWrites[i + 1], std::make_pair(uint8_t{108}, uint8_t{0}));
    }
    EXPECT_FALSE(cam.StreamOpen());  // opened for this read, closed again
}

TEST(FrameHeader, RefusedFrameRequestEndsTheAttempts) {
    ChunkCam cam;
    auto camera = Attach(cam);
    // The refused frame request fails the header read before any pipe read is tried.
    camera->RefuseRequest(0xC2, 1);
    FrameReadRecord record{};
    EXPECT_FALSE(cam.ReadFrameHeader(record));
    EXPECT_TRUE(cam.reads.empty());
}

TEST(FrameHeader, StopRequestEndsTheRetries) {
    ChunkCam cam;
    auto camera = Attach(cam);
    cam.failAll = true;
    // A stop requested before the call ends it before the first read. ClearStop resets the flag
    // afterwards.
    cam.RequestStop();
    FrameReadRecord record{};
    EXPECT_FALSE(cam.ReadFrameHeader(record));
    EXPECT_TRUE(cam.reads.empty());
    cam.ClearStop();
    EXPECT_FALSE(cam.StopRequested());
}

// ---- direct reads against the simulated driver ----------------------------------------

TEST(DirectRead, TimedOutReadIsAbortedAndReleasesTheBuffer) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    // The stalled pipe never answers, so only the 30 ms timeout can end the read. The 2 s bound
    // shows the call did not wait far beyond it.
    camera->StallPipe(kStreamPipe, true);
    ASSERT_TRUE(cam.OpenStream());
    std::vector<uint8_t> buffer(64);
    uint32_t count = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(cam.ReadDirectTimed(cam.StreamHandle(), buffer.data(), 64, kStreamPipe, count, 30));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(count, 0u);
    // No pending read is left, so the driver no longer holds the buffer once the call returns.
    EXPECT_EQ(camera->PendingReads(), 0u);
    // Unstalled again because later tests share this camera.
    camera->StallPipe(kStreamPipe, false);
}

TEST(DirectRead, RefusedWithoutTransferBufferOrAboveTheLimit) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    ASSERT_TRUE(cam.OpenStream());
    std::vector<uint8_t> buffer(64);
    uint32_t count = 0;
    // A length above kMaxPipeTransfer is refused even with the stream open. After CloseTransfer
    // the stream is closed, and even a 64-byte read is refused.
    EXPECT_FALSE(cam.ReadDirectTimed(cam.StreamHandle(), buffer.data(), kMaxPipeTransfer + 1, kStreamPipe, count, 10));
    cam.CloseTransfer();
    EXPECT_FALSE(cam.StreamOpen());
    EXPECT_FALSE(cam.ReadDirectTimed(cam.StreamHandle(), buffer.data(), 64, kStreamPipe, count, 10));
}

TEST(DirectRead, WholeFrameNeedsRoomForTheExpectedSize) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    std::vector<uint8_t> data(100);
    FrameReadRecord record{};
    record.data = data.data();
    record.capacity = 100;
    record.expectedSize = 101;
    // An expected size of 101 exceeds the capacity of 100 by one byte, which is enough to refuse
    // the read.
    EXPECT_FALSE(cam.ReadFrameWhole(record));
}

// ---- registers, EEPROM and selection ---------------------------------------------

TEST(Registers, FpgaReadGivesTheSecondByteOnly) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    // Register 7 holds 0x12A5, but the read yields only its low byte, 0xA5. The write of 0x3C
    // replaces the whole value.
    camera->Fpga().Set(7, 0x12A5);
    uint8_t value = 0;
    ASSERT_TRUE(cam.RegRead(7, value));
    EXPECT_EQ(value, 0xA5);
    ASSERT_TRUE(cam.RegWrite(7, 0x3C));
    EXPECT_EQ(camera->Fpga().Get(7), 0x3C);
}

TEST(Registers, FirmwareWordFromRegisters16And17) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    // Register 16 gives the low byte and register 17 the high byte: 0x34 and 0x12 form 0x1234.
    camera->Fpga().Set(16, 0x34);
    camera->Fpga().Set(17, 0x12);
    uint16_t version = 0;
    ASSERT_TRUE(cam.ReadWord(version));
    EXPECT_EQ(version, 0x1234);
}

TEST(Registers, BoardRegistersReadBack) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    ASSERT_TRUE(cam.AuxWrite(11, 0x12));
    uint8_t value = 0;
    ASSERT_TRUE(cam.AuxRead(11, value));
    EXPECT_EQ(value, 0x12);
}

TEST(Registers, OversizeBusTransfersAreRefusedWithoutARequest) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    std::vector<uint8_t> data(65);
    // The 0x30 and 0x31 counters must not move: 65-byte transfers and a null data pointer are all
    // refused before anything is sent.
    const uint32_t writes = camera->RequestCount(0x30);
    const uint32_t reads = camera->RequestCount(0x31);
    EXPECT_FALSE(cam.BusWrite(0x20, data.data(), 65, 3000));
    EXPECT_FALSE(cam.BusRead(0x21, data.data(), 65, 3000));
    EXPECT_FALSE(cam.BusWrite(0x20, nullptr, 2, 3000));
    EXPECT_EQ(camera->RequestCount(0x30), writes);
    EXPECT_EQ(camera->RequestCount(0x31), reads);
}

TEST(Registers, NakedFpgaReadFails) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    // One NAK on the FPGA address fails the read and leaves the caller's 0x77 untouched.
    camera->NakBusAddress(0x40, 1);
    uint8_t value = 0x77;
    EXPECT_FALSE(cam.RegRead(7, value));
    EXPECT_EQ(value, 0x77);
}

TEST(Eeprom, ByteRoundTrip) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    ASSERT_TRUE(cam.EepromWrite(0x1080, 0x5C));
    uint8_t value = 0;
    ASSERT_TRUE(cam.EepromRead(0x1080, value));
    EXPECT_EQ(value, 0x5C);
}

TEST(Selection, GoneDeviceFailsAndKeepsThePreviousIndex) {
    COrvicaCy3Cam cam;
    auto first = Attach(cam);
    const int32_t kept = cam.DeviceIndex();
    // Slot 2 gives a second camera of the same model, so unplugging it leaves the first one
    // selected.
    const int32_t gone = SharedCamera(0x3020, 2);
    auto camera = sim::SimCameraLine::Instance().Camera(gone);
    cam.CountDevices(0);
    int32_t goneIndex = -1;
    for (int32_t i = 0; i < cam.Table().Count(); ++i)
        if (camera->Path() == cam.Table().Entry(i).path) goneIndex = i;
    ASSERT_GE(goneIndex, 0);
    ASSERT_TRUE(sim::SimCameraLine::Instance().Unplug(gone));
    // Selecting an entry whose camera is gone fails and keeps the earlier index. So does index 32,
    // past the table.
    EXPECT_FALSE(cam.SelectDevice(goneIndex));
    EXPECT_EQ(cam.DeviceIndex(), kept);
    EXPECT_FALSE(cam.SelectDevice(32));
    EXPECT_EQ(cam.DeviceIndex(), kept);
    // Plugged back so the shared slot-2 camera is present again.
    sim::SimCameraLine::Instance().Replug(gone);
}

TEST(Settling, SimulatedCameraSettlesAtOnce) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    EXPECT_TRUE(cam.Simulated());
    // A real camera would wait the whole 5 s.
    const auto start = std::chrono::steady_clock::now();
    // For the simulated camera, Settle returns well within 2.5 s although it is asked for 5000 ms.
    cam.Settle(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(ControlRequests, ControlByteAndLinkQuery) {
    COrvicaCy3Cam cam;
    auto camera = Attach(cam);
    ASSERT_TRUE(cam.SetControlByte(1));
    EXPECT_EQ(camera->ControlByte(), 1);
    uint32_t link = 0;
    ASSERT_TRUE(cam.QueryLink(link));
    // The simulated link query answers 4, as in the driver-access tests.
    EXPECT_EQ(link, 4u);
}

}  // namespace
}  // namespace orvica::test
