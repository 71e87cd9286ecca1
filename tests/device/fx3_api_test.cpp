/*
 * Tests the driver-access object against simulated cameras that PluggedCameras plugs for one test
 * and OpenOn enumerates and selects. Each test plugs a camera, opens the object on it, then drives
 * requests and checks the camera's request log, counters, registers or pending reads. The
 * byte-exact test replays a table of actions and compares the last logged raw request of one I/O
 * control code with a block built by Bytes. Other tests cover refusals before anything is sent,
 * index bounds, failures passed on from refused or NAKed requests and unplugging, and the abort
 * and retry paths of stream reads. Tests that read a pipe first allocate the transfer buffer.
 */
#include "device/fx3_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "fx3_sim_fixture.h"
#include "platform/driver_port.h"

namespace orvica {
namespace {

using testing::OpenOn;
using testing::PluggedCameras;

// Builds an expected request block from header bytes, then payload bytes, then zeros up to total.
// For the 3-byte bus write, 38 header bytes plus 3 payload bytes come to 41, which are padded to
// 102. Each int keeps only its low byte, and if header and payload together exceed total, resize
// cuts off the tail.
std::vector<uint8_t> Bytes(std::initializer_list<int> header, std::initializer_list<int> payload,
                           size_t total) {
    std::vector<uint8_t> out;
    for (int b : header)
        out.push_back(static_cast<uint8_t>(b));
    for (int b : payload)
        out.push_back(static_cast<uint8_t>(b));
    out.resize(total, 0);
    return out;
}

// Last request the camera received with a given I/O control code.
std::vector<uint8_t> LastRaw(sim::SimCamera& camera, uint32_t code) {
    // Walks from the newest entry, so when a code was sent several times the latest request wins.
    // An empty result means nothing with that code was logged, and it can never equal a non-empty
    // expected block.
    auto entries = camera.Log().Snapshot();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->ioControlCode == code)
            return it->raw;
    return {};
}

// One row of the byte-exact table: a trace name, the I/O control code whose last logged request is
// compared, the call that sends it, and the expected raw bytes.
struct BlockCase {
    const char* name;
    uint32_t code;
    std::function<void(CFx3Api&)> action;
    std::vector<uint8_t> expected;
};

TEST(Fx3Api, RequestBlocksAreByteExact) {
    PluggedCameras cameras;
    auto camera = cameras.Plug(0x3020);
    auto api = OpenOn(*camera);
    // The pipe-transfer and direct-transfer rows need the transfer buffer and an open stream
    // handle, so both must succeed before the table runs.
    ASSERT_TRUE(api->AllocateTransferBuffer());
    ASSERT_TRUE(api->OpenStream());
    // Pipe reads end at once instead of waiting for frames.
    camera->FailPipeReads(kStreamPipe, 1000);

    // All seven control-transfer rows are padded to 102 bytes. The pipe transfer is 42 bytes, and
    // the direct transfer block is 38 bytes with 14 set bytes and no payload.
    const std::vector<BlockCase> cases = {
        {"bus write of 3 bytes to the FPGA", platform::kIoControlTransfer,
         [](CFx3Api& a) {
             const uint8_t data[3] = {0x3C, 0x00, 0x02};
             a.BusWrite(0x40, data, 3);
         },
         Bytes({0x40, 0x30, 0x03, 0x00, 0x40, 0x00, 0x66, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x00, 0x00,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0x40, 0, 0, 0},
               {0x3C, 0x00, 0x02}, 102)},
        {"bus read of 2 bytes from the FPGA", platform::kIoControlTransfer,
         [](CFx3Api& a) {
             uint8_t data[2];
             a.BusRead(0x41, data, 2);
         },
         Bytes({0xC0, 0x31, 0x02, 0x00, 0x41, 0x00, 0x66, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x00, 0x00,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0x40, 0, 0, 0},
               {}, 102)},
        {"wide register read", platform::kIoControlTransfer,
         [](CFx3Api& a) {
             uint32_t v;
             a.WideRegRead(0x1234, v);
         },
         Bytes({0xC0, 0xD1, 0x00, 0x00, 0x34, 0x12, 0x66, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x00, 0x00,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0x40, 0, 0, 0},
               {}, 102)},
        {"wide register write with bit 15", platform::kIoControlTransfer,
         [](CFx3Api& a) { a.WideRegWrite(0x8012, 0x11223344); },
         Bytes({0x40, 0xD0, 0x01, 0x00, 0x12, 0x00, 0x66, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x00, 0x00,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0x40, 0, 0, 0},
               {0x44, 0x33, 0x22, 0x11}, 102)},
        {"frame request to the endpoint", platform::kIoControlTransfer,
         [](CFx3Api& a) { a.FrameRequest(); },
         Bytes({0x42, 0xC2, 0x00, 0x00, 0x00, 0x00, 0x66, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x00, 0x00,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0x40, 0, 0, 0},
               {}, 102)},
        {"two words, high byte first", platform::kIoControlTransfer,
         [](CFx3Api& a) { a.SetTwoWords(0x1234, 0xABCD); },
         Bytes({0x40, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x66, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x00, 0x00,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0x40, 0, 0, 0},
               {0x12, 0x34, 0xAB, 0xCD}, 102)},
        {"control byte widened to 32 bits", platform::kIoControlTransfer,
         [](CFx3Api& a) { a.SetControlByte(0x01); },
         Bytes({0x40, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x66, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x00, 0x00,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0x40, 0, 0, 0},
               {0x01, 0x00, 0x00, 0x00}, 102)},
        {"pipe transfer of 4 bytes on 0x81", platform::kIoPipeTransfer,
         [](CFx3Api& a) {
             uint8_t data[4] = {};
             uint32_t count;
             // count is never checked, and neither is the return value: each row is judged only by
             // the request the camera logged.
             a.PipeTransfer(a.StreamHandle(), data, 4, kStreamPipe, count);
         },
         Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0x04, 0, 0, 0},
               {}, 42)},
        {"direct transfer header", platform::kIoDirectTransfer,
         [](CFx3Api& a) {
             uint8_t data[64];
             uint32_t count;
             a.ReadDirectTimed(a.StreamHandle(), data, 64, kStreamPipe, count, 100);
         },
         Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81}, {}, 38)},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first means LastRaw can only find a request made by this row's action. A row
        // that sends nothing then yields an empty vector, not an earlier row's block.
        camera->Log().Clear();
        c.action(*api);
        EXPECT_EQ(LastRaw(*camera, c.code), c.expected);
    }
}

TEST(Fx3Api, OversizedRequestsAreRefusedBeforeAnythingIsSent) {
    PluggedCameras cameras;
    auto camera = cameras.Plug(0x3020);
    auto api = OpenOn(*camera);
    ASSERT_TRUE(api->AllocateTransferBuffer());
    ASSERT_TRUE(api->OpenStream());
    camera->Log().Clear();

    // 65-byte requests must be refused on all three bus paths: the write, the read and the raw
    // control transfer.
    std::vector<uint8_t> bytes(65, 0);
    EXPECT_FALSE(api->BusWrite(0x40, bytes.data(), 65));
    EXPECT_FALSE(api->BusRead(0x41, bytes.data(), 65));
    EXPECT_FALSE(api->ControlTransfer(VendorRequest::BusWrite, 65, 0x40, bytes.data(), 65, nullptr, 0));

    // Only the length is looked at before refusing, so no buffer of that size
    // is needed.
    uint32_t count = 99;
    uint8_t small[8];
    EXPECT_FALSE(api->PipeTransfer(api->StreamHandle(), small, kMaxPipeTransfer + 1, kStreamPipe, count));
    // The refusal also resets count from its starting 99 to 0.
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(api->ReadDirectTimed(api->StreamHandle(), small, kMaxPipeTransfer + 1, kStreamPipe, count, 10));
    EXPECT_FALSE(api->ReadDirect(api->StreamHandle(), small, kMaxPipeTransfer + 1, kDirectPipe, count));

    // An empty log shows that none of the six refused calls reached the camera.
    EXPECT_EQ(camera->Log().Size(), 0u);
}

TEST(Fx3Api, DeviceIndexOutsideTheTableOpensNothing) {
    PluggedCameras cameras;
    auto camera = cameras.Plug(0x3020);
    auto api = OpenOn(*camera);
    int32_t selected = api->DeviceIndex();
    // Covers a negative index, one past the last entry, 32 and 40; 32 and 40 both lie beyond a
    // table of at most 32 entries.
    for (int32_t index : {-1, api->Table().Count(), 32, 40}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(api->SelectDevice(index));
        EXPECT_FALSE(api->CanOpen(index));
        EXPECT_EQ(api->DeviceIndex(), selected);  // previous selection stays
    }
}

TEST(Fx3Api, ShortRequestsReachTheCamera) {
    PluggedCameras cameras;
    sim::SimCameraOptions options;
    options.identityFirmware = 0x1105;
    auto camera = cameras.Plug(0x3020, options);
    auto api = OpenOn(*camera);

    uint8_t identity[64] = {};
    ASSERT_TRUE(api->ReadIdentity(identity));
    // Bytes 24 and 25 form the firmware word low byte first: 0x05 | 0x11 << 8 gives the 0x1105 set
    // in the options.
    EXPECT_EQ(identity[24] | identity[25] << 8, 0x1105);
    uint8_t record[64];
    EXPECT_TRUE(api->ReadRecord2(record));

    // FPGA register write and read back through the bus byte formats.
    const uint8_t write[3] = {60, 0, 2};
    // The FPGA write is [register, 0, value]. Writing only the register byte then sets where the
    // two-byte read starts, and the value comes back in its second byte, here 2.
    ASSERT_TRUE(api->BusWrite(0x40, write, 3));
    const uint8_t point[1] = {60};
    uint8_t reply[2] = {0xEE, 0xEE};
    ASSERT_TRUE(api->BusWrite(0x40, point, 1));
    ASSERT_TRUE(api->BusRead(0x41, reply, 2));
    EXPECT_EQ(reply[1], 2);
    // The simulated FPGA reports the written 2 as its bytes per pixel, while frame width stays at
    // 0 because nothing set it.
    EXPECT_EQ(camera->Fpga().FrameWidth(), 0u);
    EXPECT_EQ(camera->Fpga().BytesPerPixel(), 2u);

    // Board bank: [register, value], then pointer and one byte.
    const uint8_t board[2] = {11, 0x12};
    // The board bank at 0x5A/0x5B takes [register, value] with no middle byte, unlike the FPGA
    // bank.
    ASSERT_TRUE(api->BusWrite(0x5A, board, 2));
    uint8_t boardValue = 0;
    const uint8_t boardPoint[1] = {11};
    ASSERT_TRUE(api->BusWrite(0x5A, boardPoint, 1));
    ASSERT_TRUE(api->BusRead(0x5B, &boardValue, 1));
    EXPECT_EQ(boardValue, 0x12);

    // EEPROM byte at a 16-bit address.
    ASSERT_TRUE(api->EepromWrite(0x1080, 0x5A));
    uint8_t eeprom = 0;
    ASSERT_TRUE(api->EepromRead(0x1080, eeprom));
    EXPECT_EQ(eeprom, 0x5A);
    EXPECT_EQ(camera->Eeprom().Get(0x1080), 0x5A);

    // Wide registers keep 32 bits, reads return 16.
    uint32_t wide = 0;
    ASSERT_TRUE(api->WideRegWrite(0x8012, 0x00ABCDEF));
    ASSERT_TRUE(api->WideRegRead(0x8012, wide));
    // 0x00ABCDEF was written but 0xCDEF is read back: only the low 16 bits return.
    EXPECT_EQ(wide, 0xCDEFu);

    uint8_t control = 0;
    ASSERT_TRUE(api->SetControlByte(1));
    ASSERT_TRUE(api->GetControlByte(control));
    EXPECT_EQ(control, 1);
    uint32_t word = 0;
    ASSERT_TRUE(api->SetTwoWords(0x1234, 0x5678));
    // Index 1 picks the second of the two words, 0x5678.
    ASSERT_TRUE(api->QueryWord(1, word));
    EXPECT_EQ(word, 0x5678u);

    uint8_t ready = 0;
    // Fixed answers of the simulated camera: ready reads 1 and the link query returns 4.
    EXPECT_TRUE(api->PollReady(ready));
    EXPECT_EQ(ready, 1);
    uint32_t link = 0;
    EXPECT_TRUE(api->IoQueryLink(link));
    EXPECT_EQ(link, 4u);
    EXPECT_TRUE(api->IoReset());
    EXPECT_TRUE(api->IoResetPipe(kStreamPipe));
    EXPECT_TRUE(api->RequestRestart());
    EXPECT_TRUE(api->EndpointCommand());
}

TEST(Fx3Api, FailuresOfTheCameraFailTheRequest) {
    PluggedCameras cameras;
    auto camera = cameras.Plug(0x3020);
    auto api = OpenOn(*camera);
    uint8_t record[64];
    uint8_t byte = 0;
    const uint8_t point[1] = {0};

    // A count of 1 refuses only the next matching request. Below, -1 keeps refusing until a count
    // of 0 is set.
    camera->RefuseRequest(0xB0, 1);
    EXPECT_FALSE(api->ReadIdentity(record));
    EXPECT_TRUE(api->ReadIdentity(record));  // only the next one was refused

    // The NAK count works the same way: one failed write, then the address answers again.
    camera->NakBusAddress(0x5A, 1);
    EXPECT_FALSE(api->BusWrite(0x5A, point, 1));
    EXPECT_TRUE(api->BusWrite(0x5A, point, 1));

    // Nobody answers at 0x70: a NAK, not a crash or a success.
    EXPECT_FALSE(api->BusWrite(0x70, point, 1));
    EXPECT_FALSE(api->BusRead(0x71, &byte, 1));

    camera->RefuseRequest(platform::kIoReset, -1);
    EXPECT_FALSE(api->IoReset());
    camera->RefuseRequest(platform::kIoReset, 0);
    EXPECT_TRUE(api->IoReset());

    // While the camera is unplugged, both short requests and opening the stream fail. After Replug
    // the same object works again without selecting the device anew.
    ASSERT_TRUE(camera->Unplug());
    EXPECT_FALSE(api->ReadIdentity(record));
    EXPECT_FALSE(api->OpenStream());
    ASSERT_TRUE(camera->Replug());
    EXPECT_TRUE(api->ReadIdentity(record));
}

TEST(Fx3Api, TimedOutDirectReadIsAbortedOnItsOwnPipe) {
    PluggedCameras cameras;
    auto camera = cameras.Plug(0x3042);
    auto api = OpenOn(*camera);
    ASSERT_TRUE(api->AllocateTransferBuffer());
    ASSERT_TRUE(api->OpenStream());

    // Both pipes are tried. Each read must time out after 20 ms, leave no read pending and log an
    // abort request for that same pipe.
    for (uint8_t pipe : {kStreamPipe, kDirectPipe}) {
        SCOPED_TRACE(pipe);
        camera->Log().Clear();
        std::vector<uint8_t> buffer(4096);
        uint32_t count = 7;
        EXPECT_FALSE(api->ReadDirectTimed(api->StreamHandle(), buffer.data(), 4096, pipe, count, 20));
        EXPECT_EQ(camera->PendingReads(), 0u);  // the driver let go of the buffer
        bool aborted = false;
        for (const auto& e : camera->Log().Snapshot())
            aborted |= e.ioControlCode == platform::kIoAbortPipe && e.endpoint == pipe;
        EXPECT_TRUE(aborted);
    }
}

TEST(Fx3Api, UnplugEndsAPendingRead) {
    PluggedCameras cameras;
    auto camera = cameras.Plug(0x3020);
    auto api = OpenOn(*camera);
    ASSERT_TRUE(api->AllocateTransferBuffer());
    ASSERT_TRUE(api->OpenStream());

    std::vector<uint8_t> buffer(1024);
    // The read runs on another thread with no timeout, so only the unplug can end it.
    auto read = std::async(std::launch::async, [&] {
        uint32_t count = 0;
        return api->ReadDirectTimed(api->StreamHandle(), buffer.data(), 1024, kStreamPipe, count,
                                    platform::kInfinite);
    });
    // Waits up to 5 s for the driver to hold the read, so the unplug hits a pending read instead
    // of arriving before it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (camera->PendingReads() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(camera->PendingReads(), 1u);
    camera->Unplug();
    // The unplug must finish the blocked read within 5 s, and the read must report failure.
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(read.get());
}

TEST(Fx3Api, HeaderReadGivesUpAfterThirtyAttemptsWithAResetPulseEach) {
    PluggedCameras cameras;
    auto camera = cameras.Plug(0x3020);
    auto api = OpenOn(*camera);
    ASSERT_TRUE(api->AllocateTransferBuffer());
    // Every stream pipe read fails, so no header attempt can succeed and the read runs all its
    // attempts.
    camera->FailPipeReads(kStreamPipe, 1000);
    // Counters are taken before the read because opening the device already sent requests; the
    // differences below count only this read.
    uint32_t pulses = camera->Fpga().StreamResetPulses();
    uint32_t requests = camera->RequestCount(0xC2);

    FrameReadRecord record{};
    EXPECT_FALSE(api->ReadFrameHeader(record));
    // Each attempt sends one frame request and one reset pulse, so both differences equal
    // kHeaderAttempts.
    EXPECT_EQ(camera->Fpga().StreamResetPulses() - pulses, kHeaderAttempts);
    EXPECT_EQ(camera->RequestCount(0xC2) - requests, kHeaderAttempts);
    EXPECT_FALSE(api->StreamOpen());  // opened by the read, closed again

    // A refused frame request ends the attempts at once.
    camera->RefuseRequest(0xC2, -1);
    pulses = camera->Fpga().StreamResetPulses();
    EXPECT_FALSE(api->ReadFrameHeader(record));
    // No pulse at all: the refused frame request stops the read before its first reset pulse.
    EXPECT_EQ(camera->Fpga().StreamResetPulses(), pulses);
}

}  // namespace
}  // namespace orvica
