#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "OrvicaSdk.h"

namespace orvica::test {

// A camera handle whose notification window the test reads.
class CameraFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = OrvicaWnd_Create();
        ASSERT_NE(m_window, nullptr);
        m_handle = Orvica_Initialize(m_window);
        ASSERT_NE(m_handle, 0);
        Drain();
    }

    void TearDown() override {
        EXPECT_EQ(Orvica_Release(m_handle), 1);
        OrvicaWnd_Destroy(m_window);
    }

    // The error codes posted so far, oldest first. Posting is synchronous
    // with the call, so everything a finished call posted is queued.
    std::vector<intptr_t> PostedErrors() {
        std::vector<intptr_t> codes;
        OrvicaMessage message;
        while (OrvicaWnd_WaitMessage(m_window, &message, 0) == 1)
            if (message.message == ORVICA_MSG_ERROR)
                codes.push_back(message.lParam);
        return codes;
    }

    // The recorded codes, newest first, emptying the stack.
    std::vector<int> RecordedErrors() {
        std::vector<int> codes;
        for (int code = Orvica_GetLastError(m_handle); code != 0; code = Orvica_GetLastError(m_handle))
            codes.push_back(code);
        return codes;
    }

    void Drain() { PostedErrors(); }

    ORVICA_HWND m_window = nullptr;
    int m_handle = 0;
};

}  // namespace orvica::test
