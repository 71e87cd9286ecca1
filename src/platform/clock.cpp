/*
 * Serves the camera code's timer calls from the standard steady clock; both time sources return
 * its millisecond count truncated to 32 bits.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace orvica::platform {

uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t MultimediaTime() { return TickCount(); }

void BeginTimerPeriod(uint32_t) {}
void EndTimerPeriod(uint32_t) {}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace orvica::platform
