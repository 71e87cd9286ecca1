// The exported functions: each looks its handle up and forwards to the
// camera instance, which does the work and records the failures. An
// unregistered handle gets the function's failure value and nothing else.

#include <cstddef>

#include "OrvicaSdk.h"
#include "api/sdk_chain.h"
#include "api/wide_path.h"
#include "instance/orvica.h"

using orvica::COrvica;
using orvica::CSdkChain;

// These assertions pin the public records to the offsets the header documents, so any change in
// padding fails the build. A size of 32 with the buffer pointer at offset 24 holds only with
// 8-byte pointers: with 4-byte pointers the size would be 28 and the build stops here.
static_assert(sizeof(FrameInfo) == 32);
static_assert(offsetof(FrameInfo, width) == 4);
static_assert(offsetof(FrameInfo, height) == 8);
static_assert(offsetof(FrameInfo, bitsPerPixel) == 12);
static_assert(offsetof(FrameInfo, frameRate) == 16);
static_assert(offsetof(FrameInfo, buffer) == 24);
// The unwritten reserved field at offset 36 brings the two doubles to offset 40, which gives the
// 56 bytes that a caller sets in size to get the exposure range in seconds.
static_assert(sizeof(OrvicaCameraInfo) == 56);
static_assert(offsetof(OrvicaCameraInfo, exposureMax) == 32);
static_assert(offsetof(OrvicaCameraInfo, exposureSecondsMin) == 40);
static_assert(offsetof(OrvicaCameraInfo, exposureSecondsMax) == 48);
// The instance posts its internal message numbers, so they must equal the public ones an
// application compares against.
static_assert(ORVICA_MSG_ERROR == orvica::kMessageError && ORVICA_MSG_FRAME == orvica::kMessageFrame);
// Both sides are compared as plain ints, so the public C enum and the internal ErrorCode can be
// checked against each other without converting one enum into the other.
constexpr bool SameCode(int publicCode, orvica::ErrorCode code) { return publicCode == static_cast<int>(code); }
// Five codes are tied to internal constants here: no device, parameter, not supported, conversion
// and mask file.
static_assert(SameCode(ORVICA_ERROR_NO_DEVICE, orvica::kErrorNoDevice) &&
              SameCode(ORVICA_ERROR_PARAMETER, orvica::kErrorParameter) &&
              SameCode(ORVICA_ERROR_NOT_SUPPORTED, orvica::kErrorNotSupported) &&
              SameCode(ORVICA_ERROR_CONVERSION, orvica::kErrorConversion) &&
              SameCode(ORVICA_ERROR_MASK_FILE, orvica::kErrorMaskFile));
// The device-change message and its wParam values come from the platform layer, so they must equal
// the public constants the header publishes.
static_assert(ORVICA_MSG_DEVICE_CHANGE == orvica::platform::kMessageDeviceChange);
static_assert(ORVICA_DEVICE_ARRIVAL == orvica::platform::kDeviceArrival &&
              ORVICA_DEVICE_REMOVAL == orvica::platform::kDeviceRemoval);

namespace {

// Result is deduced from the failure value, and the call's return is converted to it. The failure
// value must therefore have the type the exported function returns: 0.0 for the double getters,
// since a plain 0 would make Result int and cut the fraction off the camera's value.
template <typename Result, typename Call>
Result Forward(int handle, Result failure, Call&& call) {
    // The reference from Acquire stays in scope for the whole call, so the call runs on the
    // instance that this lookup found.
    CSdkChain::InstanceRef instance = CSdkChain::Instance().Acquire(handle);
    if (!instance)
        return failure;
    // The lambdas capture the exported function's arguments by reference. That is sound only
    // because they run here, before Forward returns.
    return call(*instance);
}

// The wide forms of the path operations: convert, then run the narrow form.
// A null path stays null so the narrow form reports it as its own.
template <typename Call>
int WithNarrowPath(COrvica& camera, const char16_t* wide, Call&& call) {
    if (wide == nullptr)
        return call(static_cast<const char*>(nullptr));
    // If the conversion fails, the error is pushed on this camera's stack and the narrow form is
    // never entered. So the failure is recorded only once, as ORVICA_ERROR_CONVERSION.
    orvica::NarrowPath narrow;
    if (!orvica::WidePathToNarrow(wide, narrow)) {
        camera.PushError(orvica::kErrorConversion);
        return 0;
    }
    // The narrow text lives in a local buffer of this function. The called operation may use the
    // pointer only until it returns.
    return call(static_cast<const char*>(narrow.data()));
}

// The opaque public handle and the platform window handle are the same pointer, so NULL stays NULL
// and means no window.
orvica::platform::WindowHandle Window(ORVICA_HWND window) { return static_cast<void*>(window); }

// This is shared by every named filter getter, the channel getters and Orvica_GetTemperature, so
// all of them get 0 for an unregistered handle.
int GetFilter(int handle, int id, int* success) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetFilterValue(id, success); });
}

// This is the single path for every named filter setter and channel setter into the instance's
// SetFilterValue.
int SetFilter(int handle, int id, int value) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetFilterValue(id, value); });
}

// Channels 1 to 4 map onto consecutive filter identifiers after `base`.
bool ValidChannel(int channel) { return channel >= 1 && channel <= 4; }
// A gain channel c maps to identifier 28 + c, and an offset channel to 32 + c. For example,
// channel 2 gain becomes 30 and channel 4 offset becomes 36. The range 29 to 36 is not named by
// the public filter enum.
constexpr int kChannelGainBase = 28;
constexpr int kChannelOffsetBase = 32;

}  // namespace

extern "C" {

// ---- Lifecycle and information ---------------------------------------------

int Orvica_Initialize(ORVICA_HWND notifyWindow) {
    // A handle of 0 means no instance was registered, so there is nothing to set up or release.
    const int handle = CSdkChain::Instance().Create();
    if (handle == 0)
        return 0;
    // The handle stands even when the camera cannot be set up; the
    // application releases it as any other.
    Forward(handle, 0, [&](COrvica& c) { return c.Initialize(Window(notifyWindow)); });
    // The result of the instance's Initialize is dropped. Its failures are left on the new
    // handle's error stack for Orvica_GetLastError.
    return handle;
}

// This goes straight to the chain rather than through Forward, so the chain alone decides the
// result for an unknown handle.
int Orvica_Release(int handle) { return CSdkChain::Instance().Release(handle); }

// No handle is needed; the value is the header's ORVICA_DLL_VERSION constant.
int Orvica_GetDllVersion(void) { return ORVICA_DLL_VERSION; }

// Each call pops the newest code, so a second call returns the next older one.
int Orvica_GetLastError(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.PopError(); });
}

int Orvica_GetStatus(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.GetStatus(); });
}

// ---- Device selection and identification -----------------------------------

int Orvica_EnumDevice(int handle, char* names) {
    // The instance writes the flat array of names through this pointer. The caller must provide
    // ORVICA_ENUM_MAX_DEVICES rows of ORVICA_DEVICE_NAME_LENGTH bytes.
    return Forward(handle, 0, [&](COrvica& c) { return c.EnumDevice(names); });
}

int Orvica_EnumDeviceW(int handle, char16_t* names) {
    return Forward(handle, 0, [&](COrvica& c) { return c.EnumDeviceW(names); });
}

int Orvica_GetDeviceName(int handle, int index, char* name, int sizeBytes) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetDeviceName(index, name, sizeBytes); });
}

int Orvica_GetDeviceNameW(int handle, int index, char16_t* name, int sizeChars) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetDeviceNameW(index, name, sizeChars); });
}

int Orvica_SetDeviceNumber(int handle, int deviceNumber) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetDeviceNumber(deviceNumber); });
}

int Orvica_GetCameraInfo(int handle, OrvicaCameraInfo* info) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetCameraInfo(info); });
}

// ---- Acquisition and display -----------------------------------------------

int Orvica_Preview(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.Preview(); });
}

// The callback window goes through the same pointer conversion as the notification window. The
// instance receives the buffer and its size unchanged.
int Orvica_CallBackPreview(int handle, ORVICA_HWND callbackWindow, void* buffer, int bufferSize, int flag) {
    return Forward(handle, 0,
                   [&](COrvica& c) { return c.CallBackPreview(Window(callbackWindow), buffer, bufferSize, flag); });
}

int Orvica_Capture(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.Capture(); });
}

int Orvica_SnapShot(int handle, void* buffer, int bufferSize, int flag) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SnapShot(buffer, bufferSize, flag); });
}

int Orvica_GetImage(int handle, void* buffer, int bufferSize, int flag) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetImage(buffer, bufferSize, flag); });
}

int Orvica_StartPreview(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.StartPreview(); });
}

int Orvica_StopPreview(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.StopPreview(); });
}

int Orvica_Close(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.Close(); });
}

int Orvica_SetPreviewWindow(int handle, ORVICA_HWND parent, int x, int y, int width, int height) {
    return Forward(handle, 0,
                   [&](COrvica& c) { return c.SetPreviewWindow(Window(parent), x, y, width, height); });
}

int Orvica_Record(int handle, const char* path, int durationMs, int showWindow) {
    return Forward(handle, 0, [&](COrvica& c) { return c.Record(path, durationMs, showWindow); });
}

// Conversion happens inside Forward so that a conversion failure lands on this handle's camera,
// which WithNarrowPath needs in order to push the error.
int Orvica_RecordW(int handle, const char16_t* path, int durationMs, int showWindow) {
    return Forward(handle, 0, [&](COrvica& c) {
        return WithNarrowPath(c, path, [&](const char* narrow) { return c.Record(narrow, durationMs, showWindow); });
    });
}

// ---- Capture geometry and image format -------------------------------------

int Orvica_SetCaptureWindowEx(int handle, int hTotal, int hStart, int hEffective, int vTotal, int vStart,
                              int vEffective) {
    return Forward(handle, 0, [&](COrvica& c) {
        return c.SetCaptureWindowEx(hTotal, hStart, hEffective, vTotal, vStart, vEffective);
    });
}

int Orvica_GetCaptureWindowEx(int handle, int* hTotal, int* hStart, int* hEffective, int* vTotal, int* vStart,
                              int* vEffective) {
    return Forward(handle, 0, [&](COrvica& c) {
        return c.GetCaptureWindowEx(hTotal, hStart, hEffective, vTotal, vStart, vEffective);
    });
}

int Orvica_SetCaptureWindow(int handle, int width, int height) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetCaptureWindow(width, height); });
}

int Orvica_Width(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.Width(); });
}

int Orvica_Height(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.Height(); });
}

int Orvica_SetSubSample(int handle, int mode) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetSubSample(mode); });
}

int Orvica_GetSubSample(int handle) {
    // The failure value is -1 rather than 0, as for the colour-mode and wait-time getters, so an
    // unregistered handle is not mistaken for a mode of 0.
    return Forward(handle, -1, [](COrvica& c) { return c.GetSubSample(); });
}

int Orvica_SetColorMode(int handle, int bitsPerPixel) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetColorMode(bitsPerPixel); });
}

int Orvica_GetColorMode(int handle) {
    return Forward(handle, -1, [](COrvica& c) { return c.GetColorMode(); });
}

int Orvica_SetMirrorH(int handle, int flag) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetMirrorH(flag); });
}

int Orvica_SetMirrorV(int handle, int flag) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetMirrorV(flag); });
}

int Orvica_GetMirrorH(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.GetMirrorH(); });
}

int Orvica_GetMirrorV(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.GetMirrorV(); });
}

int Orvica_SetWaitTime(int handle, int milliseconds) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetWaitTime(milliseconds); });
}

int Orvica_GetWaitTime(int handle) {
    return Forward(handle, -1, [](COrvica& c) { return c.GetWaitTime(); });
}

// ---- Exposure and temperature ----------------------------------------------

int Orvica_SetExposureTimeEx(int handle, double seconds) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetExposureTimeEx(seconds); });
}

double Orvica_GetExposureTimeEx(int handle, int* success) {
    return Forward(handle, 0.0, [&](COrvica& c) { return c.GetExposureTimeEx(success); });
}

int Orvica_SetRealExposureTime(int handle, int value) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetRealExposureTime(value); });
}

int Orvica_GetRealExposureTime(int handle, int* success) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetRealExposureTime(success); });
}

double Orvica_GetTemperatureEx(int handle, int* success) {
    return Forward(handle, 0.0, [&](COrvica& c) { return c.GetTemperatureEx(success); });
}

// ---- Register and memory access --------------------------------------------
// The short forms take an 8-bit register number and a 16-bit value.

int Orvica_ReadRegister(int handle, int address, int* success) {
    // Only the register number is masked; the value read is returned whole. For example, address
    // 0x1234 reads register 0x34.
    return Forward(handle, 0, [&](COrvica& c) { return c.ReadRegister(static_cast<uint32_t>(address) & 0xFFu, success); });
}

int Orvica_ReadRegisterEx(int handle, int address, int* success) {
    // The Ex form passes the full 32-bit address through unmasked, sharing the instance's
    // ReadRegister with the short form.
    return Forward(handle, 0, [&](COrvica& c) { return c.ReadRegister(static_cast<uint32_t>(address), success); });
}

int Orvica_WriteRegister(int handle, int address, int value) {
    return Forward(handle, 0, [&](COrvica& c) {
        // Both are masked before the write, so address 0x1FF with value 0x12345 writes 0x2345 to
        // register 0xFF.
        return c.WriteRegister(static_cast<uint32_t>(address) & 0xFFu, static_cast<uint32_t>(value) & 0xFFFFu);
    });
}

int Orvica_WriteRegisterEx(int handle, int address, int value) {
    return Forward(handle, 0, [&](COrvica& c) {
        return c.WriteRegister(static_cast<uint32_t>(address), static_cast<uint32_t>(value));
    });
}

int Orvica_Fpga_ReadRegister(int handle, int address, int* success) {
    return Forward(handle, 0, [&](COrvica& c) {
        // Unlike ReadRegister, the FPGA read also cuts its result to 16 bits: a raw 0x12345 comes
        // back as 0x2345.
        return c.FpgaReadRegister(static_cast<uint32_t>(address) & 0xFFu, success) & 0xFFFF;
    });
}

int Orvica_Fpga_WriteRegister(int handle, int address, int value) {
    return Forward(handle, 0, [&](COrvica& c) {
        return c.FpgaWriteRegister(static_cast<uint32_t>(address) & 0xFFu, static_cast<uint32_t>(value) & 0xFFFFu);
    });
}

// The two reserved arguments are ignored; only the value pointer reaches the instance.
int Orvica_GetIOPort(int handle, unsigned char* value, int /*reserved1*/, int /*reserved2*/) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetIOPort(value); });
}

int Orvica_SetIOPort(int handle, int value) {
    // Only the low byte is kept, so 0x1A5 sets the port to 0xA5.
    return Forward(handle, 0, [&](COrvica& c) { return c.SetIOPort(static_cast<uint8_t>(value & 0xFF)); });
}

int Orvica_ReadSromID(int handle, int address, int* success) {
    // Serial ROM addresses are reinterpreted as unsigned but not masked.
    return Forward(handle, 0, [&](COrvica& c) { return c.ReadSromID(static_cast<uint32_t>(address), success); });
}

int Orvica_WriteSromID(int handle, int address, int value) {
    return Forward(handle, 0, [&](COrvica& c) {
        return c.WriteSromID(static_cast<uint32_t>(address), static_cast<uint32_t>(value));
    });
}

// ---- Filter values ----------------------------------------------------------

int Orvica_GetFilterValue(int handle, int id, int* success) { return GetFilter(handle, id, success); }
int Orvica_SetFilterValue(int handle, int id, int value) { return SetFilter(handle, id, value); }

// Each use defines one getter and setter pair over a fixed identifier. For example, Brightness
// gives Orvica_GetBrightness and Orvica_SetBrightness on identifier 1. Temperature is read-only
// and so is written out by hand after the macro is undefined.
#define ORVICA_FILTER_WRAPPERS(Name, id)                                                  \
    int Orvica_Get##Name(int handle, int* success) { return GetFilter(handle, id, success); } \
    int Orvica_Set##Name(int handle, int value) { return SetFilter(handle, id, value); }

ORVICA_FILTER_WRAPPERS(Brightness, ORVICA_FILTER_BRIGHTNESS)
ORVICA_FILTER_WRAPPERS(Contrast, ORVICA_FILTER_CONTRAST)
ORVICA_FILTER_WRAPPERS(Hue, ORVICA_FILTER_HUE)
ORVICA_FILTER_WRAPPERS(Saturation, ORVICA_FILTER_SATURATION)
ORVICA_FILTER_WRAPPERS(Sharpness, ORVICA_FILTER_SHARPNESS)
ORVICA_FILTER_WRAPPERS(BayerGainRGB, ORVICA_FILTER_BAYER_GAIN_RGB)
ORVICA_FILTER_WRAPPERS(BayerGainRed, ORVICA_FILTER_BAYER_GAIN_RED)
ORVICA_FILTER_WRAPPERS(BayerGainGreen, ORVICA_FILTER_BAYER_GAIN_GREEN)
ORVICA_FILTER_WRAPPERS(BayerGainBlue, ORVICA_FILTER_BAYER_GAIN_BLUE)
ORVICA_FILTER_WRAPPERS(BayerGainAuto, ORVICA_FILTER_BAYER_GAIN_AUTO)
ORVICA_FILTER_WRAPPERS(Gamma, ORVICA_FILTER_GAMMA)
ORVICA_FILTER_WRAPPERS(BayerMode, ORVICA_FILTER_BAYER_MODE)
ORVICA_FILTER_WRAPPERS(GlobalGain, ORVICA_FILTER_GLOBAL_GAIN)
ORVICA_FILTER_WRAPPERS(ColorGainRed, ORVICA_FILTER_COLOR_GAIN_RED)
ORVICA_FILTER_WRAPPERS(ColorGainGreen1, ORVICA_FILTER_COLOR_GAIN_GREEN1)
ORVICA_FILTER_WRAPPERS(ColorGainGreen2, ORVICA_FILTER_COLOR_GAIN_GREEN2)
ORVICA_FILTER_WRAPPERS(ColorGainBlue, ORVICA_FILTER_COLOR_GAIN_BLUE)
ORVICA_FILTER_WRAPPERS(ExposureTime, ORVICA_FILTER_EXPOSURE_TIME)
ORVICA_FILTER_WRAPPERS(GrayMode, ORVICA_FILTER_GRAY_MODE)
ORVICA_FILTER_WRAPPERS(GrayGainR, ORVICA_FILTER_GRAY_GAIN_R)
ORVICA_FILTER_WRAPPERS(GrayGainG1, ORVICA_FILTER_GRAY_GAIN_G1)
ORVICA_FILTER_WRAPPERS(GrayGainG2, ORVICA_FILTER_GRAY_GAIN_G2)
ORVICA_FILTER_WRAPPERS(GrayGainB, ORVICA_FILTER_GRAY_GAIN_B)
ORVICA_FILTER_WRAPPERS(GrayOffsetR, ORVICA_FILTER_GRAY_OFFSET_R)
ORVICA_FILTER_WRAPPERS(GrayOffsetG1, ORVICA_FILTER_GRAY_OFFSET_G1)
ORVICA_FILTER_WRAPPERS(GrayOffsetG2, ORVICA_FILTER_GRAY_OFFSET_G2)
ORVICA_FILTER_WRAPPERS(GrayOffsetB, ORVICA_FILTER_GRAY_OFFSET_B)
ORVICA_FILTER_WRAPPERS(Peltier, ORVICA_FILTER_PELTIER)
ORVICA_FILTER_WRAPPERS(DotFilter, ORVICA_FILTER_DOT_FILTER)
ORVICA_FILTER_WRAPPERS(MaskFilter, ORVICA_FILTER_MASK_FILTER)

#undef ORVICA_FILTER_WRAPPERS

int Orvica_GetTemperature(int handle, int* success) { return GetFilter(handle, ORVICA_FILTER_TEMPERATURE, success); }

// An out-of-range channel returns 0 before any handle lookup, so even a registered camera records
// no error for it.
int Orvica_GetChannelGain(int handle, int channel, int* success) {
    return ValidChannel(channel) ? GetFilter(handle, kChannelGainBase + channel, success) : 0;
}

int Orvica_SetChannelGain(int handle, int channel, int value) {
    return ValidChannel(channel) ? SetFilter(handle, kChannelGainBase + channel, value) : 0;
}

int Orvica_GetChannelOffset(int handle, int channel, int* success) {
    return ValidChannel(channel) ? GetFilter(handle, kChannelOffsetBase + channel, success) : 0;
}

int Orvica_SetChannelOffset(int handle, int channel, int value) {
    return ValidChannel(channel) ? SetFilter(handle, kChannelOffsetBase + channel, value) : 0;
}

// ---- Automatic exposure and gain --------------------------------------------

int Orvica_SetAutoIris(int handle, int mode) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetAutoIris(mode); });
}

int Orvica_GetAutoIris(int handle, int* success) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetAutoIris(success); });
}

// ---- Files ------------------------------------------------------------------

int Orvica_SaveImage(int handle, const char* path, int format) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SaveImage(path, format); });
}

int Orvica_SaveImageW(int handle, const char16_t* path, int format) {
    return Forward(handle, 0, [&](COrvica& c) {
        return WithNarrowPath(c, path, [&](const char* narrow) { return c.SaveImage(narrow, format); });
    });
}

int Orvica_LoadConfigFileA(int handle, const char* path) {
    return Forward(handle, 0, [&](COrvica& c) { return c.LoadConfigFile(path); });
}

int Orvica_LoadConfigFileW(int handle, const char16_t* path) {
    return Forward(handle, 0, [&](COrvica& c) {
        return WithNarrowPath(c, path, [&](const char* narrow) { return c.LoadConfigFile(narrow); });
    });
}

int Orvica_LoadMaskFile(int handle, const char* path) {
    return Forward(handle, 0, [&](COrvica& c) { return c.LoadMaskFile(path); });
}

int Orvica_LoadMaskFileW(int handle, const char16_t* path) {
    return Forward(handle, 0, [&](COrvica& c) {
        return WithNarrowPath(c, path, [&](const char* narrow) { return c.LoadMaskFile(narrow); });
    });
}

int Orvica_SaveMaskFile(int handle, const char* path) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SaveMaskFile(path); });
}

int Orvica_SaveMaskFileW(int handle, const char16_t* path) {
    return Forward(handle, 0, [&](COrvica& c) {
        return WithNarrowPath(c, path, [&](const char* narrow) { return c.SaveMaskFile(narrow); });
    });
}

int Orvica_UpdateMaskData(int handle, int kind) {
    return Forward(handle, 0, [&](COrvica& c) { return c.UpdateMaskData(kind); });
}

// ---- Property dialogs -------------------------------------------------------

int Orvica_SetCameraDlg(int handle, ORVICA_HWND parent) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetCameraDlg(Window(parent)); });
}

int Orvica_SetAnalogDlg(int handle, ORVICA_HWND parent) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetAnalogDlg(Window(parent)); });
}

int Orvica_SetImageDlg(int handle, ORVICA_HWND parent) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetImageDlg(Window(parent)); });
}

// ---- Other functions --------------------------------------------------------

int Orvica_SetSamplingRate(int handle, int rate) {
    return Forward(handle, 0, [&](COrvica& c) { return c.SetSamplingRate(rate); });
}

int Orvica_GetSamplingRate(int handle, int* rate) {
    return Forward(handle, 0, [&](COrvica& c) { return c.GetSamplingRate(rate); });
}

int Orvica_GetVideoFormat(int handle, int* format) {
    // The video-format query runs the same instance call as Orvica_GetSamplingRate and writes
    // through its pointer the same way.
    return Forward(handle, 0, [&](COrvica& c) { return c.GetSamplingRate(format); });
}

// The text argument is ignored; the shared not-supported path records the error and supplies the
// result.
int Orvica_SendText(int handle, const char* /*text*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.TextNotSupported(); });
}

int Orvica_ReceiveText(int handle, char* /*text*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.TextNotSupported(); });
}

// An unregistered handle gets 0 from Forward, while a registered one gets the not-supported path's
// own result.
int Orvica_SetConfigFilter(int handle, int /*id*/, int /*value*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.ConfigFilterNotSupported(); });
}

int Orvica_GetConfigFilter(int handle, int /*id*/, int* /*success*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.ConfigFilterNotSupported(); });
}

// Trigger and all the functions below share the not-supported path. Their output pointers are
// never written, so a caller's variable keeps whatever it held before the call.
int Orvica_Trigger(int handle) {
    return Forward(handle, 0, [](COrvica& c) { return c.PostNotSupported(); });
}

int Orvica_Fps(int handle, int* /*framesPerSecond*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.PostNotSupported(); });
}

int Orvica_GetHalfClock(int handle, int* /*success*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.PostNotSupported(); });
}

int Orvica_SetHalfClock(int handle, int /*value*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.PostNotSupported(); });
}

int Orvica_GetInternalCorrection(int handle, int* /*success*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.PostNotSupported(); });
}

int Orvica_SetInternalCorrection(int handle, int /*value*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.PostNotSupported(); });
}

int Orvica_SetCrossbar(int handle, int /*input*/, int /*output*/) {
    return Forward(handle, 0, [](COrvica& c) { return c.PostNotSupported(); });
}

}  // extern "C"
