/*
 * Exercises the simulated camera line: the two-wire bus devices and their byte formats, the
 * controller's checks on vendor requests, handle lifetime across unplug and replug, and the C
 * entry points for plugging, paths and the bus log. ScopedCamera plugs a camera into the
 * process-wide SimCameraLine and unplugs it again, so each test owns its own index. Send builds
 * one vendor request in a ControlBlock, opens a fresh short-request handle on the camera's path,
 * and returns the error code, the byte count and the block as the call left it.
 */
#include "sim/sim_camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "OrvicaSim.h"
#include "device/transfer_block.h"
#include "platform/message_window.h"
#include "platform/window_messages.h"
#include "sim/sim_camera_line.h"

namespace orvica::sim {
namespace {

// A camera of the line, unplugged again when the test ends.
struct ScopedCamera {
    // index is declared before camera, so it is initialised first; that order lets camera be
    // looked up by the index that Plug just returned.
    explicit ScopedCamera(uint16_t productId, const SimCameraOptions& options = {})
        : index(SimCameraLine::Instance().Plug(productId, options)),
          camera(SimCameraLine::Instance().Camera(index)) {}
    // Runs even when an ASSERT leaves the test early, so a failed test leaves no camera plugged
    // into the shared line.
    ~ScopedCamera() { SimCameraLine::Instance().Unplug(index); }
    int32_t index;
    std::shared_ptr<SimCamera> camera;
};

// Sends one vendor request in a 102-byte block on a fresh handle.
struct Reply {
    // The IoControl result, or kErrorFileNotFound when the path did not open.
    uint32_t error;
    // Bytes the call reports back; stays 0 when the open fails.
    uint32_t bytes;
    // Serves as both input and output of the call, so after it the header carries the driver and
    // bus status and the payload carries any returned bytes.
    ControlBlock block;
};
Reply Send(const SimCamera& camera, uint8_t requestType, uint8_t request, uint16_t value,
           uint16_t index, std::vector<uint8_t> payload = {}) {
    Reply reply{};
    ControlBlock& block = reply.block;
    // Zeroes every header field FillTransferHeader leaves alone and every payload byte past the
    // caller's payload.
    std::memset(&block, 0, sizeof(block));
    // 102 is the 38-byte header plus the 64-byte payload, the same total the identity request
    // reports back.
    FillTransferHeader(block.header, {.requestType = requestType, .request = request, .value = value,
                                      .index = index, .length = 102, .timeoutMs = 3000,
                                      .payloadLength = 64});
    if (!payload.empty())
        std::memcpy(block.payload, payload.data(), payload.size());
    auto handle = platform::OpenDevicePath(camera.Path(), platform::OpenMode::ShortRequest);
    // A path that does not open, as after an unplug, yields kErrorFileNotFound without any
    // IoControl call.
    if (!handle)
        return {platform::kErrorFileNotFound, 0, block};
    reply.error = handle.IoControl(platform::kIoControlTransfer, &block, 102, &block, 102, &reply.bytes);
    return reply;
}

// Each case optionally writes a value, then writes a pointer, then reads through the address one
// above the write address.
TEST(SimBus, DevicesAnswerInTheirByteFormats) {
    SimFpgaRegisters fpga(0x0120);
    SimBoardRegisters board;
    SimEeprom eeprom(0x2000);
    SimTwoWireBus bus;
    // Devices attach under their write address; reads go to the next odd address (0x41, 0x5B,
    // 0xA3).
    bus.Attach(0x40, &fpga);
    bus.Attach(0x5A, &board);
    bus.Attach(0xA2, &eeprom);

    struct Case {
        const char* name;
        uint8_t writeAddress;
        std::vector<uint8_t> write;   // the value write
        std::vector<uint8_t> point;   // the pointer write before the read
        uint8_t readAddress;
        std::vector<uint8_t> expected;
    };
    // FPGA registers read back as two bytes, high first: register 68 written as 0x00 0x80 reads
    // 0x0080, and the firmware word 0x0120 given to the constructor appears as 0x20 at register 16
    // and 0x01 at 17. EEPROM pointers take two bytes, so 0x10 0x80 addresses 0x1080, past 4 KiB.
    const Case cases[] = {
        {"FPGA register, high byte first", 0x40, {68, 0x00, 0x80}, {68}, 0x41, {0x00, 0x80}},
        {"FPGA firmware word low byte", 0x40, {}, {16}, 0x41, {0x00, 0x20}},
        {"FPGA firmware word high byte", 0x40, {}, {17}, 0x41, {0x00, 0x01}},
        {"board register", 0x5A, {13, 0x0C}, {13}, 0x5B, {0x0C}},
        {"EEPROM above 4 KiB", 0xA2, {0x10, 0x80, 0x07}, {0x10, 0x80}, 0xA3, {0x07}},
        {"erased EEPROM", 0xA2, {}, {0x00, 0x10}, 0xA3, {0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.write.empty()) {
            ASSERT_TRUE(bus.Write(c.writeAddress, c.write));
        }
        ASSERT_TRUE(bus.Write(c.writeAddress, c.point));
        // Prefilled with 0xEE so bytes the read leaves untouched cannot pass as expected values.
        std::vector<uint8_t> got(c.expected.size(), 0xEE);
        ASSERT_TRUE(bus.Read(c.readAddress, got));
        EXPECT_EQ(got, c.expected);
    }
    // The first case's write to register 68 shows up in the FPGA's frame width.
    EXPECT_EQ(fpga.FrameWidth(), 0x80u);

    uint8_t byte;
    const uint8_t point[1] = {0};
    EXPECT_FALSE(bus.Write(0x70, point));          // nobody at 0x70
    EXPECT_FALSE(bus.Read(0x71, {&byte, 1}));
    EXPECT_FALSE(bus.Read(0x40, {&byte, 1}));      // a read needs the read address
    // Likewise a write to the read address fails.
    EXPECT_FALSE(bus.Write(0x41, point));
}

// The same three-byte write to register 160 gives different contents depending on the
// constructor's second value: 0x31E0 clears bit 0 of register 0x20 and puts 0x5 in the high nibble
// of register 0x60, while 0x3020 leaves register 0x60 at 0.
TEST(SimBus, CameraHeadAnswersItsStatusRequest) {
    SimFpgaRegisters head(0x0120, 0x31E0);
    const uint8_t request[3] = {160, 0, 8};
    ASSERT_TRUE(head.Write(request));
    EXPECT_EQ(head.Get(0x20) & 1, 0);
    EXPECT_EQ(head.Get(0x60) >> 4, 0x5);
    SimFpgaRegisters plain(0x0120, 0x3020);
    ASSERT_TRUE(plain.Write(request));
    EXPECT_EQ(plain.Get(0x60), 0);
}

TEST(SimBus, BoardStaysBusyUntilReArmedAndConfigured) {
    SimBoardRegisters board(2);
    // Each call points at register 10 and reads one byte, so each call counts as one read of the
    // busy countdown.
    auto read10 = [&] {
        const uint8_t point[1] = {10};
        board.Write(point);
        uint8_t value = 0;
        board.Read({&value, 1});
        return value;
    };
    const uint8_t config[2] = {10, 0x21};
    ASSERT_TRUE(board.Write(config));
    // While busy, bit 7 is added to the stored value: 0x21 | 0x80 = 0xA1.
    EXPECT_EQ(read10(), 0xA1);  // busy until the re-arm
    EXPECT_EQ(read10(), 0xA1);
    const uint8_t rearm[2] = {40, 3};
    ASSERT_TRUE(board.Write(rearm));
    EXPECT_EQ(read10(), 0xA1);  // two more busy reads, as configured
    EXPECT_EQ(read10(), 0xA1);
    EXPECT_EQ(read10(), 0x21);
    EXPECT_EQ(read10(), 0x21);
    EXPECT_FALSE(board.Busy());
}

// Ids are hex, with optional spaces and 0x prefix; entries that are not hex, are 0 or exceed 16
// bits ("10000" is 0x10000) are dropped, while duplicates are kept in order.
TEST(SimLine, ConfigurationListsProductIds) {
    struct Case {
        const char* text;
        std::vector<uint16_t> ids;
    };
    const Case cases[] = {
        {"3020,3020,3030", {0x3020, 0x3020, 0x3030}},
        {" 0x3020 , zz, 0 ,31b4,", {0x3020, 0x31B4}},
        {"10000,3042", {0x3042}},
        {"", {}},
        {",,", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimCameraLine::ParseConfiguration(c.text), c.ids) << c.text;
}

// The path depends only on product id and index: the id appears as four lowercase hex digits at
// character 21, and a different index gives a different path.
TEST(SimLine, PathsCarryTheIdsAtFixedCharactersAndAreDeterministic) {
    std::string path = SimCameraLine::PathFor(0x31B4, 7);
    EXPECT_EQ(path.substr(0, 12), "\\\\?\\usb#vid_");
    EXPECT_EQ(path.substr(12, 4), "f3a0");
    EXPECT_EQ(path.substr(21, 4), "31b4");
    EXPECT_EQ(path, SimCameraLine::PathFor(0x31B4, 7));
    EXPECT_NE(path, SimCameraLine::PathFor(0x31B4, 8));
    EXPECT_LT(path.size(), 260u);
    EXPECT_NE(path.find("{328184c5-93e6-49b7-94b8-2ada13aabb39}"), std::string::npos);
}

// The request type's bit 7 gives direction (0xC0 in, 0x40 out) and its low bits the recipient
// (0x42 an endpoint), per the USB setup packet; the controller rejects a known request sent with
// the wrong one.
TEST(SimController, VendorRequestsNeedTheirDirectionAndRecipient) {
    ScopedCamera plugged(0x3020);
    struct Case {
        const char* name;
        uint8_t requestType;
        uint8_t request;
        bool ok;
    };
    const Case cases[] = {
        {"identity in from the device", 0xC0, 0xB0, true},
        {"identity sent as out", 0x40, 0xB0, false},
        {"frame request to the endpoint", 0x42, 0xC2, true},
        {"frame request to the device", 0x40, 0xC2, false},
        {"restart", 0x40, 0xC0, true},
        {"unknown request", 0x40, 0x77, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Send(*plugged.camera, c.requestType, c.request, 0, 0);
        // Success needs both a success error code and a zero driverStatus written back into the
        // header.
        EXPECT_EQ(reply.error == platform::kErrorSuccess, c.ok);
        EXPECT_EQ(reply.block.header.driverStatus == 0, c.ok);
    }
    Reply identity = Send(*plugged.camera, 0xC0, 0xB0, 0, 0);
    // The identity read returns the 38-byte header plus all 64 payload bytes.
    EXPECT_EQ(identity.bytes, 38u + 64u);
    // Request 0x31 reads value bytes from the bus address in index; nothing answers at 0x71, so
    // the bus fails the read and records a nonzero busStatus.
    Reply nak = Send(*plugged.camera, 0xC0, 0x31, 1, 0x71);
    EXPECT_NE(nak.error, platform::kErrorSuccess);
    uint32_t busStatus = nak.block.header.busStatus;
    EXPECT_NE(busStatus, 0u);
}

// A read on the stream pipe with no frame requested pends; closing its handle must complete it
// with an abort, and a handle opened before an unplug stays dead after the replug.
TEST(SimController, HandlesDieWithTheirPlugInAndCancelOnClose) {
    ScopedCamera plugged(0x3020);
    auto handle = platform::OpenDevicePath(plugged.camera->Path(), platform::OpenMode::Overlapped);
    ASSERT_TRUE(handle);

    // A read on a quiet pipe pends until its handle closes.
    std::vector<uint8_t> data(64);
    TransferBlock header;
    FillDirectHeader(header, kStreamPipe);
    platform::Event event(platform::Event::Reset::Manual);
    platform::Overlapped overlapped(&event);
    // 38 bytes of transfer header in, up to 64 bytes of pipe data out.
    ASSERT_EQ(handle.IoControl(platform::kIoDirectTransfer, &header, 38, data.data(), 64, nullptr,
                               &overlapped),
              platform::kErrorIoPending);
    EXPECT_EQ(plugged.camera->PendingReads(), 1u);
    handle.Close();
    ASSERT_TRUE(event.Wait(2000));
    EXPECT_EQ(overlapped.Error(), platform::kErrorOperationAborted);

    auto old = platform::OpenDevicePath(plugged.camera->Path(), platform::OpenMode::ShortRequest);
    ASSERT_TRUE(plugged.camera->Unplug());
    uint32_t error = 0;
    EXPECT_FALSE(platform::OpenDevicePath(plugged.camera->Path(), platform::OpenMode::ShortRequest, &error));
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    ASSERT_TRUE(plugged.camera->Replug());
    // The old handle is still open but belongs to the earlier plug-in, so it answers
    // kErrorDeviceNotConnected.
    EXPECT_EQ(old.IoControl(platform::kIoReset, nullptr, 0, nullptr, 0, nullptr),
              platform::kErrorDeviceNotConnected);
    auto fresh = platform::OpenDevicePath(plugged.camera->Path(), platform::OpenMode::ShortRequest);
    EXPECT_EQ(fresh.IoControl(platform::kIoReset, nullptr, 0, nullptr, 0, nullptr), platform::kErrorSuccess);
}

// Destroying the Overlapped record while its read pends must cancel that read and drop the
// camera's pending count to 0.
TEST(SimController, ARecordDestroyedWhilePendingCancelsItsRead) {
    ScopedCamera plugged(0x3020);
    auto handle = platform::OpenDevicePath(plugged.camera->Path(), platform::OpenMode::Overlapped);
    ASSERT_TRUE(handle);
    {
        auto data = std::make_unique<uint8_t[]>(64);
        TransferBlock header;
        FillDirectHeader(header, kStreamPipe);
        platform::Overlapped overlapped;
        ASSERT_EQ(handle.IoControl(platform::kIoDirectTransfer, &header, 38, data.get(), 64, nullptr,
                                   &overlapped),
                  platform::kErrorIoPending);
        EXPECT_EQ(plugged.camera->PendingReads(), 1u);
        // The record goes before the buffer: the read must be over by then.
    }
    EXPECT_EQ(plugged.camera->PendingReads(), 0u);

    // Overlapped requests need a handle opened for them.
    auto shortHandle = platform::OpenDevicePath(plugged.camera->Path(), platform::OpenMode::ShortRequest);
    uint8_t data[64];
    TransferBlock header;
    FillDirectHeader(header, kStreamPipe);
    platform::Overlapped overlapped;
    // A handle opened in ShortRequest mode rejects any call that passes an Overlapped record.
    EXPECT_EQ(shortHandle.IoControl(platform::kIoDirectTransfer, &header, 38, data, 64, nullptr, &overlapped),
              platform::kErrorInvalidParameter);
    platform::DeviceHandle closed;
    // A default-constructed handle was never opened.
    EXPECT_EQ(closed.IoControl(platform::kIoReset, nullptr, 0, nullptr, 0, nullptr),
              platform::kErrorInvalidHandle);
}

// A window registered for device notifications gets one message for each plug, unplug and replug;
// plug and replug carry the same wParam and unplug a different one.
TEST(SimApi, PlugAndUnplugReachRegisteredWindows) {
    auto& windows = platform::MessageWindowRegistry::Instance();
    void* window = windows.Create();
    ASSERT_NE(window, nullptr);
    platform::RegisterDeviceNotification(window);
    auto queue = windows.Find(window);
    ASSERT_TRUE(queue);

    int32_t camera = OrvicaSim_Plug(0x3030);
    ASSERT_GE(camera, 0);
    platform::WindowMessage message;
    ASSERT_EQ(queue->Wait(message, 2000), platform::MessageWindow::WaitResult::Message);
    EXPECT_EQ(message.message, 0x0219u);
    EXPECT_EQ(message.wParam, 0x8000u);

    char path[300];
    ASSERT_EQ(OrvicaSim_GetPath(camera, path, sizeof(path)), 1);
    EXPECT_EQ(std::string(path).substr(21, 4), "3030");
    // A 10-byte buffer cannot hold the path, so the call returns 0.
    EXPECT_EQ(OrvicaSim_GetPath(camera, path, 10), 0);

    ASSERT_EQ(OrvicaSim_Unplug(camera), 1);
    ASSERT_EQ(queue->Wait(message, 2000), platform::MessageWindow::WaitResult::Message);
    EXPECT_EQ(message.wParam, 0x8004u);
    EXPECT_EQ(OrvicaSim_Unplug(camera), 0);  // already gone
    ASSERT_EQ(OrvicaSim_Replug(camera), 1);
    ASSERT_EQ(queue->Wait(message, 2000), platform::MessageWindow::WaitResult::Message);
    EXPECT_EQ(message.wParam, 0x8000u);
    // Unplugged again so the camera does not outlive the test, and its message is drained before
    // the window goes away.
    ASSERT_EQ(OrvicaSim_Unplug(camera), 1);
    ASSERT_EQ(queue->Wait(message, 2000), platform::MessageWindow::WaitResult::Message);

    EXPECT_EQ(OrvicaSim_Unplug(100000), 0);
    // Product id 0 cannot be plugged.
    EXPECT_EQ(OrvicaSim_Plug(0), -1);
    platform::UnregisterDeviceNotification(window);
    windows.Destroy(window);
}

// The bus log records each vendor request with its control code, request, address, result and data
// bytes.
TEST(SimApi, BusLogShowsEveryRequestWithItsBytes) {
    int32_t camera = OrvicaSim_Plug(0x3020);
    ASSERT_GE(camera, 0);
    auto sim = SimCameraLine::Instance().Camera(camera);
    // Cleared first so the count covers only the two requests below.
    ASSERT_EQ(OrvicaSim_ClearBusLog(camera), 1);
    // Request 0x30 writes value bytes to the bus address in index: here 60, 0, 2 sets FPGA
    // register 60 to 2.
    Send(*sim, 0x40, 0x30, 3, 0x40, {60, 0, 2});
    Send(*sim, 0xC0, 0x31, 2, 0x41);
    ASSERT_EQ(OrvicaSim_GetBusLogCount(camera), 2);

    OrvicaSimLogEntry entry;
    ASSERT_EQ(OrvicaSim_GetBusLogEntry(camera, 0, &entry), 1);
    EXPECT_EQ(entry.ioControlCode, 0x220020u);
    EXPECT_EQ(entry.request, 0x30);
    EXPECT_EQ(entry.index, 0x40);
    EXPECT_EQ(entry.ok, 1);
    ASSERT_EQ(entry.dataSize, 3u);
    EXPECT_EQ(std::vector<uint8_t>(entry.data, entry.data + 3), (std::vector<uint8_t>{60, 0, 2}));
    ASSERT_EQ(OrvicaSim_GetBusLogEntry(camera, 1, &entry), 1);
    EXPECT_EQ(entry.request, 0x31);
    // The read returns register 60's value 2 high byte first, as 0, 2.
    EXPECT_EQ(std::vector<uint8_t>(entry.data, entry.data + entry.dataSize), (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(OrvicaSim_GetBusLogEntry(camera, 2, &entry), 0);
    // A null entry pointer gets 0 instead of a copy.
    EXPECT_EQ(OrvicaSim_GetBusLogEntry(camera, 0, nullptr), 0);

    uint16_t reg = 0;
    ASSERT_EQ(OrvicaSim_GetFpgaRegister(camera, 60, &reg), 1);
    EXPECT_EQ(reg, 2);
    // The next single request to 0x41 fails; the identical request after it succeeds.
    ASSERT_EQ(OrvicaSim_NakBusAddress(camera, 0x41, 1), 1);
    EXPECT_NE(Send(*sim, 0xC0, 0x31, 2, 0x41).error, platform::kErrorSuccess);
    EXPECT_EQ(Send(*sim, 0xC0, 0x31, 2, 0x41).error, platform::kErrorSuccess);
    // Plugged through the C API, so it is unplugged by hand rather than by ScopedCamera.
    OrvicaSim_Unplug(camera);
}

}  // namespace
}  // namespace orvica::sim
