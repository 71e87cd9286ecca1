/*
 * Turns SIGINT and SIGTERM into a flag that commands poll; the handler only sets it.
 */
#include "stop_request.h"

#include <csignal>

namespace orvica::tool {
namespace {

// A volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int) { stopRequested = 1; }

}  // namespace

void InstallStopRequestHandlers() {
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stopRequested != 0; }

}  // namespace orvica::tool
