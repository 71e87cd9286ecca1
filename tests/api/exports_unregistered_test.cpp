// Every export with a handle that names no camera: it returns its failure
// value and nothing reaches the application's window.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "OrvicaSdk.h"

namespace {

// Holds one row per export: its name for failure messages, a wrapper that calls it with a given
// handle and widens the result to double, and the value expected back when the handle names no
// camera. Using double lets integer and floating results be compared with one EXPECT_EQ.
struct ExportCase {
    const char* name;
    std::function<double(int)> call;
    double failure;
};

// g_int is the sentinel that every pointer argument points at through g_flag. The test sets it to
// 77 before each call and checks it afterwards, so any write through the pointer shows up.
int g_int = 0;
int* g_flag = &g_int;
// These buffers are sized for the largest enumeration output, so a call that did write into them
// would stay in bounds.
char g_narrow[ORVICA_ENUM_MAX_DEVICES * ORVICA_DEVICE_NAME_LENGTH];
char16_t g_wide[ORVICA_ENUM_MAX_DEVICES * ORVICA_DEVICE_NAME_LENGTH];
unsigned char g_byte = 0;
// This is a small image buffer whose sizeof is passed as the length to the capture and snapshot
// exports.
unsigned char g_image[64];
const char16_t g_widePath[] = u"/tmp/x";

// CASE expects 0 on failure and CASE_FAIL supplies any other failure value. #fn turns the export
// into its name string, and expr is a parenthesized argument list pasted after the function name,
// so fn expr becomes a call with h as the handle.
#define CASE(fn, expr) {#fn, [](int h) -> double { return static_cast<double>(fn expr); }, 0.0}
#define CASE_FAIL(fn, expr, failure) {#fn, [](int h) -> double { return static_cast<double>(fn expr); }, failure}

std::vector<ExportCase> AllExportsTakingAHandle() {
    // The record is static because the captureless lambdas cannot capture a local; they name it
    // directly, and it outlives the returned vector.
    static OrvicaCameraInfo infoRecord{56, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0.0};
    // Only the three getters listed with CASE_FAIL expect -1 for an unknown handle. Every other
    // export is expected to return 0.
    return {
        CASE(Orvica_Release, (h)),
        CASE(Orvica_GetLastError, (h)),
        CASE(Orvica_GetStatus, (h)),
        CASE(Orvica_EnumDevice, (h, g_narrow)),
        CASE(Orvica_EnumDeviceW, (h, g_wide)),
        CASE(Orvica_GetDeviceName, (h, 0, g_narrow, 256)),
        CASE(Orvica_GetDeviceNameW, (h, 0, g_wide, 256)),
        CASE(Orvica_SetDeviceNumber, (h, 0)),
        CASE(Orvica_GetCameraInfo, (h, &infoRecord)),
        CASE(Orvica_Preview, (h)),
        CASE(Orvica_CallBackPreview, (h, nullptr, g_image, sizeof g_image, 0)),
        CASE(Orvica_Capture, (h)),
        CASE(Orvica_SnapShot, (h, g_image, sizeof g_image, 0)),
        CASE(Orvica_GetImage, (h, g_image, sizeof g_image, 0)),
        CASE(Orvica_StartPreview, (h)),
        CASE(Orvica_StopPreview, (h)),
        CASE(Orvica_Close, (h)),
        CASE(Orvica_SetPreviewWindow, (h, nullptr, 0, 0, 100, 100)),
        CASE(Orvica_Record, (h, "/tmp/x.avi", 10, 0)),
        CASE(Orvica_RecordW, (h, g_widePath, 10, 0)),
        CASE(Orvica_SetCaptureWindowEx, (h, 4608, 0, 4608, 3288, 0, 3288)),
        CASE(Orvica_GetCaptureWindowEx, (h, g_flag, g_flag, g_flag, g_flag, g_flag, g_flag)),
        CASE(Orvica_SetCaptureWindow, (h, 4608, 3288)),
        CASE(Orvica_Width, (h)),
        CASE(Orvica_Height, (h)),
        CASE(Orvica_SetSubSample, (h, 1)),
        CASE_FAIL(Orvica_GetSubSample, (h), -1.0),
        CASE(Orvica_SetColorMode, (h, 24)),
        CASE_FAIL(Orvica_GetColorMode, (h), -1.0),
        CASE(Orvica_SetMirrorH, (h, 1)),
        CASE(Orvica_SetMirrorV, (h, 1)),
        CASE(Orvica_GetMirrorH, (h)),
        CASE(Orvica_GetMirrorV, (h)),
        CASE(Orvica_SetWaitTime, (h, 20)),
        CASE_FAIL(Orvica_GetWaitTime, (h), -1.0),
        CASE(Orvica_SetExposureTimeEx, (h, 0.01)),
        CASE(Orvica_GetExposureTimeEx, (h, g_flag)),
        CASE(Orvica_SetRealExposureTime, (h, 100)),
        CASE(Orvica_GetRealExposureTime, (h, g_flag)),
        CASE(Orvica_GetTemperatureEx, (h, g_flag)),
        CASE(Orvica_ReadRegister, (h, 0, g_flag)),
        CASE(Orvica_ReadRegisterEx, (h, 0, g_flag)),
        CASE(Orvica_WriteRegister, (h, 0, 0)),
        CASE(Orvica_WriteRegisterEx, (h, 0, 0)),
        CASE(Orvica_Fpga_ReadRegister, (h, 0, g_flag)),
        CASE(Orvica_Fpga_WriteRegister, (h, 0, 0)),
        CASE(Orvica_GetIOPort, (h, &g_byte, 0, 0)),
        CASE(Orvica_SetIOPort, (h, 0)),
        CASE(Orvica_ReadSromID, (h, 0, g_flag)),
        CASE(Orvica_WriteSromID, (h, 0, 0)),
        CASE(Orvica_GetFilterValue, (h, 1, g_flag)),
        CASE(Orvica_SetFilterValue, (h, 1, 0)),
        CASE(Orvica_GetBrightness, (h, g_flag)),
        CASE(Orvica_SetBrightness, (h, 0)),
        CASE(Orvica_GetContrast, (h, g_flag)),
        CASE(Orvica_SetContrast, (h, 0)),
        CASE(Orvica_GetHue, (h, g_flag)),
        CASE(Orvica_SetHue, (h, 0)),
        CASE(Orvica_GetSaturation, (h, g_flag)),
        CASE(Orvica_SetSaturation, (h, 0)),
        CASE(Orvica_GetSharpness, (h, g_flag)),
        CASE(Orvica_SetSharpness, (h, 0)),
        CASE(Orvica_GetBayerGainRGB, (h, g_flag)),
        CASE(Orvica_SetBayerGainRGB, (h, 0)),
        CASE(Orvica_GetBayerGainRed, (h, g_flag)),
        CASE(Orvica_SetBayerGainRed, (h, 100)),
        CASE(Orvica_GetBayerGainGreen, (h, g_flag)),
        CASE(Orvica_SetBayerGainGreen, (h, 100)),
        CASE(Orvica_GetBayerGainBlue, (h, g_flag)),
        CASE(Orvica_SetBayerGainBlue, (h, 100)),
        CASE(Orvica_GetBayerGainAuto, (h, g_flag)),
        CASE(Orvica_SetBayerGainAuto, (h, 0)),
        CASE(Orvica_GetGamma, (h, g_flag)),
        CASE(Orvica_SetGamma, (h, 100)),
        CASE(Orvica_GetBayerMode, (h, g_flag)),
        CASE(Orvica_SetBayerMode, (h, 0)),
        CASE(Orvica_GetGlobalGain, (h, g_flag)),
        CASE(Orvica_SetGlobalGain, (h, 0)),
        CASE(Orvica_GetColorGainRed, (h, g_flag)),
        CASE(Orvica_SetColorGainRed, (h, 0)),
        CASE(Orvica_GetColorGainGreen1, (h, g_flag)),
        CASE(Orvica_SetColorGainGreen1, (h, 0)),
        CASE(Orvica_GetColorGainGreen2, (h, g_flag)),
        CASE(Orvica_SetColorGainGreen2, (h, 0)),
        CASE(Orvica_GetColorGainBlue, (h, g_flag)),
        CASE(Orvica_SetColorGainBlue, (h, 0)),
        CASE(Orvica_GetExposureTime, (h, g_flag)),
        CASE(Orvica_SetExposureTime, (h, 100)),
        CASE(Orvica_GetGrayMode, (h, g_flag)),
        CASE(Orvica_SetGrayMode, (h, 0)),
        CASE(Orvica_GetGrayGainR, (h, g_flag)),
        CASE(Orvica_SetGrayGainR, (h, 128)),
        CASE(Orvica_GetGrayGainG1, (h, g_flag)),
        CASE(Orvica_SetGrayGainG1, (h, 128)),
        CASE(Orvica_GetGrayGainG2, (h, g_flag)),
        CASE(Orvica_SetGrayGainG2, (h, 128)),
        CASE(Orvica_GetGrayGainB, (h, g_flag)),
        CASE(Orvica_SetGrayGainB, (h, 128)),
        CASE(Orvica_GetGrayOffsetR, (h, g_flag)),
        CASE(Orvica_SetGrayOffsetR, (h, 0)),
        CASE(Orvica_GetGrayOffsetG1, (h, g_flag)),
        CASE(Orvica_SetGrayOffsetG1, (h, 0)),
        CASE(Orvica_GetGrayOffsetG2, (h, g_flag)),
        CASE(Orvica_SetGrayOffsetG2, (h, 0)),
        CASE(Orvica_GetGrayOffsetB, (h, g_flag)),
        CASE(Orvica_SetGrayOffsetB, (h, 0)),
        CASE(Orvica_GetChannelGain, (h, 1, g_flag)),
        CASE(Orvica_SetChannelGain, (h, 1, 0)),
        CASE(Orvica_GetChannelOffset, (h, 1, g_flag)),
        CASE(Orvica_SetChannelOffset, (h, 1, 0)),
        CASE(Orvica_GetPeltier, (h, g_flag)),
        CASE(Orvica_SetPeltier, (h, 0)),
        CASE(Orvica_GetTemperature, (h, g_flag)),
        CASE(Orvica_GetDotFilter, (h, g_flag)),
        CASE(Orvica_SetDotFilter, (h, 0)),
        CASE(Orvica_GetMaskFilter, (h, g_flag)),
        CASE(Orvica_SetMaskFilter, (h, 0)),
        CASE(Orvica_SetAutoIris, (h, 1)),
        CASE(Orvica_GetAutoIris, (h, g_flag)),
        CASE(Orvica_SaveImage, (h, "/tmp/x.bmp", 0)),
        CASE(Orvica_SaveImageW, (h, g_widePath, 0)),
        CASE(Orvica_LoadConfigFileA, (h, "/tmp/x.cfg")),
        CASE(Orvica_LoadConfigFileW, (h, g_widePath)),
        CASE(Orvica_LoadMaskFile, (h, "/tmp/x.msk")),
        CASE(Orvica_LoadMaskFileW, (h, g_widePath)),
        CASE(Orvica_SaveMaskFile, (h, "/tmp/x.msk")),
        CASE(Orvica_SaveMaskFileW, (h, g_widePath)),
        CASE(Orvica_UpdateMaskData, (h, 0)),
        CASE(Orvica_SetCameraDlg, (h, nullptr)),
        CASE(Orvica_SetAnalogDlg, (h, nullptr)),
        CASE(Orvica_SetImageDlg, (h, nullptr)),
        CASE(Orvica_SetSamplingRate, (h, 1)),
        CASE(Orvica_GetSamplingRate, (h, g_flag)),
        CASE(Orvica_GetVideoFormat, (h, g_flag)),
        CASE(Orvica_SendText, (h, "x")),
        CASE(Orvica_ReceiveText, (h, g_narrow)),
        CASE(Orvica_SetConfigFilter, (h, 1, 1)),
        CASE(Orvica_GetConfigFilter, (h, 1, g_flag)),
        CASE(Orvica_Trigger, (h)),
        CASE(Orvica_Fps, (h, g_flag)),
        CASE(Orvica_GetHalfClock, (h, g_flag)),
        CASE(Orvica_SetHalfClock, (h, 1)),
        CASE(Orvica_GetInternalCorrection, (h, g_flag)),
        CASE(Orvica_SetInternalCorrection, (h, 1)),
        CASE(Orvica_SetCrossbar, (h, 0, 0)),
    };
}

#undef CASE
#undef CASE_FAIL

// The fixture provides a window and a handle that was valid once and has since been released.
// Tests can then cover both the never-issued handle 0 and a stale handle.
class UnregisteredHandle : public ::testing::Test {
protected:
    void SetUp() override {
        // The window exists before Orvica_Initialize so that the released camera is tied to it.
        m_window = OrvicaWnd_Create();
        ASSERT_NE(m_window, nullptr);
        // A released handle whose camera had a window: anything that still
        // reached the old instance would post here.
        m_released = Orvica_Initialize(m_window);
        ASSERT_NE(m_released, 0);
        ASSERT_EQ(Orvica_Release(m_released), 1);
        // Draining removes anything posted during initialize and release. The pending-message
        // check at the end then counts only what the exports under test post.
        DrainWindow();
    }
    void TearDown() override { OrvicaWnd_Destroy(m_window); }

    // With a zero timeout the loop keeps taking messages while WaitMessage returns 1 and stops at
    // the first other result.
    void DrainWindow() {
        OrvicaMessage message;
        while (OrvicaWnd_WaitMessage(m_window, &message, 0) == 1) {
        }
    }

    ORVICA_HWND m_window = nullptr;
    int m_released = 0;
};

TEST_F(UnregisteredHandle, EveryExportReturnsItsFailureValueAndPostsNothing) {
    // The table is rebuilt on each call, but its lambdas share the same globals.
    const auto cases = AllExportsTakingAHandle();
    // With Orvica_Initialize and Orvica_GetDllVersion these are all 147.
    std::set<std::string> names;
    for (const auto& c : cases)
        names.insert(c.name);
    // The set is as large as the list only if no name repeats.
    EXPECT_EQ(names.size(), cases.size()) << "an export is listed twice";
    // The 2 stands for Orvica_Initialize and Orvica_GetDllVersion, which take no handle, so the
    // list itself must hold 145 entries.
    EXPECT_EQ(cases.size() + 2, 147u);

    // Every case runs twice: once with 0, which was never issued, and once with the stale handle
    // from SetUp.
    for (const int handle : {0, m_released}) {
        for (const auto& c : cases) {
            // The sentinel is reset before each call, so a write by an earlier case cannot hide a
            // write by a later one.
            g_int = 77;
            // Exact comparison of doubles works here because 0 and -1 convert exactly.
            EXPECT_EQ(c.call(handle), c.failure) << c.name << " with handle " << handle;
            EXPECT_EQ(g_int, 77) << c.name << " wrote through its pointer for handle " << handle;
        }
    }
    // This is checked once, after every call; any post reaching the released camera's window would
    // leave a message pending.
    EXPECT_EQ(OrvicaWnd_PendingMessages(m_window), 0);
}

// This export needs no camera; the constant is compared exactly as given.
TEST(DllVersion, AnswersWithoutAHandle) { EXPECT_EQ(Orvica_GetDllVersion(), 0x01F60520); }

}  // namespace
