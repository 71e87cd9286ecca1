#ifndef ORVICA_TOOL_TOOL_ERROR_H
#define ORVICA_TOOL_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace orvica::tool {

// Exit statuses of the tool; scripts tell a missing camera from a failing one.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,   // the camera or the SDK refused or failed
    kExitUsage = 2,     // the command line was wrong
    kExitNoCamera = 3,  // no camera is attached
};

// A failure that ends the command: main prints the message and exits with
// the status. Only the tool's own code throws it; no SDK call is in between.
class ToolError : public std::runtime_error {
public:
    ToolError(ExitStatus status, const std::string& message) : std::runtime_error(message), status_(status) {}
    ExitStatus Status() const { return status_; }

private:
    ExitStatus status_;
};

inline ToolError UsageError(const std::string& message) { return ToolError(kExitUsage, message); }

}  // namespace orvica::tool

#endif
