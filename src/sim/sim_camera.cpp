/*
 * Simulates one camera's USB controller for the driver layer. IoControl checks presence and
 * generation and consumes injected refusals, then sends control transfers to VendorRequest and
 * pipe reads to QueueRead. Vendor requests act on the two-wire bus devices, the identity records
 * and small register maps, and each request is added to m_log. Pipe reads wait in m_pending and
 * are completed in per-pipe order by PumpLocked, which runs at once and also from a lazily started
 * pump thread that sleeps until the stream's next change. State is guarded by m_mutex, and unplug
 * broadcasts go out only after it is released, through the m_removalPending flag.
 */
#include "sim/sim_camera.h"

#include <algorithm>
#include <cstring>

#include "device/transfer_block.h"
#include "platform/log.h"
#include "platform/window_messages.h"

namespace orvica::sim {

using platform::kErrorDeviceNotConnected;
using platform::kErrorGenFailure;
using platform::kErrorInvalidParameter;
using platform::kErrorIoPending;
using platform::kErrorOperationAborted;
using platform::kErrorSuccess;

namespace {

// Two-wire bus addresses the FPGA, board and EEPROM answer on.
constexpr uint8_t kSimBoardAddress = 0x5A;
constexpr uint8_t kSimEepromAddress = 0xA2;
constexpr uint8_t kSimFpgaAddress = 0x40;

// Only these two pipes accept reads; QueueRead rejects any other, and PumpLocked relies on that
// when it splits pending reads between two blocked flags.
bool IsStreamPipe(uint8_t pipe) { return pipe == kStreamPipe || pipe == kDirectPipe; }

}  // namespace

// The EEPROM is never smaller than 0x1081 bytes, whatever options.eepromSize asks, and m_record2
// reports the size actually used.
SimCamera::SimCamera(uint16_t productId, std::string serial, std::string path,
                     const SimCameraOptions& options)
    : m_productId(productId),
      m_serial(std::move(serial)),
      m_path(std::move(path)),
      m_options(options),
      m_fpga(options.fpgaFirmware, productId),
      m_board(options.boardBusyReads),
      m_eeprom(std::max<uint32_t>(options.eepromSize, 0x1081)),
      m_sensor(SimSensor::Create(productId, options.sensor)) {
    // Devices are attached by address; the sensor is attached only if SimSensor::Create returned
    // one, at the address it reports.
    m_bus.Attach(kSimFpgaAddress, &m_fpga);
    m_bus.Attach(kSimBoardAddress, &m_board);
    m_bus.Attach(kSimEepromAddress, &m_eeprom);
    if (m_sensor)
        m_bus.Attach(m_sensor->BusAddress(), m_sensor.get());
    m_stream = std::make_unique<SimStream>(productId, m_fpga, m_sensor.get());
    m_stream->SetOptions(options.stream);
    // The FPGA reads its frame counter from the stream through this source; the destructor clears
    // it again.
    m_fpga.SetFrameCounterSource([stream = m_stream.get()] {
        return static_cast<uint16_t>(stream->CurrentCounter());
    });

    // Identity record: vendor/product ids, the serial text, the firmware word
    // at bytes 24..25 that the host gates its stop sequence on.
    m_identity[0] = 0xA0;
    m_identity[1] = 0xF3;
    // Product id little-endian: 0x1234 gives byte 2 = 0x34 and byte 3 = 0x12.
    m_identity[2] = productId & 0xFF;
    m_identity[3] = productId >> 8;
    // At most 16 serial characters land in bytes 4..19; m_identity starts zeroed, so a shorter
    // serial leaves the rest of those bytes zero.
    std::memcpy(&m_identity[4], m_serial.data(), std::min<size_t>(m_serial.size(), 16));
    m_identity[24] = options.identityFirmware & 0xFF;
    m_identity[25] = options.identityFirmware >> 8;
    // Second record: a version tag and the EEPROM size.
    m_record2[0] = 'V';
    m_record2[1] = 'X';
    m_record2[2] = 1;
    // The size goes into bytes 4..7 in host byte order.
    uint32_t size = m_eeprom.Size();
    std::memcpy(&m_record2[4], &size, 4);
}

// Stopping is set and reads are ended under the lock, but the pump thread is joined outside it,
// because the thread must take m_mutex to see m_stopping and leave.
SimCamera::~SimCamera() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        EndReadsLocked(0, 0, kErrorDeviceNotConnected);
    }
    m_pumpWake.notify_all();
    if (m_pump.joinable())
        m_pump.join();
    // m_stream is destroyed before m_fpga (members go in reverse declaration order), so the source
    // that captures the stream pointer is removed first.
    m_fpga.SetFrameCounterSource(nullptr);
}

// ---- presence ------------------------------------------------------------------

bool SimCamera::Present() const {
    std::lock_guard lock(m_mutex);
    return m_present;
}

uint64_t SimCamera::Generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

bool SimCamera::Unplug() {
    bool unplugged;
    {
        std::lock_guard lock(m_mutex);
        unplugged = UnplugLocked();
    }
    // Runs without m_mutex, so a receiver of the broadcast that calls back into the camera can
    // lock it.
    BroadcastIfUnplugged();
    return unplugged;
}

// Bumping m_generation makes IoControl reject every handle carrying the old value, even after
// Replug.
bool SimCamera::UnplugLocked() {
    if (!m_present)
        return false;
    m_present = false;
    ++m_generation;
    m_stream->DropPartialFrame();
    EndReadsLocked(0, 0, kErrorDeviceNotConnected);
    // The flag defers the broadcast to whoever next releases the lock; the exchange in
    // BroadcastIfUnplugged sends it only once per unplug.
    m_removalPending.store(true);
    return true;
}

void SimCamera::BroadcastIfUnplugged() {
    if (!m_removalPending.exchange(false))
        return;
    ORVICA_LOG(Sim, "camera %s unplugged", m_serial.c_str());
    platform::BroadcastDeviceChange(platform::kDeviceRemoval);
}

// Replug leaves m_generation alone, since the increase already happened at unplug; if the camera
// is already present, it returns false with no broadcast.
bool SimCamera::Replug() {
    {
        std::lock_guard lock(m_mutex);
        if (m_present)
            return false;
        m_present = true;
    }
    ORVICA_LOG(Sim, "camera %s plugged in", m_serial.c_str());
    platform::BroadcastDeviceChange(platform::kDeviceArrival);
    return true;
}

// ---- fault injection --------------------------------------------------------------

void SimCamera::RefuseRequest(uint32_t code, int32_t count) {
    std::lock_guard lock(m_mutex);
    // A count of 0 removes the entry; any other count, negative included, replaces what remains.
    if (count == 0)
        m_refusals.erase(code);
    else
        m_refusals[code] = count;
}

// Masking bit 0 makes the write and read forms share one key: 0xA2 and 0xA3 both count against
// 0xA2.
void SimCamera::NakBusAddress(uint8_t address, int32_t count) {
    std::lock_guard lock(m_mutex);
    if (count == 0)
        m_naks.erase(address & 0xFE);
    else
        m_naks[address & 0xFE] = count;
}

// Sets rather than adds: a later call replaces the remaining count for that pipe.
void SimCamera::FailPipeReads(uint8_t pipe, uint32_t count) {
    std::lock_guard lock(m_mutex);
    m_pipeFaults[pipe].failNext = count;
}

void SimCamera::StallPipe(uint8_t pipe, bool stalled) {
    std::lock_guard lock(m_mutex);
    m_pipeFaults[pipe].stalled = stalled;
    // Releasing a stall serves at once what the stream can supply; the wakeup lets the pump thread
    // recompute its deadline with the pipe back in the set.
    if (!stalled)
        PumpLocked();
    m_pumpWake.notify_all();
}

void SimCamera::FailHeaderReads(uint32_t count) {
    std::lock_guard lock(m_mutex);
    m_stream->FailHeaderReads(count);
}

void SimCamera::FailDataReads(uint32_t count) {
    std::lock_guard lock(m_mutex);
    m_stream->FailDataReads(count);
}

void SimCamera::TruncateNextFrame(uint32_t bytes) {
    std::lock_guard lock(m_mutex);
    m_stream->TruncateNextFrame(bytes);
}

void SimCamera::UnplugDuringNextFrame(uint32_t bytes) {
    std::lock_guard lock(m_mutex);
    m_stream->UnplugDuringNextFrame(bytes);
}

void SimCamera::SetStreamOptions(const SimStreamOptions& options) {
    std::lock_guard lock(m_mutex);
    m_stream->SetOptions(options);
}

SimStreamOptions SimCamera::StreamOptions() const {
    std::lock_guard lock(m_mutex);
    return m_stream->Options();
}

uint32_t SimCamera::FramesSent() const {
    std::lock_guard lock(m_mutex);
    return m_stream->FramesSent();
}

// Refusal codes and vendor request codes share this map, checked by both IoControl and
// VendorRequest. A count of 2 refuses twice and is erased on the second; a negative count is never
// decremented, so it refuses until cleared.
bool SimCamera::ConsumeRefusal(uint32_t code) {
    auto it = m_refusals.find(code);
    if (it == m_refusals.end())
        return false;
    if (it->second > 0 && --it->second == 0)
        m_refusals.erase(it);
    return true;
}

// Same counting as ConsumeRefusal, keyed on the address with bit 0 cleared.
bool SimCamera::ConsumeNak(uint8_t address) {
    auto it = m_naks.find(address & 0xFE);
    if (it == m_naks.end())
        return false;
    if (it->second > 0 && --it->second == 0)
        m_naks.erase(it);
    return true;
}

// ---- inspection ------------------------------------------------------------------

std::array<uint8_t, 64> SimCamera::Identity() const {
    std::lock_guard lock(m_mutex);
    return m_identity;
}

uint8_t SimCamera::ControlByte() const {
    std::lock_guard lock(m_mutex);
    return m_controlWord & 0xFF;
}

uint32_t SimCamera::WideRegister(uint16_t address) const {
    std::lock_guard lock(m_mutex);
    auto it = m_wide.find(address);
    return it == m_wide.end() ? 0 : it->second;
}

uint32_t SimCamera::RequestCount(uint8_t request) const {
    std::lock_guard lock(m_mutex);
    // The request byte can only index the 256 slots, so no bounds check is needed.
    return m_requestCounts[request];
}

size_t SimCamera::PendingReads() const {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

// ---- I/O control -------------------------------------------------------------------

uint32_t SimCamera::IoControl(uint64_t generation, uint64_t connection, uint32_t code,
                              const void* in, uint32_t inSize, void* out, uint32_t outSize,
                              uint32_t* bytesReturned, platform::Overlapped* overlapped) {
    // A null bytesReturned is redirected to a local, so every path can write the count without
    // checking.
    uint32_t ignored = 0;
    uint32_t& returned = bytesReturned ? *bytesReturned : ignored;
    returned = 0;
    const auto* input = static_cast<const uint8_t*>(in);
    auto* output = static_cast<uint8_t*>(out);

    std::unique_lock lock(m_mutex);
    uint32_t result = kErrorSuccess;
    SimLogEntry entry;
    entry.ioControlCode = code;
    // raw keeps at most the transfer header and 64 payload bytes of the input.
    if (input && inSize)
        entry.raw.assign(input, input + std::min<uint32_t>(inSize, kTransferHeaderSize + 64));
    bool logged = true;

    // Checked before refusals, so an unplugged camera or a stale handle does not use up an
    // injected refusal.
    if (!m_present || generation != m_generation) {
        result = kErrorDeviceNotConnected;
    } else if (ConsumeRefusal(code)) {
        result = kErrorGenFailure;
    } else {
        switch (code) {
        case platform::kIoControlTransfer:
            logged = false;  // the vendor request logs itself with its bytes
            result = ControlTransfer(input, inSize, output, outSize, &returned);
            break;
        case platform::kIoReset:
            // A controller reset drops everything in flight on both pipes.
            m_stream->DropPartialFrame();
            // Pipe 0 and connection 0 match every pending read of every handle.
            EndReadsLocked(0, 0, kErrorOperationAborted);
            break;
        case platform::kIoResetPipe:
        case platform::kIoAbortPipe:
            if (!input || inSize < 1) {
                result = kErrorInvalidParameter;
                break;
            }
            entry.endpoint = input[0];
            entry.data.assign(input, input + 1);
            // An endpoint byte of 0 matches every pipe, ending all pending reads like a reset.
            EndReadsLocked(input[0], 0, kErrorOperationAborted);
            break;
        case platform::kIoQueryLink:
            if (!output || outSize < 4) {
                result = kErrorInvalidParameter;
                break;
            }
            // linkValue is copied in host byte order.
            std::memcpy(output, &m_options.linkValue, 4);
            returned = 4;
            entry.data.assign(output, output + 4);
            break;
        case platform::kIoDirectTransfer: {
            // Output may be null only when outSize is 0; the data goes straight into output with
            // no reply offset.
            if (!input || inSize < kTransferHeaderSize || !overlapped || (!output && outSize)) {
                result = kErrorInvalidParameter;
                break;
            }
            // The header is the driver's to write its status into.
            auto* header = reinterpret_cast<TransferBlock*>(const_cast<uint8_t*>(input));
            entry.endpoint = header->endpoint;
            entry.length = outSize;
            // Logged now, before queueing, because the read completes later; ok stays false in
            // this entry.
            m_log.Add(entry);
            logged = false;
            // With a reply offset of 0, the completed byte count is the data length alone.
            result = QueueRead(connection, header->endpoint, output, outSize, 0, header,
                               overlapped, &returned);
            break;
        }
        case platform::kIoPipeTransfer: {
            if (!input || inSize < kTransferHeaderSize || !output ||
                outSize < kTransferHeaderSize || !overlapped) {
                result = kErrorInvalidParameter;
                break;
            }
            TransferBlock header;
            std::memcpy(&header, input, sizeof(header));
            entry.endpoint = header.endpoint;
            entry.length = header.payloadLength;
            m_log.Add(entry);
            logged = false;
            // The header is echoed into the output so status can be written there; the copy is
            // skipped when both buffers are the same.
            if (output != input)
                std::memcpy(output, input, kTransferHeaderSize);
            uint32_t room = outSize - kTransferHeaderSize;
            uint32_t asked = header.payloadLength;
            // The payload is clamped to the room after the header: an outSize of header plus 512
            // with payloadLength 1024 reads 512 bytes.
            uint32_t length = std::min(asked, room);
            // Bit 7 set marks an IN endpoint; this is checked after logging, so a rejected out
            // request still appears in the log.
            if (!(header.endpoint & 0x80)) {
                // No out pipe on this controller.
                result = kErrorInvalidParameter;
                break;
            }
            // The completion count includes the header: a 512-byte read completes with
            // kTransferHeaderSize + 512.
            result = QueueRead(connection, header.endpoint, output + kTransferHeaderSize, length,
                               kTransferHeaderSize, reinterpret_cast<TransferBlock*>(output),
                               overlapped, &returned);
            break;
        }
        default:
            // Unknown codes fail and are logged with ok false.
            result = kErrorInvalidParameter;
            break;
        }
    }

    if (logged) {
        entry.ok = result == kErrorSuccess;
        m_log.Add(std::move(entry));
    }
    if (overlapped && result != kErrorIoPending) {
        // A request that ended at once still completes its record, as the
        // system does for overlapped requests that finish synchronously.
        if (!overlapped->Pending()) {
            // Begun with no cancel callback, since nothing is left to cancel.
            overlapped->Begin(nullptr);
            overlapped->Complete(result, returned);
        }
    }
    // An unplug caused here by the pump, inside QueueRead or FrameRequest, is broadcast only after
    // this unlock.
    lock.unlock();
    BroadcastIfUnplugged();
    return result;
}

uint32_t SimCamera::ControlTransfer(const uint8_t* in, uint32_t inSize, uint8_t* out,
                                    uint32_t outSize, uint32_t* bytesReturned) {
    // Both buffers must hold a full control block; the block is echoed to out, so status and reply
    // land there.
    if (!in || !out || inSize < kControlBlockSize || outSize < kControlBlockSize)
        return kErrorInvalidParameter;
    if (out != in)
        std::memcpy(out, in, kControlBlockSize);
    auto& header = *reinterpret_cast<TransferBlock*>(out);
    uint8_t* payload = out + kTransferHeaderSize;

    SimLogEntry entry;
    entry.ioControlCode = platform::kIoControlTransfer;
    entry.requestType = header.requestType;
    entry.request = header.request;
    entry.value = header.value;
    entry.index = header.index;
    uint32_t replyBytes = 0;
    entry.raw.assign(in, in + kControlBlockSize);
    // VendorRequest may set busStatus to NAK, and it sets replyBytes only on paths that reply.
    uint32_t result = VendorRequest(header, payload, replyBytes, entry);
    entry.ok = result == kErrorSuccess;
    m_log.Add(std::move(entry));
    // Counted whatever the outcome, including refused and malformed requests.
    ++m_requestCounts[header.request];
    if (result != kErrorSuccess) {
        header.driverStatus = kSimDriverStatusFailed;
        // A NAK set by VendorRequest is kept; any other failure reports a stall.
        if (!header.busStatus)
            header.busStatus = kSimBusStatusStall;
        *bytesReturned = kTransferHeaderSize;
        return result;
    }
    header.driverStatus = 0;
    header.busStatus = 0;
    *bytesReturned = kTransferHeaderSize + replyBytes;
    return kErrorSuccess;
}

uint32_t SimCamera::VendorRequest(TransferBlock& header, uint8_t* payload, uint32_t& replyBytes,
                                  SimLogEntry& entry) {
    const VendorRequestInfo* info = FindVendorRequest(header.request);
    // A request the controller does not know, or sent with the wrong
    // direction or recipient, is stalled like on the wire.
    if (!info || info->requestType != header.requestType ||
        header.payloadOffset != kTransferHeaderSize || header.payloadLength > kControlPayloadSize)
        return kErrorGenFailure;
    // Checked after validation, so a malformed request does not use up a refusal.
    if (ConsumeRefusal(header.request))
        return kErrorGenFailure;

    // out records the bytes the host sent. reply zeroes the whole payload, copies n bytes back and
    // sets replyBytes, so stale request bytes never follow a short reply.
    auto out = [&](uint32_t n) { entry.data.assign(payload, payload + n); };
    auto reply = [&](const void* data, uint32_t n) {
        std::memset(payload, 0, kControlPayloadSize);
        std::memcpy(payload, data, n);
        replyBytes = n;
        entry.data.assign(payload, payload + n);
    };

    switch (info->code) {
    case VendorRequest::BusWrite: {
        // value carries the byte count, and the low byte of index carries the bus address.
        uint32_t n = header.value;
        // Logged before validation, so a rejected write still shows its bytes, capped at the
        // payload size.
        out(std::min<uint32_t>(n, kControlPayloadSize));
        if (n < 1 || n > kMaxBusPayload || n > header.payloadLength)
            return kErrorInvalidParameter;
        uint8_t address = header.index & 0xFF;
        // Comparing the pulse count before and after the write tells whether this write triggered
        // a stream reset.
        uint32_t pulses = m_fpga.StreamResetPulses();
        if (ConsumeNak(address) || !m_bus.Write(address, {payload, n})) {
            header.busStatus = kSimBusStatusNak;
            return kErrorGenFailure;
        }
        // A stream-reset pulse drops the partial frame and pending data.
        if (m_fpga.StreamResetPulses() != pulses)
            m_stream->DropPartialFrame();
        return kErrorSuccess;
    }
    case VendorRequest::BusRead: {
        uint32_t n = header.value;
        if (n < 1 || n > kMaxBusPayload)
            return kErrorInvalidParameter;
        uint8_t address = header.index & 0xFF;
        // Zeroed, so a device that fills fewer bytes returns zeros for the rest.
        uint8_t data[kMaxBusPayload] = {};
        if (ConsumeNak(address) || !m_bus.Read(address, {data, n})) {
            header.busStatus = kSimBusStatusNak;
            return kErrorGenFailure;
        }
        reply(data, n);
        return kErrorSuccess;
    }
    case VendorRequest::SetControlByte:
        out(4);
        // The whole 4-byte word is kept in host order; only its low byte reaches the stream.
        std::memcpy(&m_controlWord, payload, 4);
        m_stream->SetControlByte(m_controlWord & 0xFF);
        return kErrorSuccess;
    case VendorRequest::GetControlByte: {
        uint8_t value = m_controlWord & 0xFF;
        reply(&value, 1);
        return kErrorSuccess;
    }
    case VendorRequest::SetTwoWords:
        out(4);
        // Each word is big-endian: payload 12 34 56 78 gives m_wordA 0x1234 and m_wordB 0x5678.
        m_wordA = static_cast<uint16_t>(payload[0] << 8 | payload[1]);
        m_wordB = static_cast<uint16_t>(payload[2] << 8 | payload[3]);
        return kErrorSuccess;
    case VendorRequest::QueryWord: {
        // Argument 0 and 1 read back the two words; any other the pair.
        uint32_t value = header.value == 0   ? m_wordA
                         : header.value == 1 ? m_wordB
                                             : (uint32_t(m_wordA) << 16 | m_wordB);
        // With those words, argument 2 replies 0x12345678 in host byte order.
        reply(&value, 4);
        return kErrorSuccess;
    }
    case VendorRequest::Identity:
        reply(m_identity.data(), 64);
        return kErrorSuccess;
    case VendorRequest::Record2:
        reply(m_record2.data(), 64);
        return kErrorSuccess;
    case VendorRequest::Restart:
        m_stream->DropPartialFrame();
        return kErrorSuccess;
    case VendorRequest::FrameRequest:
        // The request is timestamped now; the pump then serves reads that can take data at once,
        // and the wakeup lets the thread sleep until the new next change.
        m_stream->FrameRequest(SimStream::Clock::now());
        PumpLocked();
        m_pumpWake.notify_all();
        return kErrorSuccess;
    case VendorRequest::PollReady:
        reply(&m_options.readyValue, 1);
        return kErrorSuccess;
    case VendorRequest::EndpointCommand:
        // Accepted with no effect.
        return kErrorSuccess;
    case VendorRequest::WideWrite: {
        out(4);
        // A non-zero value sets bit 15 over the low 15 bits of index: value 1 with index 0x0010
        // stores at 0x8010.
        uint16_t address = static_cast<uint16_t>((header.value ? 0x8000 : 0) | (header.index & 0x7FFF));
        uint32_t value;
        std::memcpy(&value, payload, 4);
        m_wide[address] = value;
        return kErrorSuccess;
    }
    case VendorRequest::WideRead: {
        // The read carries the whole address in the index.
        uint16_t address = static_cast<uint16_t>((header.value ? 0x8000 : 0) | header.index);
        auto it = m_wide.find(address);
        uint8_t data[64] = {};
        // Unwritten addresses read 0; the value fills the first 4 of the 64 reply bytes.
        uint32_t value = it == m_wide.end() ? 0 : it->second;
        std::memcpy(data, &value, 4);
        reply(data, 64);
        return kErrorSuccess;
    }
    }
    // Reached for a table entry whose code has no case above.
    return kErrorGenFailure;
}

// ---- pipes -------------------------------------------------------------------------

uint32_t SimCamera::QueueRead(uint64_t connection, uint8_t pipe, uint8_t* buffer,
                              uint32_t length, uint32_t replyOffset, TransferBlock* header,
                              platform::Overlapped* overlapped, uint32_t* bytesReturned) {
    if (!IsStreamPipe(pipe))
        return kErrorInvalidParameter;
    if (!m_present)
        return kErrorDeviceNotConnected;
    PipeFaults& faults = m_pipeFaults[pipe];
    // An injected failure completes at once: only the reply offset's worth of bytes is returned,
    // and nothing is queued.
    if (faults.failNext > 0) {
        --faults.failNext;
        if (header) {
            header->driverStatus = kSimDriverStatusFailed;
            header->busStatus = kSimBusStatusStall;
        }
        *bytesReturned = replyOffset;
        return kErrorGenFailure;
    }
    // The cancel callback holds only a weak reference, so a cancel after the camera is gone does
    // nothing; weak_from_this needs the camera to be owned by a shared_ptr.
    std::weak_ptr<SimCamera> self = weak_from_this();
    overlapped->Begin([self, overlapped] {
        if (auto camera = self.lock())
            camera->CancelOverlapped(overlapped);
    });
    // Appended last, so it waits behind any older read of the same pipe.
    m_pending.push_back({connection, pipe, buffer, length, replyOffset, header, overlapped});
    EnsurePumpLocked();
    // Tries to serve the read at once; the result is still kErrorIoPending even when PumpLocked
    // completed it.
    PumpLocked();
    m_pumpWake.notify_all();
    return kErrorIoPending;
}

void SimCamera::PumpLocked() {
    // Reads of one pipe are served in order: only the oldest read of each
    // pipe may take data. A read the stream cannot serve yet stays pending
    // until the pump thread's next look, an abort, a cancel or an unplug.
    auto now = SimStream::Clock::now();
    // One flag per pipe: once a read of a pipe is stalled or unserved, every later read of that
    // pipe is skipped for this pass, which keeps completion in order per pipe.
    bool blocked81 = false, blocked83 = false;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        bool& blocked = it->pipe == kStreamPipe ? blocked81 : blocked83;
        if (blocked || m_pipeFaults[it->pipe].stalled) {
            blocked = true;
            ++it;
            continue;
        }
        SimStream::ServeResult served = m_stream->Serve(it->pipe, it->buffer, it->length, now);
        // Returns at once because UnplugLocked emptied m_pending, which leaves the iterator
        // invalid.
        if (served.unplug) {
            UnplugLocked();  // ends every pending read, this one included
            return;
        }
        if (!served.done) {
            blocked = true;
            ++it;
            continue;
        }
        // Copied and erased before completing, so the completion never finds it in m_pending.
        PendingRead read = *it;
        it = m_pending.erase(it);
        // A served failure maps to kErrorGenFailure; bytes is the data length without the reply
        // offset.
        FinishRead(read, served.failed ? kErrorGenFailure : kErrorSuccess, served.bytes);
    }
}

void SimCamera::EnsurePumpLocked() {
    // Started lazily on the first queued read, and never once the destructor has set m_stopping.
    if (!m_pump.joinable() && !m_stopping)
        m_pump = std::thread([this] { PumpThread(); });
}

// Holds m_mutex except while waiting or broadcasting.
void SimCamera::PumpThread() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        PumpLocked();
        std::optional<SimStream::Clock::time_point> next;
        // The wake time is the earliest next stream change among pipes that have a pending,
        // unstalled read; with none, it waits for a notify.
        for (uint8_t pipe : {kStreamPipe, kDirectPipe}) {
            bool pending = std::any_of(m_pending.begin(), m_pending.end(),
                                       [pipe](const PendingRead& r) { return r.pipe == pipe; });
            if (!pending || m_pipeFaults[pipe].stalled)
                continue;
            auto change = m_stream->NextChange(pipe);
            if (change && (!next || *change < *next))
                next = change;
        }
        // An unplug triggered by the stream inside PumpLocked is broadcast here without the lock;
        // the loop then serves and recomputes again.
        if (m_removalPending.load()) {
            lock.unlock();
            BroadcastIfUnplugged();
            lock.lock();
            continue;
        }
        // Notifies from QueueRead, FrameRequest, StallPipe and the destructor cut the wait short.
        if (next)
            m_pumpWake.wait_until(lock, *next);
        else
            m_pumpWake.wait(lock);
    }
}

void SimCamera::FinishRead(PendingRead& read, uint32_t error, uint32_t bytes) {
    // Status words go back only when the request has a header; any error gives the failed and
    // stall values.
    if (read.header) {
        read.header->driverStatus = error ? kSimDriverStatusFailed : 0;
        read.header->busStatus = error ? kSimBusStatusStall : 0;
    }
    // Ended reads pass 0 bytes, so a pipe transfer that ends this way still reports its header
    // bytes.
    read.overlapped->Complete(error, bytes + read.replyOffset);
}

void SimCamera::EndReadsLocked(uint8_t pipe, uint64_t connection, uint32_t error) {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // 0 is a wildcard for either field: (0, 7, error) ends every pipe's reads of connection 7.
        bool match = (pipe == 0 || it->pipe == pipe) && (connection == 0 || it->connection == connection);
        if (!match) {
            ++it;
            continue;
        }
        PendingRead read = *it;
        it = m_pending.erase(it);
        FinishRead(read, error, 0);
    }
}

void SimCamera::CancelConnection(uint64_t connection) {
    std::lock_guard lock(m_mutex);
    EndReadsLocked(0, connection, kErrorOperationAborted);
}

// Called through the cancel callback set in QueueRead; a record that has already completed or
// ended is not found, and nothing happens.
void SimCamera::CancelOverlapped(platform::Overlapped* overlapped) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->overlapped == overlapped) {
            PendingRead read = *it;
            // Erased before completing; returning right after keeps the invalidated iterator
            // unused.
            m_pending.erase(it);
            FinishRead(read, kErrorOperationAborted, 0);
            return;
        }
    }
}

}  // namespace orvica::sim
