#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "instance/orvica.h"

namespace orvica {
namespace {

using test::CameraFixture;
using Codes = std::vector<int>;
using Posted = std::vector<intptr_t>;

TEST_F(CameraFixture, ColorModeTakesTheSixBitDepths) {
    EXPECT_EQ(Orvica_GetColorMode(m_handle), 8);
    for (int bits : {8, 16, 24, 32, 48, 64}) {
        EXPECT_EQ(Orvica_SetColorMode(m_handle, bits), 1) << bits;
        EXPECT_EQ(Orvica_GetColorMode(m_handle), bits);
    }
    for (int bits : {0, 12, 15, 40, 65, -8}) {
        EXPECT_EQ(Orvica_SetColorMode(m_handle, bits), 0) << bits;
        EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_PARAMETER}) << bits;
        EXPECT_EQ(Orvica_GetColorMode(m_handle), 64);
    }
}

TEST_F(CameraFixture, SubSampleTakesModesZeroToTwoAndRecordsNothingElse) {
    EXPECT_EQ(Orvica_GetSubSample(m_handle), 0);
    EXPECT_EQ(Orvica_SetSubSample(m_handle, 2), 1);
    EXPECT_EQ(Orvica_GetSubSample(m_handle), 2);
    EXPECT_EQ(Orvica_SetSubSample(m_handle, 3), 0);
    EXPECT_EQ(Orvica_SetSubSample(m_handle, -1), 0);
    EXPECT_EQ(Orvica_GetSubSample(m_handle), 2);
    EXPECT_EQ(RecordedErrors(), Codes{});
    EXPECT_EQ(PostedErrors(), Posted{});
}

TEST_F(CameraFixture, WaitTimeRejectsNegativeValues) {
    EXPECT_EQ(Orvica_GetWaitTime(m_handle), 10);
    EXPECT_EQ(Orvica_SetWaitTime(m_handle, 0), 1);
    EXPECT_EQ(Orvica_SetWaitTime(m_handle, 25), 1);
    EXPECT_EQ(Orvica_SetWaitTime(m_handle, -1), 0);
    EXPECT_EQ(Orvica_GetWaitTime(m_handle), 25);
}

TEST_F(CameraFixture, AutoIrisPostsButDoesNotRecordABadMode) {
    int flag = 0;
    EXPECT_EQ(Orvica_GetAutoIris(m_handle, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Orvica_SetAutoIris(m_handle, 2), 1);
    EXPECT_EQ(Orvica_GetAutoIris(m_handle, nullptr), 2);
    EXPECT_EQ(Orvica_SetAutoIris(m_handle, 3), 0);
    EXPECT_EQ(PostedErrors(), Posted{ORVICA_ERROR_PARAMETER});
    EXPECT_EQ(RecordedErrors(), Codes{});
    EXPECT_EQ(Orvica_GetAutoIris(m_handle, nullptr), 2);
}

TEST_F(CameraFixture, GeometryStartsAtTheFullSensor) {
    int v[6] = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(Orvica_GetCaptureWindowEx(m_handle, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{4608, 0, 4608, 3288, 0, 3288}));
    EXPECT_EQ(Orvica_Width(m_handle), 4608);
    EXPECT_EQ(Orvica_Height(m_handle), 3288);
    EXPECT_EQ(Orvica_GetCaptureWindowEx(m_handle, nullptr, nullptr, &v[2], nullptr, nullptr, nullptr), 1);
}

TEST_F(CameraFixture, RealExposureStartsAtOneHundred) {
    int flag = 0;
    EXPECT_EQ(Orvica_GetRealExposureTime(m_handle, &flag), 100);
    EXPECT_EQ(flag, 1);
}

// ---- Filter values ----------------------------------------------------------

struct NeutralCase {
    int id;
    int value;
};

TEST_F(CameraFixture, AdjustmentsStartNeutral) {
    // Unity gains: a fresh camera must not turn frames black.
    const NeutralCase cases[] = {{1, 0},   {2, 0},   {3, 0},   {4, 0},   {5, 0},   {7, 100}, {8, 100},
                                 {9, 100}, {10, 0},  {11, 100}, {12, 0},  {19, 0},  {20, 128}, {21, 128},
                                 {22, 128}, {23, 128}, {24, 0},  {25, 0},  {26, 0},  {27, 0},  {102, 0},
                                 {103, 0}};
    for (const auto& c : cases) {
        int flag = 0;
        EXPECT_EQ(Orvica_GetFilterValue(m_handle, c.id, &flag), c.value) << "id " << c.id;
        EXPECT_EQ(flag, 1) << "id " << c.id;
    }
    EXPECT_EQ(RecordedErrors(), Codes{});
}

struct RangeCase {
    int id;
    int (*set)(int, int);
    int (*get)(int, int*);
    int minimum;
    int maximum;
};

const RangeCase kRanges[] = {
    {1, Orvica_SetBrightness, Orvica_GetBrightness, -255, 255},
    {2, Orvica_SetContrast, Orvica_GetContrast, -127, 127},
    {3, Orvica_SetHue, Orvica_GetHue, -360, 360},
    {4, Orvica_SetSaturation, Orvica_GetSaturation, -255, 255},
    {5, Orvica_SetSharpness, Orvica_GetSharpness, 0, 30},
    {7, Orvica_SetBayerGainRed, Orvica_GetBayerGainRed, 0, 400},
    {8, Orvica_SetBayerGainGreen, Orvica_GetBayerGainGreen, 0, 400},
    {9, Orvica_SetBayerGainBlue, Orvica_GetBayerGainBlue, 0, 400},
    {11, Orvica_SetGamma, Orvica_GetGamma, 0, 200},
    {12, Orvica_SetBayerMode, Orvica_GetBayerMode, 0, 3},
    {19, Orvica_SetGrayMode, Orvica_GetGrayMode, 0, 2},
    {20, Orvica_SetGrayGainR, Orvica_GetGrayGainR, 0, 255},
    {21, Orvica_SetGrayGainG1, Orvica_GetGrayGainG1, 0, 255},
    {22, Orvica_SetGrayGainG2, Orvica_GetGrayGainG2, 0, 255},
    {23, Orvica_SetGrayGainB, Orvica_GetGrayGainB, 0, 255},
    {24, Orvica_SetGrayOffsetR, Orvica_GetGrayOffsetR, -255, 255},
    {25, Orvica_SetGrayOffsetG1, Orvica_GetGrayOffsetG1, -255, 255},
    {26, Orvica_SetGrayOffsetG2, Orvica_GetGrayOffsetG2, -255, 255},
    {27, Orvica_SetGrayOffsetB, Orvica_GetGrayOffsetB, -255, 255},
    {102, Orvica_SetDotFilter, Orvica_GetDotFilter, 0, 1},
    {103, Orvica_SetMaskFilter, Orvica_GetMaskFilter, 0, 1},
};

TEST_F(CameraFixture, FilterValuesKeepTheirRange) {
    for (const auto& c : kRanges) {
        for (int value : {c.minimum, c.maximum}) {
            EXPECT_EQ(c.set(m_handle, value), 1) << "id " << c.id << " value " << value;
            EXPECT_EQ(c.get(m_handle, nullptr), value) << "id " << c.id;
            EXPECT_EQ(Orvica_GetFilterValue(m_handle, c.id, nullptr), value) << "id " << c.id;
        }
        for (int value : {c.minimum - 1, c.maximum + 1}) {
            EXPECT_EQ(c.set(m_handle, value), 0) << "id " << c.id << " value " << value;
            EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_PARAMETER}) << "id " << c.id;
            EXPECT_EQ(c.get(m_handle, nullptr), c.maximum) << "id " << c.id << " changed by a refused value";
        }
    }
}

TEST_F(CameraFixture, BayerGainRgbPacksTheThreeGains) {
    Orvica_SetBayerGainRed(m_handle, 0x12);
    Orvica_SetBayerGainGreen(m_handle, 0x34);
    Orvica_SetBayerGainBlue(m_handle, 0x56);
    int flag = 0;
    EXPECT_EQ(Orvica_GetBayerGainRGB(m_handle, &flag), 0x563412);
    EXPECT_EQ(flag, 1);

    EXPECT_EQ(Orvica_SetBayerGainRGB(m_handle, 0x7F00C8C8), 1);  // the top byte is no gain
    EXPECT_EQ(Orvica_GetBayerGainRed(m_handle, nullptr), 0xC8);
    EXPECT_EQ(Orvica_GetBayerGainGreen(m_handle, nullptr), 0xC8);
    EXPECT_EQ(Orvica_GetBayerGainBlue(m_handle, nullptr), 0);

    // A gain above 255 % saturates its byte instead of spilling into the next.
    Orvica_SetBayerGainRed(m_handle, 400);
    Orvica_SetBayerGainGreen(m_handle, 1);
    EXPECT_EQ(Orvica_GetBayerGainRGB(m_handle, nullptr), 0x0001FF);
}

TEST_F(CameraFixture, BayerGainAutoIsStoredAsASwitch) {
    EXPECT_EQ(Orvica_SetBayerGainAuto(m_handle, 7), 1);
    EXPECT_EQ(Orvica_GetBayerGainAuto(m_handle, nullptr), 1);
    EXPECT_EQ(Orvica_SetBayerGainAuto(m_handle, 0), 1);
    EXPECT_EQ(Orvica_GetBayerGainAuto(m_handle, nullptr), 0);
}

struct IdCase {
    int id;
    int result;
    int code;
};

TEST_F(CameraFixture, GetFilterValueAcceptsOnlyItsIdentifiers) {
    const IdCase cases[] = {{0, 0, ORVICA_ERROR_PARAMETER},    {28, 0, ORVICA_ERROR_PARAMETER},
                            {29, 0, ORVICA_ERROR_PARAMETER},   {36, 0, ORVICA_ERROR_PARAMETER},
                            {37, 0, ORVICA_ERROR_PARAMETER},   {99, 0, ORVICA_ERROR_PARAMETER},
                            {101, -1, ORVICA_ERROR_NOT_SUPPORTED}, {107, 0, ORVICA_ERROR_PARAMETER},
                            {-1, 0, ORVICA_ERROR_PARAMETER}};
    for (const auto& c : cases) {
        int flag = 1;
        EXPECT_EQ(Orvica_GetFilterValue(m_handle, c.id, &flag), c.result) << "id " << c.id;
        EXPECT_EQ(flag, 0) << "id " << c.id;
        EXPECT_EQ(RecordedErrors(), Codes{c.code}) << "id " << c.id;
    }
    int flag = 1;
    EXPECT_EQ(Orvica_GetTemperature(m_handle, &flag), -1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_NOT_SUPPORTED});
}

TEST_F(CameraFixture, SetFilterValueAcceptsOnlyItsIdentifiers) {
    for (int id : {0, 29, 36, 37, 99, 101, 107}) {
        EXPECT_EQ(Orvica_SetFilterValue(m_handle, id, 0), 0) << "id " << id;
        EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_PARAMETER}) << "id " << id;
    }
    // The gray-gain measurement is a request for the next frame.
    EXPECT_EQ(Orvica_SetFilterValue(m_handle, 28, 1), 1);
    EXPECT_EQ(Orvica_SetFilterValue(m_handle, 28, 2), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_PARAMETER});
}

TEST_F(CameraFixture, ChannelGainAndOffsetCheckTheChannelFirst) {
    int flag = 1;
    for (int channel : {0, 5, -1}) {
        EXPECT_EQ(Orvica_GetChannelGain(m_handle, channel, &flag), 0);
        EXPECT_EQ(Orvica_SetChannelGain(m_handle, channel, 1), 0);
        EXPECT_EQ(Orvica_GetChannelOffset(m_handle, channel, &flag), 0);
        EXPECT_EQ(Orvica_SetChannelOffset(m_handle, channel, 1), 0);
    }
    EXPECT_EQ(flag, 1) << "an invalid channel must not reach the camera";
    EXPECT_EQ(RecordedErrors(), Codes{});
    EXPECT_EQ(PostedErrors(), Posted{});

    // Valid channels reach the identifiers 29 to 36, which the camera refuses.
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_EQ(Orvica_GetChannelGain(m_handle, channel, &flag), 0);
        EXPECT_EQ(Orvica_SetChannelOffset(m_handle, channel, 3), 0);
        EXPECT_EQ(RecordedErrors(), (Codes{ORVICA_ERROR_PARAMETER, ORVICA_ERROR_PARAMETER}));
    }
}

// ---- Configuration file -------------------------------------------------------

class ConfigFile : public CameraFixture {
protected:
    std::string WriteFile(const std::vector<unsigned char>& bytes) {
        const std::string path = ::testing::TempDir() + "orvica_config_" + std::to_string(m_handle) + "_" +
                                 std::to_string(m_paths.size()) + ".bin";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        m_paths.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const auto& path : m_paths)
            std::remove(path.c_str());
        CameraFixture::TearDown();
    }
    std::vector<std::string> m_paths;
};

TEST_F(ConfigFile, LoadsPairsAndIgnoresATrailingPart) {
    const std::vector<unsigned char> bytes = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 9, 9, 9};
    const std::string path = WriteFile(bytes);
    EXPECT_EQ(Orvica_LoadConfigFileA(m_handle, path.c_str()), 1);
    EXPECT_EQ(RecordedErrors(), Codes{});

    std::u16string wide(path.begin(), path.end());
    EXPECT_EQ(Orvica_LoadConfigFileW(m_handle, wide.c_str()), 1);
}

TEST_F(ConfigFile, ReplacesTheListWithTheFilesPairs) {
    COrvica camera;
    const std::vector<unsigned char> first = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 9, 9, 9};
    ASSERT_EQ(camera.LoadConfigFile(WriteFile(first).c_str()), 1);
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(camera.ConfigList(), (Pairs{{1, 2}, {-1, 4}}));
    ASSERT_EQ(camera.LoadConfigFile(WriteFile({7, 0, 0, 0, 8, 0, 0, 0}).c_str()), 1);
    EXPECT_EQ(camera.ConfigList(), (Pairs{{7, 8}}));
    // A failed load keeps the list.
    EXPECT_EQ(camera.LoadConfigFile("/nonexistent/orvica.cfg"), 0);
    EXPECT_EQ(camera.ConfigList(), (Pairs{{7, 8}}));
}

TEST_F(ConfigFile, EmptyFileLoads) { EXPECT_EQ(Orvica_LoadConfigFileA(m_handle, WriteFile({}).c_str()), 1); }

TEST_F(ConfigFile, UnreadablePathsFailWithoutRecording) {
    // A pipe without a writer would block a plain open.
    const std::string fifo = ::testing::TempDir() + "orvica_config_fifo_" + std::to_string(m_handle);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    m_paths.push_back(fifo);
    for (const char* path : {"/nonexistent/orvica.cfg", "", "/tmp", "/dev/zero", fifo.c_str()}) {
        EXPECT_EQ(Orvica_LoadConfigFileA(m_handle, path), 0) << path;
    }
    EXPECT_EQ(Orvica_LoadConfigFileA(m_handle, nullptr), 0);
    EXPECT_EQ(Orvica_LoadConfigFileW(m_handle, nullptr), 0);
    EXPECT_EQ(RecordedErrors(), Codes{});
    EXPECT_EQ(PostedErrors(), Posted{});
}

// ---- Wide paths -----------------------------------------------------------------

struct WideCase {
    const char* label;
    std::u16string path;
};

TEST_F(CameraFixture, WidePathsThatCannotBeConvertedRecordTwelve) {
    const WideCase cases[] = {{"over 1023 bytes", u"/tmp/" + std::u16string(1100, u'a')},
                              {"unpaired surrogate", std::u16string(u"/tmp/") + char16_t(0xD800) + u"x"}};
    for (const auto& c : cases) {
        const char16_t* p = c.path.c_str();
        EXPECT_EQ(Orvica_LoadConfigFileW(m_handle, p), 0) << c.label;
        EXPECT_EQ(Orvica_SaveImageW(m_handle, p, 0), 0) << c.label;
        EXPECT_EQ(Orvica_LoadMaskFileW(m_handle, p), 0) << c.label;
        EXPECT_EQ(Orvica_SaveMaskFileW(m_handle, p), 0) << c.label;
        EXPECT_EQ(Orvica_RecordW(m_handle, p, 100, 0), 0) << c.label;
        EXPECT_EQ(RecordedErrors(), Codes(5, ORVICA_ERROR_CONVERSION)) << c.label;
    }
}

TEST_F(CameraFixture, RecordRefusesAnEmptyPath) {
    EXPECT_EQ(Orvica_Record(m_handle, "", 100, 0), 0);
    EXPECT_EQ(Orvica_Record(m_handle, nullptr, 100, 0), 0);
    EXPECT_EQ(Orvica_RecordW(m_handle, u"", 100, 0), 0);
    EXPECT_EQ(Orvica_RecordW(m_handle, nullptr, 100, 0), 0);
    EXPECT_EQ(RecordedErrors(), Codes(4, ORVICA_ERROR_PARAMETER));
}

}  // namespace
}  // namespace orvica
