#pragma once

#include <cstdint>
#include <span>

namespace orvica::sim {

// A device on a simulated camera's two-wire bus. The bus hands it the data
// bytes of each write and asks it to fill each read; returning false is a NAK
// and fails the request. Each device keeps its own address pointer, because
// the pointer-setting write and the data read are separate USB requests.
class SimBusDevice {
public:
    virtual ~SimBusDevice() = default;
    virtual bool Write(std::span<const uint8_t> bytes) = 0;
    virtual bool Read(std::span<uint8_t> bytes) = 0;
};

}  // namespace orvica::sim
