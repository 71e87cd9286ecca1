#pragma once

#include <cstdint>

#include "sensors/sensor_mt9f002.h"

namespace orvica {

// Driver of the older sibling chip found behind the same camera board (and
// the fallback for product ids without a driver of their own). It shares the
// record, gains, exposure, register writes and probe of the newer chip; its
// start-up leaves out the newer chip's tuning, its window change programs the
// registers without the stream restart, its register read stays on the
// sensor, and it has no stream restart or re-arm of its own.
class CSensorMT9F001 : public CSensorMT9F002 {
public:
    CSensorMT9F001(CControllerBase* controller, uint8_t busAddress);

    int32_t Initialize() override;
    int32_t SetWindow(int32_t x, int32_t width, int32_t y, int32_t height, int32_t mode) override;
    int32_t ReadRegister(uint32_t address, uint32_t* value) override;
    void RestartStream() override;
    void RearmFrame() override;
};

}  // namespace orvica
