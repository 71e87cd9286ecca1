#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/driver_port.h"
#include "sim/sim_board_registers.h"
#include "sim/sim_bus_log.h"
#include "sim/sim_eeprom.h"
#include "sim/sim_fpga_registers.h"
#include "sim/sim_sensor.h"
#include "sim/sim_stream.h"
#include "sim/sim_two_wire_bus.h"

namespace orvica {
struct TransferBlock;
}

namespace orvica::sim {

// What a simulated camera is built with; every open point of the hardware
// that a test may want to vary.
struct SimCameraOptions {
    uint16_t identityFirmware = 0x1002;  // identity record bytes 24..25
    uint16_t fpgaFirmware = 0x0120;      // FPGA registers 17:16
    uint32_t linkValue = 4;              // link query answer; 4 = USB3
    uint32_t eepromSize = 8192;
    uint32_t boardBusyReads = 1;         // reads showing the board busy after its re-arm
    uint8_t readyValue = 1;              // ready poll answer
    SimSensorOptions sensor;
    SimStreamOptions stream;
};

// Driver status and bus status the simulated controller reports for a
// failed request (any non-zero value fails the host's check).
inline constexpr uint32_t kSimDriverStatusFailed = 0xC0000001u;
inline constexpr uint32_t kSimBusStatusStall = 0xC0000004u;
inline constexpr uint32_t kSimBusStatusNak = 0xC0000011u;

// One simulated camera behind the driver protocol: the USB3 controller with
// its I/O control codes, vendor requests and pipes, the two-wire bus with
// the FPGA and board register banks, the EEPROM and the sensor, the identity
// records, a request log and fault injection.
class SimCamera : public std::enable_shared_from_this<SimCamera> {
public:
    SimCamera(uint16_t productId, std::string serial, std::string path,
              const SimCameraOptions& options);
    ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    uint16_t ProductId() const { return m_productId; }
    const std::string& Serial() const { return m_serial; }
    const std::string& Path() const { return m_path; }

    // ---- presence -------------------------------------------------------
    bool Present() const;
    // Increases on every unplug, so handles of an earlier plug-in stay dead.
    uint64_t Generation() const;
    // The interface disappears: pending transfers end with an error and
    // every handle fails from now on. False if it was not plugged.
    bool Unplug();
    bool Replug();

    // ---- driver side ----------------------------------------------------
    uint32_t IoControl(uint64_t generation, uint64_t connection, uint32_t code, const void* in,
                       uint32_t inSize, void* out, uint32_t outSize, uint32_t* bytesReturned,
                       platform::Overlapped* overlapped);
    // Ends every pending read of one handle (handle closed or cancelled).
    void CancelConnection(uint64_t connection);

    // ---- fault injection ------------------------------------------------
    // Refuses the next count requests of a vendor request code (< 0x100) or
    // an I/O control code; count < 0 refuses until cleared with 0.
    void RefuseRequest(uint32_t code, int32_t count);
    // NAKs the next count bus transfers to an address (write or read form);
    // count < 0 until cleared with 0.
    void NakBusAddress(uint8_t address, int32_t count);
    // The next count reads of a pipe fail.
    void FailPipeReads(uint8_t pipe, uint32_t count);
    // A stalled pipe keeps its reads pending until released or aborted.
    void StallPipe(uint8_t pipe, bool stalled);
    // Stream faults: the next reads of frame headers or frame data fail; the
    // next frame's data ends early; the camera is unplugged in the middle of
    // the next frame's data.
    void FailHeaderReads(uint32_t count);
    void FailDataReads(uint32_t count);
    void TruncateNextFrame(uint32_t bytes);
    void UnplugDuringNextFrame(uint32_t bytes);
    void SetStreamOptions(const SimStreamOptions& options);
    SimStreamOptions StreamOptions() const;
    uint32_t FramesSent() const;
    uint32_t FrameCounter() const { return m_stream->CurrentCounter(); }

    // ---- parts, for tests and the frame stream ---------------------------
    SimBusLog& Log() { return m_log; }
    SimFpgaRegisters& Fpga() { return m_fpga; }
    SimBoardRegisters& Board() { return m_board; }
    SimEeprom& Eeprom() { return m_eeprom; }
    SimSensor* Sensor() { return m_sensor.get(); }
    SimTwoWireBus& Bus() { return m_bus; }
    std::array<uint8_t, 64> Identity() const;
    uint8_t ControlByte() const;
    uint32_t WideRegister(uint16_t address) const;
    uint32_t RequestCount(uint8_t request) const;
    size_t PendingReads() const;

private:
    struct PendingRead {
        uint64_t connection;
        uint8_t pipe;
        uint8_t* buffer;
        uint32_t length;
        uint32_t replyOffset;  // bytes before the data in the reply (pipe transfer)
        TransferBlock* header; // status words written back (may be null)
        platform::Overlapped* overlapped;
    };
    struct PipeFaults {
        uint32_t failNext = 0;
        bool stalled = false;
    };

    uint32_t ControlTransfer(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                             uint32_t* bytesReturned);
    uint32_t VendorRequest(TransferBlock& header, uint8_t* payload, uint32_t& replyBytes,
                           SimLogEntry& entry);
    uint32_t QueueRead(uint64_t connection, uint8_t pipe, uint8_t* buffer, uint32_t length,
                       uint32_t replyOffset, TransferBlock* header,
                       platform::Overlapped* overlapped, uint32_t* bytesReturned);
    bool ConsumeRefusal(uint32_t code);
    bool ConsumeNak(uint8_t address);
    // Completes pending reads the stream can serve now. Caller holds m_mutex.
    void PumpLocked();
    // Ends pending reads that match (all when pipe is 0 and connection 0).
    void EndReadsLocked(uint8_t pipe, uint64_t connection, uint32_t error);
    void CancelOverlapped(platform::Overlapped* overlapped);
    static void FinishRead(PendingRead& read, uint32_t error, uint32_t bytes);
    // Unplug with the lock held; the removal message goes out once the lock
    // is released (BroadcastIfUnplugged).
    bool UnplugLocked();
    void BroadcastIfUnplugged();
    void EnsurePumpLocked();
    void PumpThread();

    const uint16_t m_productId;
    const std::string m_serial;
    const std::string m_path;
    const SimCameraOptions m_options;

    SimFpgaRegisters m_fpga;
    SimBoardRegisters m_board;
    SimEeprom m_eeprom;
    std::unique_ptr<SimSensor> m_sensor;
    SimTwoWireBus m_bus;
    SimBusLog m_log;

    mutable std::mutex m_mutex;
    bool m_present = true;
    uint64_t m_generation = 1;
    std::array<uint8_t, 64> m_identity{};
    std::array<uint8_t, 64> m_record2{};
    uint32_t m_controlWord = 0;
    uint16_t m_wordA = 0, m_wordB = 0;
    std::map<uint16_t, uint32_t> m_wide;
    std::array<uint32_t, 256> m_requestCounts{};
    std::map<uint32_t, int32_t> m_refusals;
    std::map<uint8_t, int32_t> m_naks;
    std::map<uint8_t, PipeFaults> m_pipeFaults;
    std::deque<PendingRead> m_pending;

    std::unique_ptr<SimStream> m_stream;
    std::condition_variable m_pumpWake;
    std::thread m_pump;
    bool m_stopping = false;
    std::atomic<bool> m_removalPending{false};
};

}  // namespace orvica::sim
