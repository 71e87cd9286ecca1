#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/controller_base.h"
#include "device/fx3_api.h"
#include "platform/critical_section.h"

namespace orvica {

// The frame read record crosses from the device object to the controller as
// one block: the 64-byte header, the copy of its frame counter, then where
// the data goes. The offsets below are what both sides rely on.
static_assert(offsetof(FrameReadRecord, header) == 0);
static_assert(sizeof(FrameReadRecord::header) == kFrameHeaderSize);
static_assert(offsetof(FrameReadRecord, frameCounter) == 64);
static_assert(offsetof(FrameReadRecord, data) > offsetof(FrameReadRecord, frameCounter));
static_assert(offsetof(FrameReadRecord, capacity) > offsetof(FrameReadRecord, data));
static_assert(offsetof(FrameReadRecord, expectedSize) > offsetof(FrameReadRecord, capacity));

// The 64-byte frame header the camera sends ahead of every frame on the
// stream pipe. Only the data size and the frame counter carry meaning.
#pragma pack(push, 1)
struct FrameHeader {
    uint8_t reserved0[16];
    uint32_t dataSize;      // bytes of frame data that follow the header
    uint8_t reserved1[12];
    uint32_t frameCounter;  // the camera's counter; its low byte is FPGA register 8
    uint8_t reserved2[28];
};
#pragma pack(pop)
static_assert(sizeof(FrameHeader) == kFrameHeaderSize);
static_assert(offsetof(FrameHeader, dataSize) == kFrameHeaderSizeOffset);
static_assert(offsetof(FrameHeader, frameCounter) == kFrameHeaderCounterOffset);

// Decodes a received header in one place.
FrameHeader DecodeFrameHeader(const uint8_t (&bytes)[kFrameHeaderSize]);

// The camera's USB3 controller as the host sees it: camera operations (bus,
// FPGA and board registers, EEPROM bytes, frame reads) built from the driver
// requests of CFx3Api. The device object owns it; sensor drivers borrow its
// CControllerBase side.
class COrvicaCy3Cam : public CFx3Api, public CControllerBase {
public:
    explicit COrvicaCy3Cam(const platform::InterfaceClassId& interfaceClass =
                               platform::kCameraInterfaceClass);
    ~COrvicaCy3Cam() override;
    COrvicaCy3Cam(const COrvicaCy3Cam&) = delete;
    COrvicaCy3Cam& operator=(const COrvicaCy3Cam&) = delete;

    // ---- first operation table -----------------------------------------
    bool OpenStream() override;
    bool ReadFrameHeader(FrameReadRecord& record) override;
    bool ReadFrameData(FrameReadRecord& record, uint32_t timeoutMs) override;
    bool ReadFrameWhole(FrameReadRecord& record) override;
    void CloseStream() override;
    bool EepromWrite(uint16_t address, uint8_t value) override;
    bool EepromRead(uint16_t address, uint8_t& value) override;
    bool EndpointCommand() override;
    bool SetControlByte(uint8_t value) override;
    bool GetControlByte(uint8_t& value) override;
    bool PipeTransfer(platform::DeviceHandle& handle, uint8_t* data, uint32_t length, uint8_t pipe,
                      uint32_t& count) override;
    bool ReadDirect(platform::DeviceHandle& handle, uint8_t* buffer, uint32_t length, uint8_t pipe,
                    uint32_t& count) override;
    bool ReadDirectTimed(platform::DeviceHandle& handle, uint8_t* buffer, uint32_t length,
                         uint8_t pipe, uint32_t& count, uint32_t timeoutMs) override;

    // ---- sensor-side operation table -------------------------------------
    int32_t Reserved() override { return 0; }
    bool CloseTransfer() override;
    bool SelectDevice(int32_t index) override;
    bool ReadWord(uint16_t& version) override;
    bool BusWrite(uint8_t address, const uint8_t* data, uint32_t count, uint32_t timeoutMs) override;
    bool BusRead(uint8_t address, uint8_t* data, uint32_t count, uint32_t timeoutMs) override;
    bool WideRegWrite(uint16_t address, uint32_t value) override;
    bool WideRegRead(uint16_t address, uint32_t& value) override;
    bool SetTwoWords(uint16_t a, uint16_t b) override;
    bool QueryWord(uint16_t argument, uint32_t& value) override;
    bool RegWrite(uint8_t reg, uint8_t value) override;
    bool RegRead(uint8_t reg, uint8_t& value) override;
    bool AuxWrite(uint8_t reg, uint8_t value) override;
    bool AuxRead(uint8_t reg, uint8_t& value) override;
    bool AbortStream() override;
    void Settle(uint32_t ms) override;

    // ---- called by the device object -----------------------------------
    bool PrepareTransfer();
    bool ResetStream();
    bool ResetPipe(uint8_t pipe);
    bool QueryLink(uint32_t& value);
    // RequestRestart, ReadIdentity, ReadRecord2 and PollReady are the
    // driver-access requests of the same name.

    // Stopping a worker that may sit in a frame read: RequestStop makes the
    // header retries and the chunk loop give up and aborts the pending read;
    // ClearStop lets the next acquisition read again.
    void RequestStop();
    void ClearStop();
    bool StopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }

    // True when the selected camera is simulated (settling pauses shrink).
    bool Simulated() const;

    // Header attempts and data chunks of the last frame reads (diagnostics
    // and tests of the chunking).
    uint32_t LastDataReads() const { return m_lastDataReads; }

protected:
    bool StreamResetRegisterWrite(uint8_t reg, uint8_t value) override;

private:
    // Waits for a started direct read; on time-out aborts the pipe, waits
    // 50 ms, and if the read still holds the buffer aborts again and waits
    // without limit. The buffer is free whenever this returns.
    bool WaitOrAbort(platform::DeviceHandle& handle, platform::Overlapped& overlapped, uint8_t pipe,
                     uint32_t timeoutMs);
    bool AbortPipe(platform::DeviceHandle& handle, uint8_t pipe);

    platform::CriticalSection m_registerLock;
    // Guards opening and closing the stream handle against an abort issued
    // from another thread.
    std::mutex m_streamLock;
    std::atomic<bool> m_stopRequested{false};
    uint8_t m_headerArea[kFrameHeaderSize]{};
    // Completion records of the direct reads and pipe transfers.
    std::unique_ptr<DirectTransfer> m_transfer;
    std::unique_ptr<platform::Overlapped> m_pipeOverlapped;
    uint32_t m_lastDataReads = 0;
};

}  // namespace orvica
