#pragma once

#include <cstdarg>

namespace orvica::platform {

// The library's debug log: silent unless ORVICA_DEBUG is set. ORVICA_DEBUG=1
// (or "all") turns on every category; a comma-separated list such as
// "stream,sensor" turns on those. Lines go to standard error in UTF-8.
enum class LogCategory { Control, Stream, Sensor, Pipeline, Device, Sim, Api };

bool LogEnabled(LogCategory category);

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Log(LogCategory category, const char* format, ...);

}  // namespace orvica::platform

// Skips formatting the arguments when the category is off.
#define ORVICA_LOG(category, ...)                                                    \
    do {                                                                             \
        if (::orvica::platform::LogEnabled(::orvica::platform::LogCategory::category)) \
            ::orvica::platform::Log(::orvica::platform::LogCategory::category, __VA_ARGS__); \
    } while (0)
