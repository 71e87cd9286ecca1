#pragma once

#include <cstdint>

namespace orvica::platform {

// How long a hardware settling pause really waits. A real camera needs every
// millisecond the sensor and board ask for; a simulated camera settles at
// once, so opening it takes milliseconds instead of seconds.
enum class SettleTiming { Hardware, Simulated };

// The one place where the drivers wait for hardware to settle (after a soft
// reset, an EEPROM write, a PLL change). Never used for protocol time-outs.
void SettlePause(uint32_t ms, SettleTiming timing);

}  // namespace orvica::platform
