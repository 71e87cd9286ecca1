#ifndef ORVICA_TOOL_MESSAGE_WINDOW_H
#define ORVICA_TOOL_MESSAGE_WINDOW_H

#include <optional>

#include "OrvicaSdk.h"

namespace orvica::tool {

// Owns one OrvicaWnd_ message window: the SDK posts frames, errors and
// device changes to it.
class MessageWindow {
public:
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    ORVICA_HWND Handle() const { return window_; }
    bool Valid() const { return window_ != nullptr; }
    // The oldest queued message, waiting up to timeoutMs for one.
    std::optional<OrvicaMessage> Wait(unsigned timeoutMs);
    void Discard();

private:
    ORVICA_HWND window_;
};

}  // namespace orvica::tool

#endif
