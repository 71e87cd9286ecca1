/*
 * CFx3Api drives one camera chosen by index from a DeviceTable of recorded interface paths. Each
 * control request opens its own short-request handle for the length of the call. Bulk reads share
 * one persistent overlapped stream handle, and pipe transfers also need the heap transfer buffer
 * that AllocateTransferBuffer provides. A frame is read either as ReadFrameHeader followed by
 * ReadFrameData, which takes its size from that header, or in one piece by ReadFrameWhole.
 * SelectDevice and destruction close the stream, so any later read reopens it against the current
 * index.
 */
#include "device/fx3_api.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/log.h"

namespace orvica {

using platform::DeviceHandle;
using platform::Event;
using platform::kErrorIoPending;
using platform::kErrorSuccess;
using platform::OpenMode;

// Creating the table attaches this object to the shared device block and counts it there as live
// until the table is destroyed.
CFx3Api::CFx3Api(const platform::InterfaceClassId& interfaceClass)
    : m_interfaceClass(interfaceClass), m_table(std::make_unique<DeviceTable>()) {}

// The stream handle is closed before the transfer buffer is freed; the table goes last, with the
// unique_ptr member.
CFx3Api::~CFx3Api() {
    CloseStream();
    FreeTransferBuffer();
}

// The settle pauses of the EEPROM accesses depend on whether the selected path is simulated.
platform::SettleTiming CFx3Api::Timing() const {
    return SelectedDeviceSimulated() ? platform::SettleTiming::Simulated
                                     : platform::SettleTiming::Hardware;
}

// ---- device selection ----------------------------------------------------------

DeviceHandle CFx3Api::OpenDevice(OpenMode mode) const {
    // The index is copied once so the range checks and the lookup use the same value; a failed
    // check gives a default-constructed handle instead of opening the empty entry's path.
    int32_t index = m_deviceIndex;
    if (index < 0 || index >= m_table->Count() || index >= DeviceTable::kMaxEntries)
        return {};
    return platform::OpenDevicePath(m_table->Entry(index).path, mode);
}

// For an index outside 0..31, Entry returns the empty entry, so the result is an empty path, not
// an out-of-bounds read.
std::string CFx3Api::DevicePath() const { return m_table->Entry(m_deviceIndex).path; }

bool CFx3Api::SelectedDeviceSimulated() const {
    return platform::IsSimulatedPath(m_table->Entry(m_deviceIndex).path);
}

bool CFx3Api::SelectDevice(int32_t index) {
    // The stream closes even when the new index does not open, so a failed selection keeps the old
    // index with no stream open.
    CloseStream();
    if (!m_table->CanOpen(index))
        return false;
    m_deviceIndex = index;
    return true;
}

int32_t CFx3Api::Enumerate() { return m_table->Enumerate(m_interfaceClass); }

bool CFx3Api::CanOpen(int32_t index) const { return m_table->CanOpen(index); }

int32_t CFx3Api::CountDevices(uint16_t productId) {
    return m_table->CountDevices(productId, m_interfaceClass);
}

// True only while an entry with that product id and per-model number exists and its path opens.
bool CFx3Api::CheckDeviceNumber(uint16_t productId, int32_t number) const {
    return FindDeviceIndex(productId, number) >= 0;
}

int32_t CFx3Api::FindDeviceIndex(uint16_t productId, int32_t number) const {
    return m_table->FindNumber(productId, number);
}

bool CFx3Api::GetDeviceName(int32_t index, char* buffer, size_t size) const {
    return m_table->GetDeviceName(index, buffer, size);
}

// For an index outside 0..31 these accessors read the empty entry: ids 0 and number -1.
uint16_t CFx3Api::GetVendorId(int32_t index) const { return m_table->Entry(index).vendorId; }

uint16_t CFx3Api::GetProductId(int32_t index) const { return m_table->Entry(index).productId; }

int32_t CFx3Api::GetDeviceEntryNumber(int32_t index) const { return m_table->Entry(index).number; }

// ---- short requests ----------------------------------------------------------------

bool CFx3Api::ShortIoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                             uint32_t outSize, uint32_t* bytesReturned) const {
    // A handle that does not open and a control code that fails both return false.
    DeviceHandle handle = OpenDevice(OpenMode::ShortRequest);
    if (!handle)
        return false;
    return handle.IoControl(code, in, inSize, out, outSize, bytesReturned) == kErrorSuccess;
}

bool CFx3Api::ControlTransfer(VendorRequest request, uint16_t value, uint16_t index,
                              const uint8_t* payload, uint32_t payloadSize, uint8_t* reply,
                              uint32_t replyWanted, uint32_t* replyBytes) {
    // The reply count is zeroed first, so every failure path reports 0 bytes.
    if (replyBytes)
        *replyBytes = 0;
    const VendorRequestInfo* info = FindVendorRequest(static_cast<uint8_t>(request));
    // Everything is checked before any I/O: an unknown request, a payload or reply longer than one
    // control payload, or a nonzero length with a null pointer all fail.
    if (!info || payloadSize > kControlPayloadSize || (payloadSize && !payload) ||
        replyWanted > kControlPayloadSize || (replyWanted && !reply))
        return false;
    // One block is both input and output: the driver writes the reply over the payload that was
    // sent.
    ControlBlock block;
    FillControlBlock(block, *info, value, index, {payload, payloadSize});
    uint32_t returned = 0;
    if (!ShortIoControl(platform::kIoControlTransfer, &block, kControlBlockSize, &block,
                        kControlBlockSize, &returned))
        return false;
    // The returned count includes the header. Header plus 8 bytes gives got = 8, and anything no
    // longer than the header gives 0.
    uint32_t got = returned > kTransferHeaderSize ? returned - kTransferHeaderSize : 0;
    if (replyBytes)
        *replyBytes = got;
    // Requests without a reply pass a null buffer with a length of 0.
    auto copyReply = [&](uint32_t n) {
        if (n)
            std::memcpy(reply, block.payload, n);
    };
    // The request's reply rule decides what must come back and how much is copied. None ignores
    // the reply entirely.
    switch (info->reply) {
    case ReplyRule::None:
        return true;
    case ReplyRule::AtLeastN:
        // AtLeastN fails when fewer bytes came back than were wanted; otherwise it copies exactly
        // replyWanted.
        if (got < replyWanted)
            return false;
        copyReply(replyWanted);
        return true;
    case ReplyRule::First1:
    case ReplyRule::First4:
        // These rules copy from the payload whatever got says: with 4 bytes wanted, First1 copies
        // 1 and First4 copies 4.
        copyReply(std::min<uint32_t>(replyWanted, info->reply == ReplyRule::First1 ? 1 : 4));
        return true;
    case ReplyRule::All64:
        // All64 needs a full control payload and copies up to replyWanted of it.
        if (got < kControlPayloadSize)
            return false;
        copyReply(std::min<uint32_t>(replyWanted, kControlPayloadSize));
        return true;
    case ReplyRule::First2If64:
        // First2If64 also needs a full payload but copies at most the first two bytes.
        if (got < kControlPayloadSize)
            return false;
        copyReply(std::min<uint32_t>(replyWanted, 2));
        return true;
    }
    // Reached only for a rule value outside the listed cases.
    return false;
}

bool CFx3Api::BusWrite(uint8_t address, const uint8_t* data, uint32_t count) {
    // More than one control payload never goes out: refused before any request.
    if (count == 0 || count > kMaxBusPayload || !data)
        return false;
    // The byte count goes in the value field and the bus address in the index field.
    return ControlTransfer(VendorRequest::BusWrite, static_cast<uint16_t>(count), address, data,
                           count, nullptr, 0);
}

bool CFx3Api::BusRead(uint8_t address, uint8_t* data, uint32_t count) {
    if (count == 0 || count > kMaxBusPayload || !data)
        return false;
    // Bit 0 of the address is set for a read, so 0xA0 goes out as 0xA1.
    return ControlTransfer(VendorRequest::BusRead, static_cast<uint16_t>(count), address | 1,
                           nullptr, 0, data, count);
}

bool CFx3Api::SetControlByte(uint8_t value) {
    // The value takes the first of four payload bytes; the other three are zero.
    const uint8_t payload[4] = {value, 0, 0, 0};
    return ControlTransfer(VendorRequest::SetControlByte, 0, 0, payload, 4, nullptr, 0);
}

bool CFx3Api::GetControlByte(uint8_t& value) {
    value = 0;
    return ControlTransfer(VendorRequest::GetControlByte, 0, 0, nullptr, 0, &value, 1);
}

bool CFx3Api::SetTwoWords(uint16_t a, uint16_t b) {
    // Both words go high byte first: a = 0x1234 and b = 0xABCD give 12 34 AB CD.
    const uint8_t payload[4] = {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a),
                                static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)};
    return ControlTransfer(VendorRequest::SetTwoWords, 0, 0, payload, 4, nullptr, 0);
}

bool CFx3Api::QueryWord(uint16_t argument, uint32_t& value) {
    value = 0;
    uint8_t reply[4] = {};
    if (!ControlTransfer(VendorRequest::QueryWord, argument, 0, nullptr, 0, reply, 4))
        return false;
    // The four reply bytes are taken in host byte order.
    std::memcpy(&value, reply, 4);
    return true;
}

bool CFx3Api::ReadIdentity(uint8_t (&record)[64]) {
    return ControlTransfer(VendorRequest::Identity, 0, 0, nullptr, 0, record, 64);
}

bool CFx3Api::ReadRecord2(uint8_t (&record)[64]) {
    return ControlTransfer(VendorRequest::Record2, 0, 0, nullptr, 0, record, 64);
}

bool CFx3Api::RequestRestart() {
    return ControlTransfer(VendorRequest::Restart, 0, 0, nullptr, 0, nullptr, 0);
}

// ReadDirect and ReadFrameHeader send this request before each read they start.
bool CFx3Api::FrameRequest() {
    return ControlTransfer(VendorRequest::FrameRequest, 0, 0, nullptr, 0, nullptr, 0);
}

bool CFx3Api::PollReady(uint8_t& value) {
    value = 0;
    return ControlTransfer(VendorRequest::PollReady, 0, 0, nullptr, 0, &value, 1);
}

bool CFx3Api::EndpointCommand() {
    return ControlTransfer(VendorRequest::EndpointCommand, 0, 0, nullptr, 0, nullptr, 0);
}

bool CFx3Api::WideRegWrite(uint16_t address, uint32_t value) {
    uint8_t payload[4];
    // The value goes out in host byte order.
    std::memcpy(payload, &value, 4);
    // Bit 15 of the address travels in the value field, as 0 or 1.
    return ControlTransfer(VendorRequest::WideWrite, static_cast<uint16_t>(address >> 15),
                           address & 0x7FFF, payload, 4, nullptr, 0);
}

bool CFx3Api::WideRegRead(uint16_t address, uint32_t& value) {
    value = 0;
    uint8_t reply[2] = {};
    if (!ControlTransfer(VendorRequest::WideRead, 0, address, nullptr, 0, reply, 2))
        return false;
    // The reply is two bytes, low byte first: {0x34, 0x12} gives 0x1234, and the upper half stays
    // 0.
    value = static_cast<uint32_t>(reply[0] | reply[1] << 8);
    return true;
}

bool CFx3Api::EepromWrite(uint16_t address, uint8_t value) {
    // Address high byte, address low byte, then the data: address 0x0102 with value 7 gives 01 02
    // 07.
    const uint8_t bytes[3] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                              value};
    if (!BusWrite(kEepromWriteAddress, bytes, 3))
        return false;
    // The EEPROM's write cycle must finish before the next access.
    platform::SettlePause(14, Timing());
    return true;
}

bool CFx3Api::EepromRead(uint16_t address, uint8_t& value) {
    value = 0;
    const uint8_t bytes[2] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    // Writing only the two address bytes sets the EEPROM's read position; after the settle pause,
    // the one-byte read returns the byte stored there.
    if (!BusWrite(kEepromWriteAddress, bytes, 2))
        return false;
    platform::SettlePause(10, Timing());
    return BusRead(kEepromWriteAddress | 1, &value, 1);
}

// ---- I/O control codes without a block ----------------------------------------------

bool CFx3Api::IoReset() { return ShortIoControl(platform::kIoReset, nullptr, 0, nullptr, 0, nullptr); }

bool CFx3Api::IoResetPipe(uint8_t pipe) {
    return ShortIoControl(platform::kIoResetPipe, &pipe, 1, nullptr, 0, nullptr);
}

bool CFx3Api::IoQueryLink(uint32_t& value) {
    value = 0;
    uint32_t in = 0, out = 0, returned = 0;
    // Four zero bytes go in; only the output word is kept and the returned count is ignored.
    if (!ShortIoControl(platform::kIoQueryLink, &in, 4, &out, 4, &returned))
        return false;
    value = out;
    return true;
}

bool CFx3Api::IoAbortPipe(DeviceHandle& handle, uint8_t pipe) {
    if (!handle)
        return false;
    Event event(Event::Reset::Auto);
    platform::Overlapped overlapped(&event);
    // An overlapped handle gets an overlapped request that is waited for to the end; a
    // short-request handle issues the abort without one.
    uint32_t code = handle.IoControl(platform::kIoAbortPipe, &pipe, 1, nullptr, 0, nullptr,
                                     handle.Mode() == OpenMode::Overlapped ? &overlapped : nullptr);
    if (code == kErrorSuccess)
        return true;
    if (code != kErrorIoPending)
        return false;
    uint32_t bytes = 0;
    return handle.GetOverlappedResult(overlapped, &bytes, true);
}

// Fails when no stream is open, since IoAbortPipe rejects an invalid handle.
bool CFx3Api::AbortStream() { return IoAbortPipe(m_stream, kStreamPipe); }

// ---- transfer buffer and stream handle --------------------------------------------------

bool CFx3Api::AllocateTransferBuffer() {
    // The buffer is allocated once and kept on later calls; nothrow turns an allocation failure
    // into false instead of an exception.
    if (!m_transferBuffer)
        m_transferBuffer.reset(new (std::nothrow) uint8_t[kTransferHeaderSize + kMaxPipeTransfer]);
    return m_transferBuffer != nullptr;
}

void CFx3Api::FreeTransferBuffer() { m_transferBuffer.reset(); }

bool CFx3Api::OpenStream() {
    // Opens lazily and reuses an open stream, so callers can check m_stream beforehand to know
    // whether they opened it.
    if (!m_stream)
        m_stream = OpenDevice(OpenMode::Overlapped);
    return m_stream.Valid();
}

void CFx3Api::CloseStream() {
    // Closing the handle cancels whatever is still pending on it.
    m_stream.Close();
}

// ---- pipe and direct transfers ------------------------------------------------------------

bool CFx3Api::PipeTransfer(DeviceHandle& handle, uint8_t* data, uint32_t length, uint8_t pipe,
                           uint32_t& count) {
    count = 0;
    // The transfer buffer must already exist. A zero length is allowed with null data.
    if (length > kMaxPipeTransfer || !m_transferBuffer || !handle || (length && !data))
        return false;
    uint8_t* buffer = m_transferBuffer.get();
    FillPipeHeader(*reinterpret_cast<TransferBlock*>(buffer), pipe, length);
    // Out pipes carry the caller's data; in pipes get a clean reply area, so
    // nothing of an earlier transfer travels with the request.
    if (!(pipe & kDirectionIn) && length)
        std::memcpy(buffer + kTransferHeaderSize, data, length);
    else if (length)
        std::memset(buffer + kTransferHeaderSize, 0, length);

    Event event(Event::Reset::Auto);
    platform::Overlapped overlapped(&event);
    // Request and reply share the buffer and its size: the header followed by length bytes.
    uint32_t total = kTransferHeaderSize + length;
    uint32_t returned = 0;
    uint32_t code = handle.IoControl(platform::kIoPipeTransfer, buffer, total, buffer, total,
                                     &returned, &overlapped);
    if (code == kErrorIoPending) {
        // On timeout the driver gets kAbortGraceMs to finish after the abort before its requests
        // are cancelled.
        if (!event.Wait(kPipeTransferWaitMs)) {
            ORVICA_LOG(Control, "pipe transfer on %02x timed out, aborting", pipe);
            IoAbortPipe(handle, kStreamPipe);
            if (!overlapped.WaitDone(kAbortGraceMs)) {
                // Still held by the driver: cancel the handle's requests and
                // wait until it lets go, before the buffer can be reused.
                handle.CancelIo();
                overlapped.WaitDone(platform::kInfinite);
                return false;
            }
        }
        // The event has already fired, so the result is fetched without blocking.
        if (!handle.GetOverlappedResult(overlapped, &returned, false))
            return false;
    } else if (code != kErrorSuccess) {
        return false;
    } else if (!returned) {
        // On synchronous success with no byte count, the count comes from the overlapped record if
        // that has completed.
        returned = overlapped.Pending() ? 0 : overlapped.Bytes();
    }
    const auto* header = reinterpret_cast<const TransferBlock*>(buffer);
    // A nonzero driver or bus status that was written back into the header fails the transfer even
    // when the I/O itself succeeded.
    if (header->driverStatus != 0 || header->busStatus != 0)
        return false;
    uint32_t reply = returned > kTransferHeaderSize ? returned - kTransferHeaderSize : 0;
    // The reply is copied only for in pipes and only when it fits in length, but count reports it
    // either way: header plus 16 with length 16 copies 16.
    if ((pipe & kDirectionIn) && reply <= length && reply)
        std::memcpy(data, buffer + kTransferHeaderSize, reply);
    count = reply;
    return true;
}

uint32_t CFx3Api::StartDirectTransfer(DeviceHandle& handle, uint8_t* buffer, uint32_t length,
                                      uint8_t pipe, DirectTransfer& transfer) {
    FillDirectHeader(transfer.header, pipe);
    // The header is the input and the caller's buffer the output, so data lands there directly;
    // the code is also kept in m_lastIoError.
    uint32_t code = handle.IoControl(platform::kIoDirectTransfer, &transfer.header,
                                     kTransferHeaderSize, buffer, length, nullptr,
                                     &transfer.overlapped);
    m_lastIoError = code;
    return code;
}

bool CFx3Api::FinishDirectTransfer(DeviceHandle& handle, DirectTransfer& transfer,
                                   uint32_t& count) {
    count = 0;
    uint32_t bytes = 0;
    // Called only after completion, so it does not block; the byte count is reported even when a
    // status field fails the result.
    bool ok = handle.GetOverlappedResult(transfer.overlapped, &bytes, false);
    count = bytes;
    return ok && transfer.header.driverStatus == 0 && transfer.header.busStatus == 0;
}

bool CFx3Api::WaitDirectOrAbort(DeviceHandle& handle, DirectTransfer& transfer, uint8_t pipe,
                                uint32_t timeoutMs) {
    // This is the event the caller handed to the DirectTransfer.
    Event* event = transfer.overlapped.CompletionEvent();
    if (event->Wait(timeoutMs))
        return true;
    // The read did not end in time. The driver owns the buffer until the read
    // is over, so it is aborted and waited for before anyone reuses the
    // buffer. The abort goes to the read's own pipe: aborting the stream pipe
    // would leave a read on the direct pipe pending for ever.
    IoAbortPipe(handle, pipe);
    // Abort, wait; abort again, wait; then cancel and wait without limit. On return the driver no
    // longer holds the buffer, and a timeout always gives false.
    if (!transfer.overlapped.WaitDone(kAbortGraceMs)) {
        IoAbortPipe(handle, pipe);
        if (!transfer.overlapped.WaitDone(kAbortGraceMs)) {
            handle.CancelIo();
            transfer.overlapped.WaitDone(platform::kInfinite);
        }
    }
    return false;
}

bool CFx3Api::ReadDirectTimed(DeviceHandle& handle, uint8_t* buffer, uint32_t length,
                              uint8_t pipe, uint32_t& count, uint32_t timeoutMs) {
    count = 0;
    if (length > kMaxPipeTransfer || !m_transferBuffer || !handle || (length && !buffer))
        return false;
    // Manual reset: the event stays signalled after completion, so the later wait and result check
    // still see it.
    Event event(Event::Reset::Manual);
    DirectTransfer transfer(&event);
    uint32_t code = StartDirectTransfer(handle, buffer, length, pipe, transfer);
    if (code == kErrorIoPending) {
        if (!WaitDirectOrAbort(handle, transfer, pipe, timeoutMs))
            return false;
    } else if (code != kErrorSuccess) {
        return false;
    }
    return FinishDirectTransfer(handle, transfer, count);
}

bool CFx3Api::ReadDirect(DeviceHandle& handle, uint8_t* buffer, uint32_t length, uint8_t pipe,
                         uint32_t& count) {
    count = 0;
    if (length > kMaxPipeTransfer || !m_transferBuffer || !handle)
        return false;
    // A failed frame request starts no read.
    if (!FrameRequest())
        return false;
    return ReadDirectTimed(handle, buffer, length, pipe, count, kDirectWaitMs);
}

// ---- frame reads ----------------------------------------------------------------------------

bool CFx3Api::StreamResetRegisterWrite(uint8_t reg, uint8_t value) {
    // Register, a zero byte, then the value, written to the FPGA's bus address.
    const uint8_t bytes[3] = {reg, 0, value};
    return BusWrite(kFpgaWriteAddress, bytes, 3);
}

bool CFx3Api::ReadFrameHeader(FrameReadRecord& record) {
    // Only a stream opened here is closed on failure; on success it stays open for ReadFrameData.
    bool openedHere = !m_stream;
    if (!OpenStream())
        return false;
    // Cleared so that a failed attempt leaves no earlier header behind.
    std::memset(m_frameHeader, 0, sizeof(m_frameHeader));
    // Each attempt sends a fresh frame request; a request that fails ends the loop.
    for (uint32_t attempt = 0; attempt < kHeaderAttempts; ++attempt) {
        if (!FrameRequest())
            break;
        uint32_t count = 0;
        if (ReadDirectTimed(m_stream, m_frameHeader, kFrameHeaderSize, kStreamPipe, count,
                            kHeaderWaitMs) &&
            count == kFrameHeaderSize) {
            std::memcpy(record.header, m_frameHeader, kFrameHeaderSize);
            // The frame counter is read from its offset in the header, in host byte order.
            std::memcpy(&record.frameCounter, m_frameHeader + kFrameHeaderCounterOffset, 4);
            return true;
        }
        // A pulse on the stream-reset register drops the partial frame so
        // that the next frame request starts clean.
        StreamResetRegisterWrite(kFpgaStreamResetRegister, 1);
        StreamResetRegisterWrite(kFpgaStreamResetRegister, 0);
        platform::SleepMs(10);
    }
    if (openedHere)
        CloseStream();
    return false;
}

bool CFx3Api::ReadFrameData(FrameReadRecord& record, uint32_t timeoutMs) {
    bool openedHere = !m_stream;
    if (!OpenStream())
        return false;
    uint32_t size;
    // The size comes from the header that ReadFrameHeader stored, so the header must be read
    // first.
    std::memcpy(&size, record.header + kFrameHeaderSizeOffset, 4);
    // A size above capacity, or a nonzero size with no buffer, fails without reading, but a stream
    // opened here is still closed.
    bool ok = size <= record.capacity && (size == 0 || record.data);
    for (uint32_t offset = 0; ok && offset < size; offset += kFrameChunkSize) {
        // If the chunk size were 4096, a size of 10000 would be read as 4096, 4096 and 1808.
        uint32_t chunk = std::min(kFrameChunkSize, size - offset);
        uint32_t count = 0;
        // A short chunk fails the frame too: the rest of the buffer would
        // still hold the previous frame.
        ok = ReadDirectTimed(m_stream, record.data + offset, chunk, kStreamPipe, count, timeoutMs) &&
             count == chunk;
    }
    if (openedHere)
        CloseStream();
    return ok;
}

bool CFx3Api::ReadFrameWhole(FrameReadRecord& record) {
    // The header buffer is cleared even though this path reads no header.
    std::memset(m_frameHeader, 0, sizeof(m_frameHeader));
    // The stream stays open afterwards; the frame is read on the direct pipe as one request of
    // expectedSize bytes.
    if (record.expectedSize > record.capacity || !record.data || !OpenStream())
        return false;
    uint32_t count = 0;
    // Anything but the exact expected count fails the read.
    return ReadDirect(m_stream, record.data, record.expectedSize, kDirectPipe, count) &&
           count == record.expectedSize;
}

}  // namespace orvica
