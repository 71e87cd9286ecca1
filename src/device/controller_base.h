#pragma once

#include <cstdint>

#include "platform/settle.h"

namespace orvica {

// The controller as a sensor driver sees it: sensor-bus transfers, the FPGA
// and board register banks, the wide registers and the firmware version. The
// USB3 controller implements it; the sensor drivers borrow it and never own
// it. Every operation of the bare interface answers 0 (failure) and closing
// does nothing, so a driver handed a bare interface fails cleanly.
//
// Bus addresses are 8-bit write addresses; reads use the address with bit 0
// set.
class CControllerBase {
public:
    CControllerBase() = default;
    virtual ~CControllerBase() = default;
    CControllerBase(const CControllerBase&) = delete;
    CControllerBase& operator=(const CControllerBase&) = delete;

    // Keeps the slot of the operation table's unused entry.
    virtual int32_t Reserved() { return 0; }
    // Closes the frame stream and frees the transfer buffer.
    virtual bool CloseTransfer() { return false; }
    // A device index that no longer opens fails and keeps the previous one.
    virtual bool SelectDevice(int32_t /*index*/) { return false; }
    // Firmware version: FPGA register 0x11 * 256 + register 0x10.
    virtual bool ReadWord(uint16_t& /*version*/) { return false; }
    // Sensor-bus write of at most 64 bytes to an 8-bit write address.
    virtual bool BusWrite(uint8_t /*address*/, const uint8_t* /*data*/, uint32_t /*count*/,
                          uint32_t /*timeoutMs*/) {
        return false;
    }
    // Sensor-bus read of at most 64 bytes; address is the write address | 1.
    virtual bool BusRead(uint8_t /*address*/, uint8_t* /*data*/, uint32_t /*count*/,
                         uint32_t /*timeoutMs*/) {
        return false;
    }
    virtual bool WideRegWrite(uint16_t /*address*/, uint32_t /*value*/) { return false; }
    virtual bool WideRegRead(uint16_t /*address*/, uint32_t& /*value*/) { return false; }
    virtual bool SetTwoWords(uint16_t /*a*/, uint16_t /*b*/) { return false; }
    virtual bool QueryWord(uint16_t /*argument*/, uint32_t& /*value*/) { return false; }
    // FPGA register bank (8-bit registers); serialised by the controller.
    virtual bool RegWrite(uint8_t /*reg*/, uint8_t /*value*/) { return false; }
    virtual bool RegRead(uint8_t /*reg*/, uint8_t& /*value*/) { return false; }
    // Board register bank (8-bit registers).
    virtual bool AuxWrite(uint8_t /*reg*/, uint8_t /*value*/) { return false; }
    virtual bool AuxRead(uint8_t /*reg*/, uint8_t& /*value*/) { return false; }
    virtual bool AbortStream() { return false; }

    // Every hardware settling pause of a sensor driver (after a soft reset,
    // a PLL change, a board configuration) goes through here. A real camera
    // waits the full time; a controller driving a simulated camera shortens
    // it. Protocol time-outs never come here.
    virtual void Settle(uint32_t ms) { platform::SettlePause(ms, platform::SettleTiming::Hardware); }
};

}  // namespace orvica
