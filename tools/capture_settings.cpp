/*
 * Turns the shared capture options into a CaptureSettings and sends them to a camera session.
 * FromOptions range-checks each option that was given and stores it in its optional field, leaving
 * absent ones empty. Apply sends only the fields that hold a value, checking window, exposure and
 * gain against the camera's reported limits first. CurrentOutputGeometry reads back the size and
 * depth the camera will deliver, scaled down by the active sub-sampling.
 */
#include "capture_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "OrvicaSdk.h"
#include "camera_session.h"
#include "number_parse.h"
#include "tool_error.h"

namespace orvica::tool {
namespace {

constexpr OptionDef kCaptureOptions[] = {
    {"bits", 'b', "N", "bits per pixel of the output image: 8 or 16 (gray),\n24, 32, 48 or 64 (colour)"},
    {"window", 'w', "X,Y,W,H", "capture window: left, top, width, height in pixels"},
    {"subsample", 's', "MODE", "sub-sampling: 0 full size, 1 half, 2 quarter"},
    {"exposure", 'e', "MS", "exposure time in milliseconds"},
    {"gain", 'g', "N", "global gain, in the camera's units (see orvica info)"},
    {"mirror", 'm', "WHICH", "mirror the image: h, v, hv or none"},
};

// These are the only depths accepted: 12 passes the 0 to 64 range check but is rejected here.
constexpr int kValidBits[] = {8, 16, 24, 32, 48, 64};

// Splits at every comma, so "10,20,640,480" gives four parts. "10,20,640" gives three parts and
// "1,2,3,4," gives five, so both are refused. An empty string gives one empty part.
CaptureSettings::Window ParseWindow(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() != 4)
        throw UsageError("--window takes four numbers X,Y,W,H, not '" + text + "'");
    // 1 << 20 is 1048576, so x + width in Apply stays far below the int limit. Left and top may be
    // 0, but width and height must be at least 1.
    constexpr int64_t kLimit = 1 << 20;
    return {static_cast<int>(ParseInteger(parts[0], 0, kLimit, "window left")),
            static_cast<int>(ParseInteger(parts[1], 0, kLimit, "window top")),
            static_cast<int>(ParseInteger(parts[2], 1, kLimit, "window width")),
            static_cast<int>(ParseInteger(parts[3], 1, kLimit, "window height"))};
}

// Zero-initialises the record and sets its size field before the SDK fills it; a failed read ends
// the command through Check.
OrvicaCameraInfo ReadCameraInfo(CameraSession& session) {
    OrvicaCameraInfo info{};
    info.size = sizeof info;
    session.ForgetErrors();
    session.Check(Orvica_GetCameraInfo(session.Handle(), &info), "reading the camera information");
    return info;
}

}  // namespace

std::span<const OptionDef> CaptureSettings::Options() { return kCaptureOptions; }

// An absent option leaves its optional empty, so Apply leaves that camera setting as it is.
CaptureSettings CaptureSettings::FromOptions(const ParsedOptions& options) {
    CaptureSettings settings;
    if (auto text = options.Value("bits")) {
        const int bits = static_cast<int>(ParseInteger(*text, 0, 64, "--bits"));
        bool valid = false;
        for (int candidate : kValidBits)
            valid = valid || candidate == bits;
        if (!valid)
            throw UsageError("--bits must be 8, 16, 24, 32, 48 or 64, not " + *text);
        settings.bitsPerPixel_ = bits;
    }
    if (auto text = options.Value("subsample"))
        settings.subSample_ = static_cast<int>(ParseInteger(*text, 0, 2, "--subsample"));
    if (auto text = options.Value("window"))
        settings.window_ = ParseWindow(*text);
    // The parser allows 0 to 3,600,000 ms, one hour; the camera's own range is checked later, in
    // Apply.
    if (auto text = options.Value("exposure"))
        settings.exposureMs_ = ParseDecimal(*text, 0.0, 3600.0 * 1000.0, "--exposure");
    if (auto text = options.Value("gain"))
        settings.gain_ = static_cast<int>(ParseInteger(*text, 0, INT32_MAX, "--gain"));
    // "none" and "off" store 0 rather than leaving the fields empty, so Apply actively turns both
    // mirrors off. Likewise "h" stores V as 0 and turns the vertical mirror off.
    if (auto text = options.Value("mirror")) {
        if (*text == "none" || *text == "off") {
            settings.mirrorH_ = 0;
            settings.mirrorV_ = 0;
        } else if (*text == "h" || *text == "v" || *text == "hv" || *text == "vh") {
            settings.mirrorH_ = text->find('h') != std::string::npos ? 1 : 0;
            settings.mirrorV_ = text->find('v') != std::string::npos ? 1 : 0;
        } else {
            throw UsageError("--mirror must be h, v, hv or none, not '" + *text + "'");
        }
    }
    return settings;
}

void CaptureSettings::Apply(CameraSession& session) const {
    const int handle = session.Handle();
    // The limits are read only when a setting checked against them is present; otherwise info
    // stays zeroed and unused.
    const bool needsInfo = window_ || exposureMs_ || gain_;
    const OrvicaCameraInfo info = needsInfo ? ReadCameraInfo(session) : OrvicaCameraInfo{};

    if (bitsPerPixel_) {
        session.ForgetErrors();
        session.Check(Orvica_SetColorMode(handle, *bitsPerPixel_),
                      "setting " + std::to_string(*bitsPerPixel_) + " bits per pixel");
    }
    if (subSample_) {
        session.ForgetErrors();
        session.Check(Orvica_SetSubSample(handle, *subSample_), "setting sub-sampling " + std::to_string(*subSample_));
    }
    if (window_) {
        const Window& w = *window_;
        // For example, on a 1280-wide sensor, x 100 with width 1200 reaches 1300 and is refused
        // before anything is sent.
        if (w.x + w.width > info.maxWidth || w.y + w.height > info.maxHeight)
            throw ToolError(kExitFailure, "the capture window " + std::to_string(w.width) + "x" +
                                              std::to_string(w.height) + " at " + std::to_string(w.x) + "," +
                                              std::to_string(w.y) + " does not fit the sensor's " +
                                              std::to_string(info.maxWidth) + "x" + std::to_string(info.maxHeight));
        session.ForgetErrors();
        session.Check(Orvica_SetCaptureWindowEx(handle, info.maxWidth, w.x, w.width, info.maxHeight, w.y, w.height),
                      "setting the capture window");
    }
    if (mirrorH_) {
        session.ForgetErrors();
        session.Check(Orvica_SetMirrorH(handle, *mirrorH_), "setting the horizontal mirror");
    }
    if (mirrorV_) {
        session.ForgetErrors();
        session.Check(Orvica_SetMirrorV(handle, *mirrorV_), "setting the vertical mirror");
    }
    if (exposureMs_) {
        // The camera's range is in units of 0.1 ms.
        const double tenths = *exposureMs_ * 10.0;
        // A camera reporting equal limits, such as both zero, gets no range check.
        const bool rangeKnown = info.exposureMax > info.exposureMin;
        if (rangeKnown && (tenths < info.exposureMin || tenths > info.exposureMax)) {
            char message[160];
            std::snprintf(message, sizeof message, "exposure %g ms is outside the camera's range %g to %g ms",
                          *exposureMs_, info.exposureMin / 10.0, info.exposureMax / 10.0);
            throw ToolError(kExitFailure, message);
        }
        session.ForgetErrors();
        // Tries seconds first, so 12.5 ms is sent as 0.0125 s. Any failure code other than
        // not-supported ends the command. Not-supported falls back to whole tenths: 12.34 ms
        // becomes lround(123.4) = 123.
        if (Orvica_SetExposureTimeEx(handle, *exposureMs_ / 1000.0) == 0) {
            // Cameras without an exposure in seconds take it in 0.1 ms units.
            if (const int code = session.TakeError(); code != ORVICA_ERROR_NOT_SUPPORTED)
                session.FailWith("setting the exposure", code);
            session.Check(Orvica_SetExposureTime(handle, static_cast<int>(std::lround(tenths))),
                          "setting the exposure");
        }
    }
    if (gain_) {
        const bool rangeKnown = info.globalGainMax > info.globalGainMin;
        if (rangeKnown && (*gain_ < info.globalGainMin || *gain_ > info.globalGainMax))
            throw ToolError(kExitFailure, "gain " + std::to_string(*gain_) + " is outside the camera's range " +
                                              std::to_string(info.globalGainMin) + " to " +
                                              std::to_string(info.globalGainMax));
        session.ForgetErrors();
        session.Check(Orvica_SetGlobalGain(handle, *gain_), "setting the gain");
    }
}

OutputGeometry CurrentOutputGeometry(CameraSession& session) {
    const int handle = session.Handle();
    OutputGeometry geometry;
    // A negative sub-sampling value counts as 0, giving divisor 1. Mode 2 gives divisor 4, turning
    // a 1280 width into 320; the division truncates.
    const int divisor = 1 << std::max(0, Orvica_GetSubSample(handle));
    geometry.width = Orvica_Width(handle) / divisor;
    geometry.height = Orvica_Height(handle) / divisor;
    geometry.bitsPerPixel = Orvica_GetColorMode(handle);
    return geometry;
}

}  // namespace orvica::tool
