#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "sensors/sensor_base.h"

namespace orvica {

class CControllerBase;

// Builds one driver; null when the sensor does not answer as the row needs
// (the chip-version probe of model 0x3020).
using SensorDriverMaker = std::unique_ptr<CSensorBase> (*)(CControllerBase* controller,
                                                            uint8_t busAddress);

inline constexpr int32_t kNoVariant = -1;

// One row per product id: the driver, the sensor's bus address and the
// variant code handed to SetVariant right after construction.
struct SensorDriverRow {
    uint16_t productId;
    uint8_t busAddress;
    int32_t variant;
    SensorDriverMaker make;
};

// The selection table (product ids not listed take the fallback row).
std::span<const SensorDriverRow> SensorDriverTable();
const SensorDriverRow& SensorDriverFallback();

// Creates the sensor driver of a camera's product id, with its variant set.
// Null when selection fails: no controller, or the chip-version probe of a
// row that needs one gets no reply.
std::unique_ptr<CSensorBase> CreateSensorDriver(uint16_t productId, CControllerBase* controller);

// The two-byte chip version at sensor register 0x0000; false when the
// sensor does not answer.
bool ProbeChipVersion(CControllerBase& controller, uint8_t busAddress, uint16_t& version);

}  // namespace orvica
