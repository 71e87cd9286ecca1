// Cameras opened and closed through the exports on several threads while
// other threads drive their own cameras, and a release racing calls on the
// same handle. Meant to run under the sanitizers.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "OrvicaSdk.h"

namespace {

// Two steady cameras are opened without a window. Each worker lambda captures its handle by value,
// so the loop can reuse the vector freely.
TEST(ExportThreads, InitializeAndReleaseOnSeveralThreadsWhileOtherCamerasWork) {
    std::vector<int> steady;
    for (int i = 0; i < 2; ++i)
        steady.push_back(Orvica_Initialize(nullptr));

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int handle : steady) {
        threads.emplace_back([&, handle] {
            // Each round sets a mode different from the last one, so a lost write or a get that
            // answers from stale state counts as a failure.
            const int modes[] = {8, 16, 24, 32, 48, 64};
            for (int i = 0; !stop.load(); ++i) {
                const int bits = modes[i % 6];
                if (Orvica_SetColorMode(handle, bits) != 1 || Orvica_GetColorMode(handle) != bits)
                    failures.fetch_add(1);
            }
        });
    }
    std::vector<std::thread> churners;
    for (int t = 0; t < 3; ++t) {
        churners.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                ORVICA_HWND window = OrvicaWnd_Create();
                const int handle = Orvica_Initialize(window);
                // The && chain stops at the first failed step. The last check relies on a released
                // handle answering -1 from Orvica_GetWaitTime. The wait times used here run from 0
                // to 99.
                const bool ok = handle != 0 && Orvica_SetWaitTime(handle, i) == 1 && Orvica_GetWaitTime(handle) == i &&
                                Orvica_Release(handle) == 1 && Orvica_GetWaitTime(handle) == -1;
                if (!ok)
                    failures.fetch_add(1);
                // The window is destroyed only after the whole chain of calls on its camera has
                // finished.
                OrvicaWnd_Destroy(window);
            }
        });
    }
    for (auto& thread : churners)
        thread.join();
    // The stop flag is set only after every churner has joined. This keeps the steady cameras busy
    // for the whole churn.
    stop = true;
    for (auto& thread : threads)
        thread.join();
    // The steady handles survived the churn and must still release with 1.
    EXPECT_EQ(failures.load(), 0);
    for (int handle : steady)
        EXPECT_EQ(Orvica_Release(handle), 1);
}

// Each round has two callers spin until go is set, then use the handle while the main thread
// releases it.
TEST(ExportThreads, CallsRacingTheReleaseOfTheirHandleSeeALiveCameraOrNone) {
    for (int round = 0; round < 20; ++round) {
        const int handle = Orvica_Initialize(nullptr);
        ASSERT_NE(handle, 0);
        std::atomic<bool> go{false};
        std::atomic<int> odd{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 2; ++t) {
            callers.emplace_back([&] {
                // Spinning on go lines the callers up, so their calls start as close as possible
                // to the release.
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 200; ++i) {
                    const int mode = Orvica_GetSubSample(handle);
                    // 0 from the live camera, -1 once the handle is gone.
                    if (mode != 0 && mode != -1)
                        odd.fetch_add(1);
                    // The result is not checked; the call only adds traffic on the handle while it
                    // is being released.
                    Orvica_SendText(handle, "x");
                }
            });
        }
        go = true;
        // The release runs concurrently with both callers and must still succeed.
        EXPECT_EQ(Orvica_Release(handle), 1);
        for (auto& thread : callers)
            thread.join();
        EXPECT_EQ(odd.load(), 0);
        // After the callers join, the handle stays unregistered.
        EXPECT_EQ(Orvica_GetSubSample(handle), -1);
    }
}

}  // namespace
