/*
 * Chooses and builds the sensor driver for a camera's product id. CreateSensorDriver looks the id
 * up in a one-row table and falls back to the MT9F001 driver for any other id. It calls the row's
 * maker with the row's bus address, then applies the row's variant if it has one. For product
 * 0x3020 the maker first reads the chip version over the controller's bus and picks the MT9F002 or
 * MT9F001 driver from the reply.
 */
#include "sensors/sensor_factory.h"

#include "device/controller_base.h"
#include "platform/log.h"
#include "sensors/sensor_mt9f001.h"
#include "sensors/sensor_mt9f002.h"

namespace orvica {

namespace {

constexpr uint32_t kProbeTimeoutMs = 3000;
// Only this exact reply selects the MT9F002 driver; any other value, 0 included, builds the
// MT9F001 driver.
constexpr uint16_t kMT9F002ChipVersion = 0x2E01;

template <typename Driver>
std::unique_ptr<CSensorBase> Make(CControllerBase* controller, uint8_t busAddress) {
    return std::make_unique<Driver>(controller, busAddress);
}

// Model 0x3020 was built with two chip generations; only the chip version
// tells them apart.
std::unique_ptr<CSensorBase> MakeByChipVersion(CControllerBase* controller, uint8_t busAddress) {
    uint16_t version = 0;
    // The null check comes first because ProbeChipVersion takes a reference.
    if (controller == nullptr || !ProbeChipVersion(*controller, busAddress, version)) {
        ORVICA_LOG(Sensor, "chip-version probe at 0x%02X got no reply", busAddress);
        return nullptr;
    }
    ORVICA_LOG(Sensor, "chip version 0x%04X", version);
    if (version == kMT9F002ChipVersion) return Make<CSensorMT9F002>(controller, busAddress);
    return Make<CSensorMT9F001>(controller, busAddress);
}

constexpr SensorDriverRow kDrivers[] = {
    {0x3020, 0x20, kNoVariant, &MakeByChipVersion},
};

constexpr SensorDriverRow kFallback = {0x0000, 0x20, kNoVariant, &Make<CSensorMT9F001>};

}  // namespace

std::span<const SensorDriverRow> SensorDriverTable() { return kDrivers; }

const SensorDriverRow& SensorDriverFallback() { return kFallback; }

bool ProbeChipVersion(CControllerBase& controller, uint8_t busAddress, uint16_t& version) {
    const uint8_t pointer[2] = {0x00, 0x00};
    uint8_t reply[2] = {};
    if (!controller.BusWrite(busAddress, pointer, sizeof(pointer), kProbeTimeoutMs)) return false;
    if (!controller.BusRead(static_cast<uint8_t>(busAddress | 1), reply, sizeof(reply),
                            kProbeTimeoutMs))
        return false;
    // Big-endian: the reply {0x2E, 0x01} gives 0x2E01.
    version = static_cast<uint16_t>(reply[0] << 8 | reply[1]);
    return true;
}

std::unique_ptr<CSensorBase> CreateSensorDriver(uint16_t productId, CControllerBase* controller) {
    const SensorDriverRow* row = &kFallback;
    // The first matching row wins.
    for (const auto& candidate : kDrivers) {
        if (candidate.productId == productId) {
            row = &candidate;
            break;
        }
    }
    std::unique_ptr<CSensorBase> driver = row->make(controller, row->busAddress);
    if (driver && row->variant != kNoVariant) driver->SetVariant(row->variant);
    return driver;
}

}  // namespace orvica
