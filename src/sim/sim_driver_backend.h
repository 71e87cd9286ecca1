#pragma once

#include "platform/driver_port.h"

namespace orvica::sim {

// The simulated camera line as a driver backend (one per process).
platform::DriverBackend& SimulatedLineBackend();

}  // namespace orvica::sim
