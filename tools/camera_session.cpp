/*
 * Holds one SDK instance and its notification window for a tool command, picks a camera and turns
 * SDK failures into ToolError exceptions. The SDK keeps error codes that Orvica_GetLastError hands
 * out one per call until it returns 0, so each check drains old codes with ForgetErrors before its
 * call and takes the newest with TakeError after it.
 */
#include "camera_session.h"

#include <cstdlib>
#include <cstring>

#include "OrvicaSdk.h"
#include "error_text.h"
#include "tool_error.h"

namespace orvica::tool {
namespace {

// The error stack keeps twenty codes; draining more than that means codes
// keep coming, and the caller has its answer anyway.
constexpr int kErrorStackDepth = 20;

}  // namespace

std::string NoCameraHint() {
    // An unset or empty ORVICA_SIM gets a hint on how to set it; a set value means that value
    // plugged in no camera.
    const char* simulated = std::getenv("ORVICA_SIM");
    if (simulated == nullptr || *simulated == '\0')
        return "To try it without a camera, plug in a simulated Tavrel camera:\n"
               "  ORVICA_SIM=3020 orvica list";
    return std::string("ORVICA_SIM=") + simulated + " plugs in no Tavrel camera (product id 3020); try ORVICA_SIM=3020";
}

CameraSession::CameraSession() {
    if (!notifications_.Valid())
        throw ToolError(kExitFailure, "cannot create a message window for the camera's notifications");
    // A handle of 0 means the SDK made no instance.
    handle_ = Orvica_Initialize(notifications_.Handle());
    if (handle_ == 0)
        throw ToolError(kExitFailure, "cannot create a camera instance");
    // Initialisation selects the camera by itself when exactly one is
    // attached; a failure there shows up on the error stack.
    initialiseError_ = TakeError();
}

CameraSession::~CameraSession() {
    if (handle_ != 0)
        Orvica_Release(handle_);
}

void CameraSession::ForgetErrors() {
    // Stops at the first 0 or after kErrorStackDepth calls.
    for (int i = 0; i < kErrorStackDepth && Orvica_GetLastError(handle_) != 0; ++i) {
    }
}

int CameraSession::TakeError() {
    // The first code read is the newest; the rest are drained so the next check starts clean. With
    // none recorded, nothing is drained and 0 comes back.
    const int newest = Orvica_GetLastError(handle_);
    if (newest != 0)
        ForgetErrors();
    return newest;
}

void CameraSession::Check(int result, std::string_view what) {
    if (result == 0)
        Fail(what);
}

void CameraSession::Fail(std::string_view what) { FailWith(what, TakeError()); }

void CameraSession::FailWith(std::string_view what, int code) {
    // No recorded code: the message names only the failed step.
    if (code == 0)
        throw ToolError(kExitFailure, std::string(what) + " failed");
    throw ToolError(kExitFailure, std::string(what) + " failed: " + DescribeErrorCode(code));
}

void CameraSession::FailNoCamera(std::string_view detail) {
    throw ToolError(kExitNoCamera, std::string(detail) + "\n" + NoCameraHint());
}

std::vector<std::string> CameraSession::ListCameras() {
    ForgetErrors();
    char names[ORVICA_ENUM_MAX_DEVICES][ORVICA_DEVICE_NAME_LENGTH];
    std::memset(names, 0, sizeof names);
    // The SDK fills fixed-width name rows; a count of 0 or less with a recorded code throws, and
    // without one means no camera.
    const int count = Orvica_EnumDevice(handle_, &names[0][0]);
    if (count <= 0) {
        if (const int code = TakeError(); code != 0) {
            const char* simulated = std::getenv("ORVICA_SIM");
            const bool simulating = simulated != nullptr && *simulated != '\0';
            // The hint is left out while simulating, since it would only repeat the variable's
            // setting.
            throw ToolError(kExitFailure, "listing the cameras failed: " + DescribeErrorCode(code) +
                                              (simulating ? std::string() : "\n" + NoCameraHint()));
        }
        return {};
    }
    std::vector<std::string> list;
    for (int i = 0; i < count && i < ORVICA_ENUM_MAX_DEVICES; ++i) {
        // Forces each row to end within its width.
        names[i][ORVICA_DEVICE_NAME_LENGTH - 1] = '\0';
        list.emplace_back(names[i]);
    }
    return list;
}

void CameraSession::SelectCamera(std::optional<int> deviceNumber) {
    const std::vector<std::string> cameras = ListCameras();
    if (cameras.empty())
        FailNoCamera("no camera attached");
    const int number = deviceNumber.value_or(0);
    if (number < 0 || number >= static_cast<int>(cameras.size()))
        throw ToolError(kExitNoCamera, "no camera number " + std::to_string(number) + ": " +
                                           std::to_string(cameras.size()) + " attached (numbers 0 to " +
                                           std::to_string(cameras.size() - 1) + ")");
    // Initialisation has already opened the only camera; opening it again
    // would only repeat the sensor start-up.
    const bool alreadySelected = cameras.size() == 1 && number == 0 && initialiseError_ == 0;
    if (!alreadySelected) {
        ForgetErrors();
        Check(Orvica_SetDeviceNumber(handle_, number), "opening camera " + std::to_string(number));
    }
    // Reached only after success, since Check throws; selected_ otherwise stays -1.
    selected_ = number;
}

}  // namespace orvica::tool
