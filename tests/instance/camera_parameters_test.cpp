// Parameter operations of a camera instance with a simulated camera
// selected: geometry, camera information, exposure, names, registers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvicaSdk.h"
#include "OrvicaSim.h"
#include "imaging/image_buffer.h"
#include "instance/orvica.h"

namespace {

using Codes = std::vector<int>;

class SelectedCamera : public ::testing::Test {
protected:
    void SetUp() override {
        m_camera = OrvicaSim_Plug(0x3020);
        ASSERT_GE(m_camera, 0);
        m_handle = Orvica_Initialize(nullptr);
        ASSERT_NE(m_handle, 0);
        ASSERT_EQ(Orvica_GetLastError(m_handle), 0);
    }

    void TearDown() override {
        EXPECT_EQ(Orvica_Release(m_handle), 1);
        OrvicaSim_Unplug(m_camera);
    }

    std::vector<int> RecordedErrors() {
        std::vector<int> codes;
        for (int code = Orvica_GetLastError(m_handle); code != 0; code = Orvica_GetLastError(m_handle))
            codes.push_back(code);
        return codes;
    }

    int m_camera = -1;
    int m_handle = 0;
};

TEST_F(SelectedCamera, GeometryOutsideTheSensorFailsWithSevenAfterStoringTheValues) {
    const int before = OrvicaSim_GetBusLogCount(m_camera);
    EXPECT_EQ(Orvica_SetCaptureWindowEx(m_handle, 4608, 100, 4608, 3288, 0, 3288), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_GEOMETRY});
    EXPECT_EQ(OrvicaSim_GetBusLogCount(m_camera), before) << "the camera was not told";
    int v[6] = {};
    Orvica_GetCaptureWindowEx(m_handle, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{4608, 100, 4608, 3288, 0, 3288}));
}

TEST_F(SelectedCamera, GeometryCases) {
    struct Case {
        int hTotal, hStart, hWidth, vTotal, vStart, vHeight;
        int result, error;
    };
    const Case cases[] = {
        {4608, 0, 640, 3288, 0, 480, 1, 0},
        {4608, 3968, 640, 3288, 2808, 480, 1, 0},        // flush with the far corner
        {4608, 3969, 640, 3288, 0, 480, 0, ORVICA_ERROR_PARAMETER},  // past its own total
        {5200, 4400, 640, 3288, 0, 480, 0, ORVICA_ERROR_GEOMETRY},   // past the sensor
        {4608, 0, 640, 3288, 0, 3288, 1, 0},
        {4608, -2, 4608, 3288, 0, 3288, 0, ORVICA_ERROR_GEOMETRY},
        {4608, 0, 0, 3288, 0, 480, 0, ORVICA_ERROR_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvica_SetCaptureWindowEx(m_handle, c.hTotal, c.hStart, c.hWidth, c.vTotal, c.vStart, c.vHeight),
                  c.result)
            << c.hStart << "," << c.hWidth << " " << c.vStart << "," << c.vHeight;
        EXPECT_EQ(RecordedErrors(), c.error ? Codes{c.error} : Codes{}) << c.hStart << "," << c.hWidth;
    }
}

TEST_F(SelectedCamera, CameraInfoChecksTheRecordSize) {
    OrvicaCameraInfo info;
    std::memset(&info, 0xAA, sizeof info);
    info.size = 35;
    EXPECT_EQ(Orvica_GetCameraInfo(m_handle, &info), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_BUFFER});

    info.size = 36;
    ASSERT_EQ(Orvica_GetCameraInfo(m_handle, &info), 1);
    EXPECT_EQ(info.maxWidth, 4608);
    EXPECT_EQ(info.maxHeight, 3288);
    EXPECT_LT(info.exposureMin, info.exposureMax);
    EXPECT_LE(info.globalGainMin, info.globalGainMax);
    EXPECT_EQ(info.reserved, 0xAAAAAAAAu);
    unsigned char tail[16];
    std::memcpy(tail, &info.exposureSecondsMin, sizeof tail);
    for (unsigned char byte : tail)
        EXPECT_EQ(byte, 0xAA) << "seconds are written only into a record that has them";

    info.size = 56;
    ASSERT_EQ(Orvica_GetCameraInfo(m_handle, &info), 1);
    EXPECT_EQ(info.reserved, 0xAAAAAAAAu);
    // This camera takes no exposure in seconds: its range reads as zero.
    EXPECT_EQ(info.exposureSecondsMin, 0.0);
    EXPECT_EQ(info.exposureSecondsMax, 0.0);
    EXPECT_EQ(RecordedErrors(), Codes{});
}

TEST_F(SelectedCamera, RealExposureIsKeptInHundreds) {
    ASSERT_EQ(Orvica_SetRealExposureTime(m_handle, 2550), 1);
    int flag = 0;
    EXPECT_EQ(Orvica_GetRealExposureTime(m_handle, &flag), 2500);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Orvica_GetExposureTime(m_handle, &flag), 25);
    EXPECT_EQ(Orvica_SetRealExposureTime(m_handle, 2147483647), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_PARAMETER});
    EXPECT_EQ(Orvica_GetRealExposureTime(m_handle, &flag), 2500);
}

TEST_F(SelectedCamera, ExposureInSecondsIsNotOfferedByThisCamera) {
    EXPECT_EQ(Orvica_SetExposureTimeEx(m_handle, 0.02), 0);
    int flag = 1;
    EXPECT_EQ(Orvica_GetExposureTimeEx(m_handle, &flag), -1.0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(RecordedErrors(), (Codes{ORVICA_ERROR_NOT_SUPPORTED, ORVICA_ERROR_NOT_SUPPORTED}));
    // The exposure in 0.1 ms units is the way to set it.
    ASSERT_EQ(Orvica_SetExposureTime(m_handle, 200), 1);
    EXPECT_EQ(Orvica_GetExposureTime(m_handle, &flag), 200);
}

TEST_F(SelectedCamera, DeviceNamesNeedRoomForTheWholeName) {
    char names[10][256];
    std::memset(names, 'x', sizeof names);
    EXPECT_EQ(Orvica_EnumDevice(m_handle, &names[0][0]), 1);
    EXPECT_STREQ(names[0], "OrvicaTavrel-Vexa_01");
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(names[i][0], '\0') << i;

    struct Case {
        int size;
        int result, error;
    };
    const Case cases[] = {{17, 0, ORVICA_ERROR_PARAMETER}, {20, 0, ORVICA_ERROR_PARAMETER}, {21, 1, 0}, {256, 1, 0}};
    for (const Case& c : cases) {
        std::vector<char> buffer(static_cast<size_t>(c.size) + 8, 'x');
        EXPECT_EQ(Orvica_GetDeviceName(m_handle, 0, buffer.data(), c.size), c.result) << c.size;
        EXPECT_EQ(RecordedErrors(), c.error ? Codes{c.error} : Codes{}) << c.size;
        for (size_t i = static_cast<size_t>(c.size); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 'x') << c.size << ": written past the buffer at " << i;
        if (c.result) {
            EXPECT_STREQ(buffer.data(), "OrvicaTavrel-Vexa_01");
        }
    }
    char name[64];
    EXPECT_EQ(Orvica_GetDeviceName(m_handle, 1, name, sizeof name), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_OPEN});

    const Case wideCases[] = {{20, 0, ORVICA_ERROR_CONVERSION}, {21, 1, 0}};
    for (const Case& c : wideCases) {
        std::vector<char16_t> buffer(static_cast<size_t>(c.size) + 4, u'x');
        EXPECT_EQ(Orvica_GetDeviceNameW(m_handle, 0, buffer.data(), c.size), c.result) << c.size;
        EXPECT_EQ(RecordedErrors(), c.error ? Codes{c.error} : Codes{}) << c.size;
        for (size_t i = static_cast<size_t>(c.size); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], u'x') << c.size;
        if (c.result) {
            EXPECT_EQ(std::u16string(buffer.data()), u"OrvicaTavrel-Vexa_01");
        }
    }
}

TEST_F(SelectedCamera, MirrorsAreStoredAsSwitches) {
    EXPECT_EQ(Orvica_SetMirrorH(m_handle, 5), 1);
    EXPECT_EQ(Orvica_GetMirrorH(m_handle), 1);
    EXPECT_EQ(Orvica_SetMirrorV(m_handle, 1), 1);
    EXPECT_EQ(Orvica_SetMirrorV(m_handle, 0), 1);
    EXPECT_EQ(Orvica_GetMirrorV(m_handle), 0);
}

TEST_F(SelectedCamera, ConfigurationMemoryByteWritesAndReadsBack) {
    ASSERT_EQ(Orvica_WriteSromID(m_handle, 0x1F0, 0x5A), 1);
    int flag = 0;
    EXPECT_EQ(Orvica_ReadSromID(m_handle, 0x1F0, &flag), 0x5A);
    EXPECT_EQ(flag, 1);
    unsigned char stored = 0;
    ASSERT_EQ(OrvicaSim_GetEepromByte(m_camera, 0x1F0, &stored), 1);
    EXPECT_EQ(stored, 0x5A);
}

TEST_F(SelectedCamera, IoPortIsFpgaRegisterSeven) {
    ASSERT_EQ(Orvica_SetIOPort(m_handle, 0x3C), 1);
    unsigned char port = 0;
    EXPECT_EQ(Orvica_GetIOPort(m_handle, &port, 0, 0), 1);
    EXPECT_EQ(port, 0x3C);
    EXPECT_EQ(Orvica_GetIOPort(m_handle, nullptr, 0, 0), 0);
}

TEST_F(SelectedCamera, SecondInstanceSelectsTheSameCameraByNumber) {
    const int other = Orvica_Initialize(nullptr);
    ASSERT_NE(other, 0);
    EXPECT_EQ(Orvica_SetDeviceNumber(other, 0), 1);
    EXPECT_EQ(Orvica_SetDeviceNumber(other, 3), 0);
    EXPECT_EQ(Orvica_GetLastError(other), ORVICA_ERROR_OPEN);
    EXPECT_EQ(Orvica_Release(other), 1);
}

// Two cameras attached: none is chosen for the application, and values set
// before a selection reach the camera selected later.
TEST(TwoCameras, NeitherIsSelectedAtStartAndValuesFollowTheSelection) {
    const int first = OrvicaSim_Plug(0x3020), second = OrvicaSim_Plug(0x3020);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const int handle = Orvica_Initialize(nullptr);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Orvica_GetLastError(handle), 0);
    EXPECT_EQ(Orvica_Capture(handle), 0);
    EXPECT_EQ(Orvica_GetLastError(handle), ORVICA_ERROR_OPEN) << "nothing selected";

    char names[10][256] = {};
    EXPECT_EQ(Orvica_EnumDevice(handle, &names[0][0]), 2);
    EXPECT_STREQ(names[0], "OrvicaTavrel-Vexa_01");
    EXPECT_STREQ(names[1], "OrvicaTavrel-Vexa_02");

    ASSERT_EQ(Orvica_SetDeviceNumber(handle, 0), 1);
    ASSERT_EQ(Orvica_SetGlobalGain(handle, 300), 1) << Orvica_GetLastError(handle);
    ASSERT_EQ(Orvica_SetMirrorH(handle, 1), 1);
    ASSERT_EQ(Orvica_SetDeviceNumber(handle, 1), 1);
    int flag = 0;
    EXPECT_EQ(Orvica_GetGlobalGain(handle, &flag), 300);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Orvica_GetMirrorH(handle), 1);
    EXPECT_EQ(Orvica_Release(handle), 1);
    OrvicaSim_Unplug(second);
    OrvicaSim_Unplug(first);
}

// The defect-processing buffers cover the whole sensor; the white
// references start at full scale.
TEST(DefectBuffers, StartWithTheirFillValues) {
    orvica::COrvica camera;
    ASSERT_EQ(camera.Initialize(nullptr), 1);
    struct Case {
        size_t index;
        int bits;
        unsigned value;
    };
    const Case cases[] = {{0, 8, 0}, {1, 8, 255}, {2, 16, 0}, {3, 16, 4095}, {9, 16, 0}};
    for (const Case& c : cases) {
        orvica::ImageBuffer* buffer = camera.DefectBuffer(c.index);
        ASSERT_NE(buffer, nullptr) << c.index;
        EXPECT_EQ(buffer->Width(), 4608);
        EXPECT_EQ(buffer->Height(), 3288);
        EXPECT_EQ(buffer->BitsPerPixel(), c.bits) << c.index;
        const uint8_t* last = buffer->Row(3287) + (4607 * c.bits / 8);
        const unsigned sample = c.bits == 8 ? last[0] : static_cast<unsigned>(last[0] | last[1] << 8);
        EXPECT_EQ(sample, c.value) << c.index;
    }
    EXPECT_EQ(camera.DefectBuffer(10), nullptr);
}

}  // namespace
