/*
 * Wraps one SDK message window; a failed creation leaves a null handle, and Wait then returns
 * nothing.
 */
#include "message_window.h"

namespace orvica::tool {

MessageWindow::MessageWindow() : window_(OrvicaWnd_Create()) {}

MessageWindow::~MessageWindow() {
    if (window_ != nullptr)
        OrvicaWnd_Destroy(window_);
}

std::optional<OrvicaMessage> MessageWindow::Wait(unsigned timeoutMs) {
    if (window_ == nullptr)
        return std::nullopt;
    OrvicaMessage message{};
    // Only a return of 1 counts as a message; timeouts and failures both give nullopt.
    if (OrvicaWnd_WaitMessage(window_, &message, timeoutMs) != 1)
        return std::nullopt;
    return message;
}

void MessageWindow::Discard() {
    // Drains the queue with zero-timeout waits until none is left.
    while (Wait(0)) {
    }
}

}  // namespace orvica::tool
