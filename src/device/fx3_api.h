#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "device/device_table.h"
#include "device/transfer_block.h"
#include "platform/driver_port.h"
#include "platform/settle.h"

namespace orvica {

// What the device object hands to the frame reads: the header lands in
// header, its frame counter (bytes 32..35) in frameCounter, and the data in
// data, which holds capacity bytes. expectedSize is what a whole-frame read
// on the direct pipe must deliver.
struct FrameReadRecord {
    uint8_t header[64];
    uint32_t frameCounter;
    uint8_t* data;
    uint32_t capacity;
    uint32_t expectedSize;
};

inline constexpr uint32_t kFrameHeaderSize = 64;
inline constexpr uint32_t kFrameHeaderSizeOffset = 16;
inline constexpr uint32_t kFrameHeaderCounterOffset = 32;
inline constexpr uint32_t kFrameChunkSize = 0x80000;  // 512 KiB per data read
inline constexpr uint32_t kHeaderAttempts = 30;
inline constexpr uint32_t kHeaderWaitMs = 100;
inline constexpr uint32_t kDirectWaitMs = 5000;
inline constexpr uint32_t kPipeTransferWaitMs = 3000;
inline constexpr uint32_t kAbortGraceMs = 50;
inline constexpr uint8_t kFpgaWriteAddress = 0x40;
inline constexpr uint8_t kFpgaStreamResetRegister = 108;
inline constexpr uint8_t kEepromWriteAddress = 0xA2;
inline constexpr uint32_t kMaxDevices = DeviceTable::kMaxEntries;

// One direct transfer in flight: the header the driver writes its status
// into and the overlapped record. Destroying it while the transfer is still
// pending cancels the transfer and waits for the driver to let go of the
// buffer (the record is destroyed before the header).
struct DirectTransfer {
    explicit DirectTransfer(platform::Event* event) : overlapped(event) {}
    DirectTransfer(const DirectTransfer&) = delete;
    DirectTransfer& operator=(const DirectTransfer&) = delete;

    TransferBlock header{};
    platform::Overlapped overlapped;
};

// Driver access: opens the camera line's kernel driver through a device path
// of the device table and exchanges requests with it. Short requests open
// the device for that request alone; frame reads use one long-lived
// overlapped stream handle. The USB3 controller builds every camera
// operation from these requests.
//
// Every operation returns false (0) on failure; values go to out-parameters.
class CFx3Api {
public:
    explicit CFx3Api(const platform::InterfaceClassId& interfaceClass =
                         platform::kCameraInterfaceClass);
    virtual ~CFx3Api();
    CFx3Api(const CFx3Api&) = delete;
    CFx3Api& operator=(const CFx3Api&) = delete;

    // ---- first operation table ----------------------------------------
    // Opens the stream handle if none is open; true when one is open.
    virtual bool OpenStream();
    // Up to 30 attempts of frame request + 64-byte header read on 0x81.
    virtual bool ReadFrameHeader(FrameReadRecord& record);
    // The header's data size from 0x81 in 512 KiB chunks.
    virtual bool ReadFrameData(FrameReadRecord& record, uint32_t timeoutMs);
    // The expected frame size from 0x83 in one direct read.
    virtual bool ReadFrameWhole(FrameReadRecord& record);
    virtual void CloseStream();
    virtual bool EepromWrite(uint16_t address, uint8_t value);
    virtual bool EepromRead(uint16_t address, uint8_t& value);
    virtual bool EndpointCommand();
    virtual bool SetControlByte(uint8_t value);
    virtual bool GetControlByte(uint8_t& value);
    // A pipe transfer of at most 64 MiB through the transfer buffer; the
    // reply is copied into data when it fits; count = reply bytes.
    virtual bool PipeTransfer(platform::DeviceHandle& handle, uint8_t* data, uint32_t length,
                              uint8_t pipe, uint32_t& count);
    // Frame request, then a direct read of length bytes waited up to 5000 ms.
    virtual bool ReadDirect(platform::DeviceHandle& handle, uint8_t* buffer, uint32_t length,
                            uint8_t pipe, uint32_t& count);
    // A direct read without frame request, waited up to timeoutMs; a read
    // that does not end in time is aborted and waited for before failing.
    virtual bool ReadDirectTimed(platform::DeviceHandle& handle, uint8_t* buffer,
                                 uint32_t length, uint8_t pipe, uint32_t& count,
                                 uint32_t timeoutMs);

    // ---- vendor requests (one short request each) ----------------------
    bool BusWrite(uint8_t address, const uint8_t* data, uint32_t count);
    bool BusRead(uint8_t address, uint8_t* data, uint32_t count);
    bool SetTwoWords(uint16_t a, uint16_t b);
    bool QueryWord(uint16_t argument, uint32_t& value);
    bool ReadIdentity(uint8_t (&record)[64]);
    bool ReadRecord2(uint8_t (&record)[64]);
    bool RequestRestart();
    bool FrameRequest();
    bool PollReady(uint8_t& value);
    bool WideRegWrite(uint16_t address, uint32_t value);
    bool WideRegRead(uint16_t address, uint32_t& value);

    // Sends a vendor request in a 102-byte block and applies the request's
    // reply rule. replyBytes = bytes returned less the header.
    bool ControlTransfer(VendorRequest request, uint16_t value, uint16_t index,
                         const uint8_t* payload, uint32_t payloadSize, uint8_t* reply,
                         uint32_t replyWanted, uint32_t* replyBytes = nullptr);

    // ---- I/O control codes without a block ------------------------------
    bool IoReset();
    bool IoResetPipe(uint8_t pipe);
    // Cancels the pending reads of a pipe; waited for without limit.
    bool IoAbortPipe(platform::DeviceHandle& handle, uint8_t pipe);
    bool AbortStream();
    bool IoQueryLink(uint32_t& value);

    // Starts a direct transfer and returns the start code (also kept as the
    // last I/O error): 0 = done at once, kErrorIoPending = wait on the
    // transfer's event, anything else = failed. FinishDirectTransfer takes
    // the completion without waiting; true only if the completion succeeded
    // and both status words are 0.
    uint32_t StartDirectTransfer(platform::DeviceHandle& handle, uint8_t* buffer,
                                 uint32_t length, uint8_t pipe, DirectTransfer& transfer);
    bool FinishDirectTransfer(platform::DeviceHandle& handle, DirectTransfer& transfer,
                              uint32_t& count);
    uint32_t LastIoError() const { return m_lastIoError; }

    // ---- transfer buffer and stream handle ------------------------------
    bool AllocateTransferBuffer();
    void FreeTransferBuffer();
    bool HasTransferBuffer() const { return m_transferBuffer != nullptr; }
    bool StreamOpen() const { return m_stream.Valid(); }
    platform::DeviceHandle& StreamHandle() { return m_stream; }

    // ---- device selection and the device table --------------------------
    // Closes the stream; the index becomes the device index if it opens.
    bool SelectDevice(int32_t index);
    int32_t DeviceIndex() const { return m_deviceIndex; }
    // Opens the selected device for one request (or overlapped for the
    // stream). Fails for an index at or above the count or 32.
    platform::DeviceHandle OpenDevice(platform::OpenMode mode) const;
    std::string DevicePath() const;
    bool SelectedDeviceSimulated() const;

    int32_t Enumerate();
    bool CanOpen(int32_t index) const;
    // Entries passing the filter (0 = entry count without open checks).
    int32_t CountDevices(uint16_t productId);
    // First entry of the model with that number whose index opens.
    bool CheckDeviceNumber(uint16_t productId, int32_t number) const;
    // Index of that entry, -1 when none.
    int32_t FindDeviceIndex(uint16_t productId, int32_t number) const;
    bool GetDeviceName(int32_t index, char* buffer, size_t size) const;
    uint16_t GetVendorId(int32_t index) const;
    uint16_t GetProductId(int32_t index) const;
    int32_t GetDeviceEntryNumber(int32_t index) const;
    DeviceTable& Table() { return *m_table; }
    const DeviceTable& Table() const { return *m_table; }
    const platform::InterfaceClassId& InterfaceClass() const { return m_interfaceClass; }

protected:
    // The FPGA register write of the header retry's stream-reset pulse; the
    // controller routes it through its serialised register write.
    virtual bool StreamResetRegisterWrite(uint8_t reg, uint8_t value);

private:
    bool ShortIoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                        uint32_t outSize, uint32_t* bytesReturned) const;
    // Waits for a direct read's record; on time-out aborts the pipe and waits
    // again, the second time without limit, so the buffer is free on return.
    bool WaitDirectOrAbort(platform::DeviceHandle& handle, DirectTransfer& transfer,
                           uint8_t pipe, uint32_t timeoutMs);
    platform::SettleTiming Timing() const;

    platform::InterfaceClassId m_interfaceClass;
    std::unique_ptr<DeviceTable> m_table;
    int32_t m_deviceIndex = 0;
    uint32_t m_lastIoError = 0;
    platform::DeviceHandle m_stream;
    std::unique_ptr<uint8_t[]> m_transferBuffer;
    uint8_t m_frameHeader[kFrameHeaderSize] = {};
};

}  // namespace orvica
