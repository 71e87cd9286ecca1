#ifndef ORVICA_TOOL_CAMERA_SESSION_H
#define ORVICA_TOOL_CAMERA_SESSION_H

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "message_window.h"

namespace orvica::tool {

// One SDK handle with its notification window, released on every path out
// of a command. Checks turn an SDK failure into a ToolError that names the
// error code the camera recorded.
class CameraSession {
public:
    CameraSession();
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    int Handle() const { return handle_; }
    MessageWindow& Notifications() { return notifications_; }

    // Names of the attached Tavrel cameras, in list order (index = device
    // number).
    std::vector<std::string> ListCameras();
    // Selects a camera by device number (0 when none is given); a missing
    // camera ends the command with kExitNoCamera.
    void SelectCamera(std::optional<int> deviceNumber);
    int SelectedCamera() const { return selected_; }

    // Forgets codes recorded so far, so the next check sees only its own.
    void ForgetErrors();
    // The newest recorded code (0 when none), forgetting the older ones.
    int TakeError();
    // Throws a ToolError naming the newest recorded code when result is 0.
    void Check(int result, std::string_view what);
    [[noreturn]] void Fail(std::string_view what);

    // Runs a getter that takes a success flag. The SDK's getters differ in
    // how they treat the flag (set on success, cleared on failure, or left
    // alone), so a read counts only when the flag was not cleared and no
    // error was recorded. lastCode receives the code of a failed read.
    template <typename Call>
    auto TryRead(Call call, int* lastCode = nullptr) -> std::optional<decltype(call(std::declval<int*>()))> {
        ForgetErrors();
        int flag = -1;
        const auto value = call(&flag);
        const int code = TakeError();
        if (lastCode != nullptr)
            *lastCode = code;
        if (flag == 0 || code != 0)
            return std::nullopt;
        return value;
    }
    // As Fail, with a code already taken from the stack (0: none recorded).
    [[noreturn]] void FailWith(std::string_view what, int code);

private:
    [[noreturn]] void FailNoCamera(std::string_view detail);

    MessageWindow notifications_;
    int handle_ = 0;
    int initialiseError_ = 0;
    int selected_ = -1;
};

// What to tell a user who has no camera: how to plug in a simulated one.
std::string NoCameraHint();

}  // namespace orvica::tool

#endif
