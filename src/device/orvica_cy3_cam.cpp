#include "device/orvica_cy3_cam.h"

#include <cstring>
#include <vector>

#include "platform/event.h"
#include "platform/log.h"
#include "platform/settle.h"

namespace orvica {
namespace {

// Two-wire addresses behind the controller.
constexpr uint8_t kFpgaAddress = 0x40;      // FPGA register bank, reads at 0x41
constexpr uint8_t kBoardAddress = 0x5A;     // board register bank, reads at 0x5B
constexpr uint8_t kEepromAddress = 0xA2;    // configuration EEPROM, reads at 0xA3
constexpr uint32_t kBusTimeoutMs = 3000;

// The EEPROM needs its write cycle finished before the next access, and a
// moment between the address write and the data read.
constexpr uint32_t kEepromWriteCycleMs = 14;
constexpr uint32_t kEepromAddressSetupMs = 10;
// After a failed header attempt the FPGA drops its partial frame on the
// stream-reset pulse; give it a moment before the next frame request.
constexpr uint32_t kHeaderRetryPauseMs = 10;

constexpr uint8_t kFirmwareLowRegister = 0x10;
constexpr uint8_t kFirmwareHighRegister = 0x11;

}  // namespace

FrameHeader DecodeFrameHeader(const uint8_t (&bytes)[kFrameHeaderSize]) {
    FrameHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    return header;
}

COrvicaCy3Cam::COrvicaCy3Cam(const platform::InterfaceClassId& interfaceClass)
    : CFx3Api(interfaceClass),
      m_transfer(std::make_unique<DirectTransfer>(nullptr)),
      m_pipeOverlapped(std::make_unique<platform::Overlapped>(nullptr)) {}

COrvicaCy3Cam::~COrvicaCy3Cam() {
    // The stream goes before the transfer buffer: a read still pending on the
    // stream handle may be writing into it.
    CloseStream();
    FreeTransferBuffer();
}

bool COrvicaCy3Cam::Simulated() const { return SelectedDeviceSimulated(); }

void COrvicaCy3Cam::Settle(uint32_t ms) {
    platform::SettlePause(ms, Simulated() ? platform::SettleTiming::Simulated : platform::SettleTiming::Hardware);
}

// ---- stream handle ------------------------------------------------------

bool COrvicaCy3Cam::OpenStream() {
    std::lock_guard<std::mutex> lock(m_streamLock);
    return CFx3Api::OpenStream();
}

void COrvicaCy3Cam::CloseStream() {
    std::lock_guard<std::mutex> lock(m_streamLock);
    CFx3Api::CloseStream();
}

bool COrvicaCy3Cam::AbortStream() {
    std::lock_guard<std::mutex> lock(m_streamLock);
    if (!StreamOpen()) return false;
    return AbortPipe(StreamHandle(), kStreamPipe);
}

void COrvicaCy3Cam::RequestStop() {
    m_stopRequested.store(true, std::memory_order_release);
    AbortStream();
}

void COrvicaCy3Cam::ClearStop() { m_stopRequested.store(false, std::memory_order_release); }

bool COrvicaCy3Cam::AbortPipe(platform::DeviceHandle& handle, uint8_t pipe) {
    return IoAbortPipe(handle, pipe);
}

// ---- direct reads ---------------------------------------------------------

bool COrvicaCy3Cam::WaitOrAbort(platform::DeviceHandle& handle, platform::Overlapped& overlapped, uint8_t pipe,
                                uint32_t timeoutMs) {
    if (overlapped.WaitDone(timeoutMs)) return true;
    // The read did not end in time. The driver still owns the buffer, so the
    // read must be cancelled and seen to end before anyone reuses it. The
    // pipe being read is the one aborted: cancelling the stream pipe would
    // leave a read of the whole-frame pipe pending.
    AbortPipe(handle, pipe);
    if (!overlapped.WaitDone(kAbortGraceMs)) {
        AbortPipe(handle, pipe);
        overlapped.WaitDone(platform::kInfinite);
    }
    return false;
}

// The completion record is the controller's own and outlives every read:
// the driver side may still be signalling a record it has just completed
// when the reader wakes, so a record on the reader's stack could be gone
// under it. Frame reads run on one thread at a time.
bool COrvicaCy3Cam::ReadDirectTimed(platform::DeviceHandle& handle, uint8_t* buffer, uint32_t length,
                                    uint8_t pipe, uint32_t& count, uint32_t timeoutMs) {
    count = 0;
    if (!handle.Valid() || buffer == nullptr || length > kMaxPipeTransfer || !HasTransferBuffer()) return false;
    DirectTransfer& transfer = *m_transfer;
    const uint32_t start = StartDirectTransfer(handle, buffer, length, pipe, transfer);
    if (start != platform::kErrorSuccess && start != platform::kErrorIoPending) return false;
    if (start == platform::kErrorIoPending && !WaitOrAbort(handle, transfer.overlapped, pipe, timeoutMs))
        return false;
    return FinishDirectTransfer(handle, transfer, count);
}

bool COrvicaCy3Cam::ReadDirect(platform::DeviceHandle& handle, uint8_t* buffer, uint32_t length, uint8_t pipe,
                               uint32_t& count) {
    count = 0;
    if (length > kMaxPipeTransfer || !HasTransferBuffer()) return false;
    if (!FrameRequest()) return false;
    return ReadDirectTimed(handle, buffer, length, pipe, count, kDirectWaitMs);
}

bool COrvicaCy3Cam::PipeTransfer(platform::DeviceHandle& handle, uint8_t* data, uint32_t length, uint8_t pipe,
                                 uint32_t& count) {
    count = 0;
    if (!handle.Valid() || length > kMaxPipeTransfer || (data == nullptr && length > 0)) return false;
    std::vector<uint8_t> block(kTransferHeaderSize + static_cast<size_t>(length));
    FillPipeHeader(*reinterpret_cast<TransferBlock*>(block.data()), pipe, length);
    std::memcpy(block.data() + kTransferHeaderSize, data, length);

    platform::Overlapped& overlapped = *m_pipeOverlapped;
    uint32_t returned = 0;
    const uint32_t start = handle.IoControl(platform::kIoPipeTransfer, block.data(),
                                            static_cast<uint32_t>(block.size()), block.data(),
                                            static_cast<uint32_t>(block.size()), &returned, &overlapped);
    if (start != platform::kErrorSuccess && start != platform::kErrorIoPending) return false;
    if (start == platform::kErrorIoPending && !WaitOrAbort(handle, overlapped, kStreamPipe, kPipeTransferWaitMs))
        return false;
    if (!handle.GetOverlappedResult(overlapped, &returned, false)) return false;
    if (returned < kTransferHeaderSize) return false;
    const uint32_t reply = returned - kTransferHeaderSize;
    if (reply <= length) std::memcpy(data, block.data() + kTransferHeaderSize, reply);
    count = reply;
    return true;
}

// ---- frame reads ----------------------------------------------------------

bool COrvicaCy3Cam::ReadFrameHeader(FrameReadRecord& record) {
    bool openedHere = false;
    if (!StreamOpen()) {
        if (!OpenStream()) return false;
        openedHere = true;
    }
    std::memset(m_headerArea, 0, sizeof(m_headerArea));
    for (uint32_t attempt = 0; attempt < kHeaderAttempts; ++attempt) {
        if (StopRequested() || !FrameRequest()) break;
        uint32_t count = 0;
        if (ReadDirectTimed(StreamHandle(), m_headerArea, kFrameHeaderSize, kStreamPipe, count, kHeaderWaitMs) &&
            count == kFrameHeaderSize) {
            std::memcpy(record.header, m_headerArea, kFrameHeaderSize);
            record.frameCounter = DecodeFrameHeader(m_headerArea).frameCounter;
            return true;
        }
        if (StopRequested()) break;
        // Make the FPGA drop whatever it had half sent; the next frame
        // request then starts a clean frame.
        RegWrite(kFpgaStreamResetRegister, 1);
        RegWrite(kFpgaStreamResetRegister, 0);
        Settle(kHeaderRetryPauseMs);
    }
    ORVICA_LOG(Stream, "frame header not received");
    if (openedHere) CloseStream();
    return false;
}

bool COrvicaCy3Cam::ReadFrameData(FrameReadRecord& record, uint32_t timeoutMs) {
    bool openedHere = false;
    if (!StreamOpen()) {
        if (!OpenStream()) return false;
        openedHere = true;
    }
    m_lastDataReads = 0;
    const uint32_t size = DecodeFrameHeader(record.header).dataSize;
    bool ok = size <= record.capacity && (record.data != nullptr || size == 0);
    if (!ok) ORVICA_LOG(Stream, "frame of %u bytes refused, room for %u", size, record.capacity);
    uint32_t offset = 0;
    while (ok && offset < size) {
        const uint32_t chunk = size - offset < kFrameChunkSize ? size - offset : kFrameChunkSize;
        uint32_t count = 0;
        ++m_lastDataReads;
        // A short chunk is a truncated frame: the rest of the buffer would
        // hold the previous frame's pixels.
        ok = !StopRequested() &&
             ReadDirectTimed(StreamHandle(), record.data + offset, chunk, kStreamPipe, count, timeoutMs) &&
             count == chunk;
        offset += chunk;
    }
    if (openedHere) CloseStream();
    return ok;
}

bool COrvicaCy3Cam::ReadFrameWhole(FrameReadRecord& record) {
    std::memset(m_headerArea, 0, sizeof(m_headerArea));
    if (record.data == nullptr || record.expectedSize > record.capacity) return false;
    if (!StreamOpen() && !OpenStream()) return false;
    uint32_t count = 0;
    if (!ReadDirect(StreamHandle(), record.data, record.expectedSize, kDirectPipe, count)) return false;
    return count == record.expectedSize;
}

// ---- EEPROM and control requests --------------------------------------------

bool COrvicaCy3Cam::EepromWrite(uint16_t address, uint8_t value) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), value};
    const bool ok = BusWrite(kEepromAddress, bytes, 3, kBusTimeoutMs);
    Settle(kEepromWriteCycleMs);
    return ok;
}

bool COrvicaCy3Cam::EepromRead(uint16_t address, uint8_t& value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    if (!BusWrite(kEepromAddress, bytes, 2, kBusTimeoutMs)) return false;
    Settle(kEepromAddressSetupMs);
    return BusRead(kEepromAddress | 1, &value, 1, kBusTimeoutMs);
}

bool COrvicaCy3Cam::EndpointCommand() {
    return ControlTransfer(VendorRequest::EndpointCommand, 0, 0, nullptr, 0, nullptr, 0);
}

bool COrvicaCy3Cam::SetControlByte(uint8_t value) {
    const uint8_t widened[4] = {value, 0, 0, 0};
    return ControlTransfer(VendorRequest::SetControlByte, 0, 0, widened, 4, nullptr, 0);
}

bool COrvicaCy3Cam::GetControlByte(uint8_t& value) {
    return ControlTransfer(VendorRequest::GetControlByte, 0, 0, nullptr, 0, &value, 1);
}

// ---- sensor-side operations --------------------------------------------------

bool COrvicaCy3Cam::CloseTransfer() {
    CloseStream();
    FreeTransferBuffer();
    return true;
}

bool COrvicaCy3Cam::SelectDevice(int32_t index) {
    CloseStream();
    return CFx3Api::SelectDevice(index);
}

bool COrvicaCy3Cam::ReadWord(uint16_t& version) {
    uint8_t low = 0, high = 0;
    if (!RegRead(kFirmwareLowRegister, low) || !RegRead(kFirmwareHighRegister, high)) return false;
    version = static_cast<uint16_t>(high * 256 + low);
    return true;
}

bool COrvicaCy3Cam::BusWrite(uint8_t address, const uint8_t* data, uint32_t count, uint32_t /*timeoutMs*/) {
    if (count == 0 || count > kMaxBusPayload || data == nullptr) return false;
    return CFx3Api::BusWrite(address, data, count);
}

bool COrvicaCy3Cam::BusRead(uint8_t address, uint8_t* data, uint32_t count, uint32_t /*timeoutMs*/) {
    // The request block carries its own 3000 ms limit.
    if (count == 0 || count > kMaxBusPayload || data == nullptr) return false;
    return CFx3Api::BusRead(address, data, count);
}

bool COrvicaCy3Cam::WideRegWrite(uint16_t address, uint32_t value) { return CFx3Api::WideRegWrite(address, value); }

bool COrvicaCy3Cam::WideRegRead(uint16_t address, uint32_t& value) {
    value = 0;
    return CFx3Api::WideRegRead(address, value);
}

bool COrvicaCy3Cam::SetTwoWords(uint16_t a, uint16_t b) { return CFx3Api::SetTwoWords(a, b); }

bool COrvicaCy3Cam::QueryWord(uint16_t argument, uint32_t& value) { return CFx3Api::QueryWord(argument, value); }

bool COrvicaCy3Cam::RegWrite(uint8_t reg, uint8_t value) {
    const uint8_t bytes[3] = {reg, 0, value};
    platform::CriticalSectionLock lock(m_registerLock);
    return CFx3Api::BusWrite(kFpgaAddress, bytes, 3);
}

bool COrvicaCy3Cam::RegRead(uint8_t reg, uint8_t& value) {
    // The FPGA answers with its 16-bit register high byte first; the bank is
    // 8 bits wide, so only the second byte means anything.
    uint8_t reply[2] = {0, 0};
    platform::CriticalSectionLock lock(m_registerLock);
    if (!CFx3Api::BusWrite(kFpgaAddress, &reg, 1) || !CFx3Api::BusRead(kFpgaAddress | 1, reply, 2)) return false;
    value = reply[1];
    return true;
}

// The board bank has one address pointer like the FPGA's; a read from one
// thread must not have its pointer moved by another between the two
// requests, so board access shares the register lock.
bool COrvicaCy3Cam::AuxWrite(uint8_t reg, uint8_t value) {
    const uint8_t bytes[2] = {reg, value};
    platform::CriticalSectionLock lock(m_registerLock);
    return CFx3Api::BusWrite(kBoardAddress, bytes, 2);
}

bool COrvicaCy3Cam::AuxRead(uint8_t reg, uint8_t& value) {
    platform::CriticalSectionLock lock(m_registerLock);
    return CFx3Api::BusWrite(kBoardAddress, &reg, 1) && CFx3Api::BusRead(kBoardAddress | 1, &value, 1);
}

bool COrvicaCy3Cam::StreamResetRegisterWrite(uint8_t reg, uint8_t value) { return RegWrite(reg, value); }

// ---- device-object operations -----------------------------------------------

bool COrvicaCy3Cam::PrepareTransfer() {
    if (!HasTransferBuffer() && !AllocateTransferBuffer()) return false;
    return IoReset();
}

bool COrvicaCy3Cam::ResetStream() { return IoReset(); }

bool COrvicaCy3Cam::ResetPipe(uint8_t pipe) { return IoResetPipe(pipe); }

bool COrvicaCy3Cam::QueryLink(uint32_t& value) { return IoQueryLink(value); }

}  // namespace orvica
