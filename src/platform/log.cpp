/*
 * Implements the category-gated debug log. The ORVICA_DEBUG switches are parsed once, on first
 * use, into a per-category table. Each enabled line is formatted and then written to standard
 * error under a mutex.
 */
#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace orvica::platform {
namespace {

// The order must match LogCategory, since the enum value indexes both this table and the switch
// array.
constexpr const char* kCategoryNames[] = {"control", "stream", "sensor", "pipeline",
                                          "device",  "sim",    "api"};
constexpr int kCategoryCount = sizeof(kCategoryNames) / sizeof(kCategoryNames[0]);

struct LogSwitches {
    bool on[kCategoryCount] = {};

    LogSwitches() {
        const char* value = std::getenv("ORVICA_DEBUG");
        if (!value || !*value || std::strcmp(value, "0") == 0)
            return;
        std::string list(value);
        bool all = list == "1" || list == "all";
        for (int i = 0; i < kCategoryCount; ++i) {
            if (all) {
                on[i] = true;
                continue;
            }
            size_t start = 0;
            while (start <= list.size()) {
                size_t end = list.find(',', start);
                if (end == std::string::npos)
                    end = list.size();
                // Only a whole comma-separated token matches, so "stream,sensor" turns on both,
                // while "streams" turns on neither.
                if (list.compare(start, end - start, kCategoryNames[i]) == 0)
                    on[i] = true;
                start = end + 1;
            }
        }
    }
};

const LogSwitches& Switches() {
    // A function-local static, so the environment is read once, thread-safely, on first use; later
    // changes to the variable have no effect.
    static const LogSwitches switches;
    return switches;
}

}  // namespace

bool LogEnabled(LogCategory category) {
    int index = static_cast<int>(category);
    return index >= 0 && index < kCategoryCount && Switches().on[index];
}

void Log(LogCategory category, const char* format, ...) {
    if (!LogEnabled(category))
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "orvica[%s] %s\n", kCategoryNames[static_cast<int>(category)], line);
}

}  // namespace orvica::platform
