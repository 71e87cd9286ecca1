// Until the camera instance has its device object, every operation that needs
// the camera fails with error 1.

#include <gtest/gtest.h>

#include "camera_fixture.h"
#include "instance/orvica.h"

namespace orvica {
namespace {

using test::CameraFixture;
using Codes = std::vector<int>;
using Posted = std::vector<intptr_t>;

// A camera instance before Initialize has made its device object: the state
// the instance checks for in every operation that needs the camera.
class WithoutDevice : public ::testing::Test {
protected:
    std::vector<int> RecordedErrors() {
        std::vector<int> codes;
        for (int code = camera.PopError(); code != 0; code = camera.PopError())
            codes.push_back(code);
        return codes;
    }

    COrvica camera;
};

struct DeviceCase {
    const char* name;
    double (*call)(COrvica& c);
    bool recorded;  // false: only posted
};

int32_t g_flag = 0;
char g_names[10 * 256];
char16_t g_wideNames[10 * 256];
uint8_t g_byte;
unsigned char g_image[64];

#define RECORDS(fn, ...) {#fn, [](COrvica& c) -> double { return c.fn(__VA_ARGS__); }, true}
#define POSTS(fn, ...) {#fn, [](COrvica& c) -> double { return c.fn(__VA_ARGS__); }, false}

const DeviceCase kNeedDevice[] = {
    RECORDS(EnumDevice, g_names),
    RECORDS(EnumDeviceW, g_wideNames),
    RECORDS(GetDeviceName, 0, g_names, 256),
    RECORDS(GetDeviceNameW, 0, g_wideNames, 256),
    RECORDS(SetDeviceNumber, 0),
    RECORDS(GetCameraInfo, nullptr),
    RECORDS(Preview),
    RECORDS(CallBackPreview, nullptr, g_image, 64, 0),
    RECORDS(Capture),
    RECORDS(SnapShot, g_image, 64, 0),
    RECORDS(GetImage, g_image, 64, 0),
    RECORDS(StartPreview),
    RECORDS(StopPreview),
    RECORDS(SetPreviewWindow, nullptr, 0, 0, 320, 240),
    RECORDS(Record, "/tmp/orvica.avi", 100, 0),
    RECORDS(SetCaptureWindowEx, 4608, 0, 4608, 3288, 0, 3288),
    RECORDS(SetCaptureWindow, 4608, 3288),
    RECORDS(SetMirrorH, 1),
    RECORDS(SetMirrorV, 1),
    RECORDS(GetMirrorH),
    POSTS(GetMirrorV),
    RECORDS(SetExposureTimeEx, 0.01),
    RECORDS(SetRealExposureTime, 2550),
    RECORDS(GetTemperatureEx, &g_flag),
    RECORDS(ReadRegister, 1, &g_flag),
    RECORDS(ReadRegister, 0x3000, &g_flag),
    RECORDS(WriteRegister, 1, 2),
    RECORDS(WriteRegister, 0x3000, 2),
    RECORDS(FpgaReadRegister, 1, &g_flag),
    RECORDS(FpgaWriteRegister, 1, 2),
    POSTS(GetIOPort, &g_byte),
    RECORDS(SetIOPort, 1),
    RECORDS(ReadSromID, 1, &g_flag),
    RECORDS(WriteSromID, 1, 2),
    RECORDS(GetFilterValue, 13, &g_flag),
    RECORDS(SetFilterValue, 13, 10),
    RECORDS(GetFilterValue, 14, &g_flag),
    RECORDS(SetFilterValue, 17, 10),
    RECORDS(GetFilterValue, 18, &g_flag),
    RECORDS(SetFilterValue, 18, 100),
    RECORDS(GetFilterValue, 100, &g_flag),
    RECORDS(SetFilterValue, 100, 1),
    RECORDS(SetFilterValue, 104, 1),
    RECORDS(GetFilterValue, 106, &g_flag),
    RECORDS(SaveImage, "/tmp/orvica.bmp", 0),
    RECORDS(LoadMaskFile, "/tmp/orvica.msk"),
    RECORDS(SaveMaskFile, "/tmp/orvica.msk"),
    RECORDS(UpdateMaskData, 0),
    RECORDS(SetCameraDlg, nullptr),
    RECORDS(SetAnalogDlg, nullptr),
    RECORDS(SetImageDlg, nullptr),
};

#undef RECORDS
#undef POSTS

TEST_F(WithoutDevice, OperationsNeedingTheCameraFailWithErrorOne) {
    for (const auto& c : kNeedDevice) {
        const double result = c.call(camera);
        EXPECT_TRUE(result == 0.0 || result == -1.0) << c.name << " returned " << result;
        EXPECT_EQ(RecordedErrors(), c.recorded ? Codes{ORVICA_ERROR_NO_DEVICE} : Codes{}) << c.name;
    }
}

TEST_F(WithoutDevice, FlagsReadFalseWithoutTheCamera) {
    int32_t flag = 1;
    EXPECT_EQ(camera.GetExposureTimeEx(&flag), -1.0);
    EXPECT_EQ(flag, 0);
    flag = 1;
    camera.ReadRegister(0, &flag);
    EXPECT_EQ(flag, 0);
    flag = 1;
    camera.FpgaReadRegister(0, &flag);
    EXPECT_EQ(flag, 0);
    flag = 1;
    camera.GetFilterValue(13, &flag);
    EXPECT_EQ(flag, 0);
}

TEST_F(WithoutDevice, CloseAlwaysSucceeds) {
    EXPECT_EQ(camera.Close(), 1);
    EXPECT_EQ(camera.Close(), 1);
    EXPECT_EQ(RecordedErrors(), Codes{});
}

TEST_F(CameraFixture, SamplingRateWithoutTheCameraIsZero) {
    EXPECT_EQ(Orvica_SetSamplingRate(m_handle, 48000), 0);
    EXPECT_EQ(RecordedErrors(), Codes{});
}

// With no camera attached the instance has its device object but nothing to
// select: acquisition fails with 2, the lists are empty.
TEST_F(CameraFixture, WithNoCameraAttachedAcquisitionCannotOpen) {
    EXPECT_EQ(Orvica_Capture(m_handle), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_OPEN});
    EXPECT_EQ(Orvica_SetDeviceNumber(m_handle, 0), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_OPEN});
    EXPECT_EQ(Orvica_EnumDevice(m_handle, g_names), 0);
    EXPECT_EQ(g_names[0], '\0');
    EXPECT_EQ(Orvica_GetDeviceName(m_handle, 0, g_names, 256), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_OPEN});
    EXPECT_EQ(Orvica_Close(m_handle), 1);
}

}  // namespace
}  // namespace orvica
