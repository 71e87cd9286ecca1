// Until the camera instance has its device object, every operation that needs
// the camera fails with error 1.

#include <gtest/gtest.h>

#include "camera_fixture.h"

namespace orvica {
namespace {

using test::CameraFixture;
using Codes = std::vector<int>;
using Posted = std::vector<intptr_t>;

struct DeviceCase {
    const char* name;
    double (*call)(int handle);
    bool recorded;  // false: only posted
};

int g_flag = 0;
char g_names[10 * 256];
char16_t g_wideNames[10 * 256];
unsigned char g_byte;
unsigned char g_image[64];

#define RECORDS(fn, ...) {#fn, [](int h) -> double { return fn(h __VA_OPT__(, ) __VA_ARGS__); }, true}
#define POSTS(fn, ...) {#fn, [](int h) -> double { return fn(h __VA_OPT__(, ) __VA_ARGS__); }, false}

const DeviceCase kNeedDevice[] = {
    RECORDS(Orvica_EnumDevice, g_names),
    RECORDS(Orvica_EnumDeviceW, g_wideNames),
    RECORDS(Orvica_GetDeviceName, 0, g_names, 256),
    RECORDS(Orvica_GetDeviceNameW, 0, g_wideNames, 256),
    RECORDS(Orvica_SetDeviceNumber, 0),
    RECORDS(Orvica_GetCameraInfo, nullptr),
    RECORDS(Orvica_Preview),
    RECORDS(Orvica_CallBackPreview, nullptr, g_image, 64, 0),
    RECORDS(Orvica_Capture),
    RECORDS(Orvica_SnapShot, g_image, 64, 0),
    RECORDS(Orvica_GetImage, g_image, 64, 0),
    RECORDS(Orvica_StartPreview),
    RECORDS(Orvica_StopPreview),
    RECORDS(Orvica_SetPreviewWindow, nullptr, 0, 0, 320, 240),
    RECORDS(Orvica_Record, "/tmp/orvica.avi", 100, 0),
    RECORDS(Orvica_SetCaptureWindowEx, 4608, 0, 4608, 3288, 0, 3288),
    RECORDS(Orvica_SetCaptureWindow, 4608, 3288),
    RECORDS(Orvica_SetMirrorH, 1),
    RECORDS(Orvica_SetMirrorV, 1),
    RECORDS(Orvica_GetMirrorH),
    POSTS(Orvica_GetMirrorV),
    RECORDS(Orvica_SetExposureTimeEx, 0.01),
    RECORDS(Orvica_SetRealExposureTime, 2550),
    RECORDS(Orvica_GetTemperatureEx, &g_flag),
    RECORDS(Orvica_ReadRegister, 1, &g_flag),
    RECORDS(Orvica_ReadRegisterEx, 0x3000, &g_flag),
    RECORDS(Orvica_WriteRegister, 1, 2),
    RECORDS(Orvica_WriteRegisterEx, 0x3000, 2),
    RECORDS(Orvica_Fpga_ReadRegister, 1, &g_flag),
    RECORDS(Orvica_Fpga_WriteRegister, 1, 2),
    POSTS(Orvica_GetIOPort, &g_byte, 0, 0),
    RECORDS(Orvica_SetIOPort, 1),
    RECORDS(Orvica_ReadSromID, 1, &g_flag),
    RECORDS(Orvica_WriteSromID, 1, 2),
    RECORDS(Orvica_GetGlobalGain, &g_flag),
    RECORDS(Orvica_SetGlobalGain, 10),
    RECORDS(Orvica_GetColorGainRed, &g_flag),
    RECORDS(Orvica_SetColorGainBlue, 10),
    RECORDS(Orvica_GetExposureTime, &g_flag),
    RECORDS(Orvica_SetExposureTime, 100),
    RECORDS(Orvica_GetPeltier, &g_flag),
    RECORDS(Orvica_SetPeltier, 1),
    RECORDS(Orvica_SetFilterValue, 104, 1),
    RECORDS(Orvica_GetFilterValue, 106, &g_flag),
    RECORDS(Orvica_SaveImage, "/tmp/orvica.bmp", 0),
    RECORDS(Orvica_SaveImageW, u"/tmp/orvica.bmp", 0),
    RECORDS(Orvica_LoadMaskFile, "/tmp/orvica.msk"),
    RECORDS(Orvica_SaveMaskFile, "/tmp/orvica.msk"),
    RECORDS(Orvica_UpdateMaskData, 0),
    RECORDS(Orvica_SetCameraDlg, nullptr),
    RECORDS(Orvica_SetAnalogDlg, nullptr),
    RECORDS(Orvica_SetImageDlg, nullptr),
};

#undef RECORDS
#undef POSTS

TEST_F(CameraFixture, OperationsNeedingTheCameraFailWithErrorOne) {
    for (const auto& c : kNeedDevice) {
        const double result = c.call(m_handle);
        EXPECT_TRUE(result == 0.0 || result == -1.0) << c.name << " returned " << result;
        EXPECT_EQ(PostedErrors(), Posted{ORVICA_ERROR_NO_DEVICE}) << c.name;
        EXPECT_EQ(RecordedErrors(), c.recorded ? Codes{ORVICA_ERROR_NO_DEVICE} : Codes{}) << c.name;
    }
}

TEST_F(CameraFixture, FlagsReadFalseWithoutTheCamera) {
    int flag = 1;
    EXPECT_EQ(Orvica_GetExposureTimeEx(m_handle, &flag), -1.0);
    EXPECT_EQ(flag, 0);
    flag = 1;
    Orvica_ReadRegister(m_handle, 0, &flag);
    EXPECT_EQ(flag, 0);
    flag = 1;
    Orvica_Fpga_ReadRegister(m_handle, 0, &flag);
    EXPECT_EQ(flag, 0);
    flag = 1;
    Orvica_GetGlobalGain(m_handle, &flag);
    EXPECT_EQ(flag, 0);
}

TEST_F(CameraFixture, CloseAlwaysSucceeds) {
    EXPECT_EQ(Orvica_Close(m_handle), 1);
    EXPECT_EQ(Orvica_Close(m_handle), 1);
    EXPECT_EQ(RecordedErrors(), Codes{});
}

TEST_F(CameraFixture, SamplingRateWithoutTheCameraIsZero) {
    EXPECT_EQ(Orvica_SetSamplingRate(m_handle, 48000), 0);
    EXPECT_EQ(RecordedErrors(), Codes{});
}

}  // namespace
}  // namespace orvica
