#include <gtest/gtest.h>

#include <thread>

#include "camera_fixture.h"
#include "instance/orvica.h"

namespace orvica {
namespace {

using test::CameraFixture;
using Codes = std::vector<int>;
using Posted = std::vector<intptr_t>;

TEST(ErrorStack, FreshInstanceHasNoError) {
    COrvica camera;
    EXPECT_EQ(camera.PopError(), 0);
}

TEST(ErrorStack, PopsNewestFirstThenZero) {
    COrvica camera;
    camera.PushError(kErrorParameter);
    camera.PushError(kErrorGeometry);
    EXPECT_EQ(camera.PopError(), kErrorGeometry);
    EXPECT_EQ(camera.PopError(), kErrorParameter);
    EXPECT_EQ(camera.PopError(), 0);
    EXPECT_EQ(camera.PopError(), 0);
}

TEST(ErrorStack, TwentyOneFailuresKeepTheTwentyNewest) {
    COrvica camera;
    for (int code = 1; code <= 21; ++code)
        camera.PushError(code);
    for (int code = 21; code >= 2; --code)
        EXPECT_EQ(camera.PopError(), code);
    EXPECT_EQ(camera.PopError(), 0) << "the oldest code should have dropped out";
}

TEST_F(CameraFixture, RecordedFailureIsPostedWithItsCode) {
    EXPECT_EQ(Orvica_SetColorMode(m_handle, 12), 0);
    OrvicaMessage message{};
    ASSERT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 2000), 1);
    EXPECT_EQ(message.message, unsigned{ORVICA_MSG_ERROR});
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, ORVICA_ERROR_PARAMETER);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_PARAMETER});
}

TEST(ErrorStackWithoutWindow, RecordsWithoutPosting) {
    const int handle = Orvica_Initialize(nullptr);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Orvica_SendText(handle, "x"), 0);
    EXPECT_EQ(Orvica_GetLastError(handle), ORVICA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Orvica_Release(handle), 1);
}

// Trigger and its siblings only tell the window; the text and config-filter
// families record as well.
struct NotSupportedCase {
    const char* name;
    int (*call)(int handle);
    int result;
    bool recorded;
};

int g_value = 5;

const NotSupportedCase kNotSupported[] = {
    {"Trigger", [](int h) { return Orvica_Trigger(h); }, 0, false},
    {"Fps", [](int h) { return Orvica_Fps(h, &g_value); }, 0, false},
    {"GetHalfClock", [](int h) { return Orvica_GetHalfClock(h, &g_value); }, 0, false},
    {"SetHalfClock", [](int h) { return Orvica_SetHalfClock(h, 1); }, 0, false},
    {"GetInternalCorrection", [](int h) { return Orvica_GetInternalCorrection(h, &g_value); }, 0, false},
    {"SetInternalCorrection", [](int h) { return Orvica_SetInternalCorrection(h, 1); }, 0, false},
    {"SetCrossbar", [](int h) { return Orvica_SetCrossbar(h, 1, 2); }, 0, false},
    {"SendText", [](int h) { return Orvica_SendText(h, "hello"); }, 0, true},
    {"ReceiveText", [](int h) {
         char text[16] = "";
         return Orvica_ReceiveText(h, text);
     }, 0, true},
    {"SetConfigFilter", [](int h) { return Orvica_SetConfigFilter(h, 1, 2); }, -1, true},
    {"GetConfigFilter", [](int h) { return Orvica_GetConfigFilter(h, 1, &g_value); }, -1, true},
};

TEST_F(CameraFixture, NotSupportedFunctionsPostElevenAndRecordAsDocumented) {
    for (const auto& c : kNotSupported) {
        EXPECT_EQ(c.call(m_handle), c.result) << c.name;
        EXPECT_EQ(PostedErrors(), Posted{ORVICA_ERROR_NOT_SUPPORTED}) << c.name;
        EXPECT_EQ(RecordedErrors(), c.recorded ? Codes{ORVICA_ERROR_NOT_SUPPORTED} : Codes{}) << c.name;
    }
}

TEST_F(CameraFixture, SamplingRateAndVideoFormatReadZero) {
    int value = 7;
    EXPECT_EQ(Orvica_GetSamplingRate(m_handle, &value), 0);
    EXPECT_EQ(value, 0);
    value = 7;
    EXPECT_EQ(Orvica_GetVideoFormat(m_handle, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Orvica_GetSamplingRate(m_handle, nullptr), 0);
    EXPECT_EQ(Orvica_GetStatus(m_handle), 0);
    EXPECT_EQ(PostedErrors(), Posted{});
    EXPECT_EQ(RecordedErrors(), Codes{});
}

TEST(ErrorStackThreads, FailuresFromSeveralThreadsAreAllKept) {
    COrvica camera;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                camera.PushError(kErrorTransfer);
        });
    for (auto& thread : threads)
        thread.join();
    int count = 0;
    while (camera.PopError() == kErrorTransfer)
        ++count;
    EXPECT_EQ(count, 20);
}

}  // namespace
}  // namespace orvica
