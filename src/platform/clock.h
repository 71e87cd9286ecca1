#pragma once

#include <cstdint>

namespace orvica::platform {

// Milliseconds since an arbitrary start, wrapping at 32 bits like the tick
// count the camera code was written against; compare ticks by subtraction.
uint32_t TickCount();

// The multimedia-timer clock: the same monotonic milliseconds. Raising the
// timer resolution is a no-op here, the monotonic clock is already fine.
uint32_t MultimediaTime();
void BeginTimerPeriod(uint32_t ms);
void EndTimerPeriod(uint32_t ms);

// Plain sleep for protocol waits and polling intervals.
void SleepMs(uint32_t ms);

}  // namespace orvica::platform
