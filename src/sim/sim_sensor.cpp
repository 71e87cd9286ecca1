#include "sim/sim_sensor.h"

#include "sim/sim_sensor_mt9f002.h"

namespace orvica::sim {

namespace {

struct SimSensorRow {
    uint16_t productId;
    std::unique_ptr<SimSensor> (*make)(const SimSensorOptions& options);
};

std::unique_ptr<SimSensor> MakeMT9F002(const SimSensorOptions& options) {
    return std::make_unique<SimSensorMT9F002>(options);
}

// One row per product id whose camera carries a modelled sensor. The older
// sibling chip of model 0x3020 is the same model answering another chip
// version (SimSensorOptions::chipVersion).
constexpr SimSensorRow kSensors[] = {
    {0x3020, &MakeMT9F002},
};

}  // namespace

std::unique_ptr<SimSensor> SimSensor::Create(uint16_t productId,
                                             const SimSensorOptions& options) {
    for (const auto& row : kSensors) {
        if (row.productId == productId) return row.make(options);
    }
    return nullptr;
}

}  // namespace orvica::sim
