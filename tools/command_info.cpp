/*
 * Prints a report on the selected camera: its name, the SDK and FPGA firmware versions, the limits
 * in the camera information record and the current settings. A failed read of the information
 * record ends the command. Other fields the camera cannot report are left out or shown as
 * unavailable or unnamed.
 */
#include <cstdio>

#include "OrvicaSdk.h"
#include "camera_session.h"
#include "capture_settings.h"
#include "commands.h"
#include "tool_error.h"

namespace orvica::tool {
namespace {

// Pads the label to 20 columns so that the values line up.
void Row(const char* label, const std::string& value) { std::printf("  %-20s %s\n", label, value.c_str()); }

// Output longer than 159 characters is cut short by snprintf.
std::string Format(const char* format, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The FPGA keeps its firmware version as two byte registers, high in 17.
std::string FpgaFirmware(CameraSession& session) {
    const int handle = session.Handle();
    // If either read fails, the whole version shows as unavailable. Only the low byte of each
    // register counts: high 0x12 and low 0x34 print as 0x1234.
    const auto low = session.TryRead([&](int* ok) { return Orvica_Fpga_ReadRegister(handle, 16, ok); });
    const auto high = session.TryRead([&](int* ok) { return Orvica_Fpga_ReadRegister(handle, 17, ok); });
    if (!low || !high)
        return "unavailable";
    return Format("0x%04X", ((*high & 0xFF) << 8) | (*low & 0xFF));
}

std::string OnOff(int flag) { return flag != 0 ? "on" : "off"; }

}  // namespace

std::span<const OptionDef> InfoOptions() { return {}; }

int RunInfo(const CommandContext& context) {
    const Command& command = *FindCommand("info");
    const std::optional<ParsedOptions> options = ParseCommandLine(command, context);
    if (!options)
        return kExitOk;
    RequireNoPositionals(*options, command.name);

    CameraSession session;
    session.SelectCamera(DeviceNumber(*options, context));
    const int handle = session.Handle();

    char name[ORVICA_DEVICE_NAME_LENGTH] = {};
    session.ForgetErrors();
    // A missing name is not an error; the failure is cleared and the empty buffer prints as
    // (unnamed).
    if (Orvica_GetDeviceName(handle, session.SelectedCamera(), name, sizeof name) == 0)
        session.ForgetErrors();

    OrvicaCameraInfo info{};
    info.size = sizeof info;
    session.ForgetErrors();
    session.Check(Orvica_GetCameraInfo(handle, &info), "reading the camera information");

    std::printf("Camera %d: %s\n", session.SelectedCamera(), name[0] != '\0' ? name : "(unnamed)");
    // The product id is the SDK header's constant, not a value read from the camera.
    Row("Product id", Format("0x%04X", ORVICA_MODEL_PRODUCT_ID));
    const unsigned version = static_cast<unsigned>(Orvica_GetDllVersion());
    Row("SDK version", Format("0x%08X", version));
    session.ForgetErrors();
    Row("FPGA firmware", FpgaFirmware(session));

    std::printf("Limits\n");
    Row("Largest image", Format("%d x %d", info.maxWidth, info.maxHeight));
    Row("Global gain", Format("%d to %d", info.globalGainMin, info.globalGainMax));
    Row("Colour gain", Format("%d to %d", info.colorGainMin, info.colorGainMax));
    // The record holds these limits in 0.1 ms units, so 10 to 20000 prints as 1.0 to 2000.0 ms.
    Row("Exposure", Format("%.1f to %.1f ms", info.exposureMin / 10.0, info.exposureMax / 10.0));
    // Cameras without an exposure in seconds leave that range empty.
    if (info.exposureSecondsMax > 0.0)
        Row("Exposure (seconds)", Format("%.6g to %.6g s", info.exposureSecondsMin, info.exposureSecondsMax));

    std::printf("Settings\n");
    int hTotal = 0, hStart = 0, width = 0, vTotal = 0, vStart = 0, height = 0;
    session.ForgetErrors();
    // The window row appears only when the query succeeds.
    if (Orvica_GetCaptureWindowEx(handle, &hTotal, &hStart, &width, &vTotal, &vStart, &height) != 0)
        Row("Capture window", Format("%d x %d at %d,%d", width, height, hStart, vStart));
    const int subSample = Orvica_GetSubSample(handle);
    // Mode 2 prints as "2 (1/4)"; a negative value prints with a factor of 1/1.
    Row("Sub-sampling", Format("%d (1/%d)", subSample, 1 << (subSample > 0 ? subSample : 0)));
    const OutputGeometry output = CurrentOutputGeometry(session);
    Row("Output image", Format("%d x %d, %d bits per pixel", output.width, output.height, output.bitsPerPixel));

    // The seconds reading is preferred. If it fails or is negative, the 0.1 ms reading is shown
    // instead, and if both fail no exposure row is printed.
    if (const auto seconds = session.TryRead([&](int* ok) { return Orvica_GetExposureTimeEx(handle, ok); });
        seconds && *seconds >= 0.0)
        Row("Exposure", Format("%.3f ms", *seconds * 1000.0));
    else if (const auto tenths = session.TryRead([&](int* ok) { return Orvica_GetExposureTime(handle, ok); }))
        Row("Exposure", Format("%.1f ms", *tenths / 10.0));
    if (const auto gain = session.TryRead([&](int* ok) { return Orvica_GetGlobalGain(handle, ok); }))
        Row("Global gain", Format("%d", *gain));
    session.ForgetErrors();
    Row("Mirror", "horizontal " + OnOff(Orvica_GetMirrorH(handle)) + ", vertical " + OnOff(Orvica_GetMirrorV(handle)));
    if (const auto celsius = session.TryRead([&](int* ok) { return Orvica_GetTemperatureEx(handle, ok); }))
        Row("Temperature", Format("%.1f C", *celsius));
    session.ForgetErrors();
    return kExitOk;
}

}  // namespace orvica::tool
