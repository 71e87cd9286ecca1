// The message-window companion functions: the application's side of the
// windows the camera code posts to.

#include "OrvicaSdk.h"
#include "platform/message_window.h"

using orvica::platform::MessageWindow;
using orvica::platform::MessageWindowRegistry;

namespace {

// The shared pointer returned here holds a reference to the window for the rest of the calling
// export. A window handle the registry does not know yields an empty pointer, and every export
// then reports failure.
std::shared_ptr<MessageWindow> FindWindow(ORVICA_HWND window) {
    return MessageWindowRegistry::Instance().Find(static_cast<void*>(window));
}

}  // namespace

extern "C" {

ORVICA_HWND OrvicaWnd_Create(void) {
    return static_cast<ORVICA_HWND>(MessageWindowRegistry::Instance().Create());
}

int OrvicaWnd_Destroy(ORVICA_HWND window) {
    return MessageWindowRegistry::Instance().Destroy(static_cast<void*>(window)) ? 1 : 0;
}

// Returns 1 with the message copied out, 0 on timeout, and -1 for an unknown window, a null
// message or a closed window. Only the result 1 writes to message.
int OrvicaWnd_WaitMessage(ORVICA_HWND window, OrvicaMessage* message, unsigned timeoutMs) {
    auto target = FindWindow(window);
    if (!target || message == nullptr)
        return -1;
    orvica::platform::WindowMessage received;
    switch (target->Wait(received, timeoutMs)) {
    case MessageWindow::WaitResult::Message:
        message->message = received.message;
        message->wParam = received.wParam;
        message->lParam = received.lParam;
        return 1;
    case MessageWindow::WaitResult::Timeout:
        return 0;
    case MessageWindow::WaitResult::Closed:
        break;
    }
    return -1;
}

int OrvicaWnd_PendingMessages(ORVICA_HWND window) {
    auto target = FindWindow(window);
    // -1 marks an unknown window, so it cannot be confused with zero pending messages.
    return target ? static_cast<int>(target->Pending()) : -1;
}

int OrvicaWnd_GetFd(ORVICA_HWND window) {
    auto target = FindWindow(window);
    return target ? target->EventFd() : -1;
}

int OrvicaWnd_SetCallback(ORVICA_HWND window, OrvicaWndCallback callback, void* context) {
    auto target = FindWindow(window);
    if (!target)
        return 0;
    // A null callback clears any installed one and still reports success.
    if (callback == nullptr) {
        target->SetCallback(nullptr);
        return 1;
    }
    // The lambda captures the application's own handle value, so the callback receives the same
    // ORVICA_HWND that was passed in here.
    target->SetCallback([callback, context, window](const orvica::platform::WindowMessage& message) {
        callback(context, window, message.message, message.wParam, message.lParam);
    });
    return 1;
}

int OrvicaWnd_PostMessage(ORVICA_HWND window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto target = FindWindow(window);
    if (!target)
        return 0;
    // Only an unknown window makes posting fail; otherwise the message is queued and 1 returned.
    target->Post({message, wParam, lParam});
    return 1;
}

}  // extern "C"
