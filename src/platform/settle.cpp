#include "platform/settle.h"

#include "platform/clock.h"

namespace orvica::platform {

void SettlePause(uint32_t ms, SettleTiming timing) {
    if (timing == SettleTiming::Simulated) {
        // The simulated hardware is ready when the request returns; a pause
        // of zero still yields so that polling loops stay fair.
        SleepMs(0);
        return;
    }
    SleepMs(ms);
}

}  // namespace orvica::platform
