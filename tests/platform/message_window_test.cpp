/*
 * Exercises the platform's message window: each window carries a queue that threads post to and
 * readers drain with OrvicaWnd_WaitMessage, while its descriptor polls readable as long as
 * messages wait. Setting a callback turns the queue into delivery on a thread other than the
 * posting one, and clearing it makes messages queue again. The lifetime tests cover what destroy
 * does while a callback runs, while another thread waits or posts, and from inside the callback,
 * and how dead or made-up handles answer. The last tests check that device change broadcasts reach
 * only windows registered for them, including the one a camera registers in Orvica_Initialize.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvicaSdk.h"
#include "platform/message_window.h"
#include "platform/window_messages.h"

namespace orvica::platform {
namespace {

// Zero timeoutMs makes this an instant check; true only when poll reports exactly this descriptor
// ready with POLLIN set.
bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
}

// Every test gets a fresh window and TearDown destroys it; the ASSERT in SetUp ends the test
// before any use of a null window.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = OrvicaWnd_Create();
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override { OrvicaWnd_Destroy(m_window); }
    ORVICA_HWND m_window = nullptr;
};

// The extreme values show that both parameters travel at full width and with their sign, and the
// final zero-timeout wait shows the queue is empty after two reads, so order is first posted,
// first read.
TEST_F(Window, PostedMessagesArriveInOrderWithTheirParameters) {
    PostWindowMessage(m_window, 0x8003, 0, 9);
    PostWindowMessage(m_window, 0x8002, UINTPTR_MAX, INTPTR_MIN);
    OrvicaMessage message{};
    ASSERT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 1000), 1);
    EXPECT_EQ(message.message, 0x8003u);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, 9);
    ASSERT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 1000), 1);
    EXPECT_EQ(message.message, 0x8002u);
    EXPECT_EQ(message.wParam, UINTPTR_MAX);
    EXPECT_EQ(message.lParam, INTPTR_MIN);
    EXPECT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 0), 0);
}

// The poster may run before or after the wait begins; both must end in 1, and the long timeout
// only bounds a failing run.
TEST_F(Window, WaitEndsWhenAnotherThreadPosts) {
    std::thread poster([this] { PostWindowMessage(m_window, 0x8002, 1, 2); });
    OrvicaMessage message{};
    EXPECT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 10000), 1);
    poster.join();
}

TEST_F(Window, WaitTimesOutOnAnEmptyQueue) {
    OrvicaMessage message{};
    EXPECT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 20), 0);
}

// Readability follows the queue count: after one of two reads the descriptor stays readable, after
// the second it clears, and a new post sets it again; the 1000 ms polls leave room for the signal
// to arrive.
TEST_F(Window, DescriptorIsReadableExactlyWhileMessagesAreQueued) {
    const int fd = OrvicaWnd_GetFd(m_window);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Readable(fd, 0));
    OrvicaWnd_PostMessage(m_window, 1, 0, 0);
    OrvicaWnd_PostMessage(m_window, 2, 0, 0);
    EXPECT_TRUE(Readable(fd, 1000));
    EXPECT_EQ(OrvicaWnd_PendingMessages(m_window), 2);
    OrvicaMessage message{};
    ASSERT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 0), 1);
    EXPECT_TRUE(Readable(fd, 0)) << "one message is still queued";
    ASSERT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 0), 1);
    EXPECT_FALSE(Readable(fd, 0));
    OrvicaWnd_PostMessage(m_window, 3, 0, 0);
    EXPECT_TRUE(Readable(fd, 1000));
}

// Shared between the callback thread and the test thread; mutex guards messages and thread, and cv
// wakes the test after each delivery.
struct Collected {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<unsigned> messages;
    std::thread::id thread;
};

// Records the message and the thread that delivered it, then wakes any waiter.
void Collect(void* context, ORVICA_HWND, unsigned message, uintptr_t, intptr_t) {
    auto* collected = static_cast<Collected*>(context);
    std::lock_guard lock(collected->mutex);
    collected->messages.push_back(message);
    collected->thread = std::this_thread::get_id();
    collected->cv.notify_all();
}

// Message 1 is queued before the callback exists, so this checks that already queued messages are
// handed to the callback first, ahead of messages 2 to 50.
TEST_F(Window, CallbackReceivesQueuedAndLaterMessagesInOrderOffThePostingThread) {
    OrvicaWnd_PostMessage(m_window, 1, 0, 0);
    Collected collected;
    ASSERT_EQ(OrvicaWnd_SetCallback(m_window, &Collect, &collected), 1);
    for (unsigned m = 2; m <= 50; ++m)
        PostWindowMessage(m_window, m, 0, 0);
    std::unique_lock lock(collected.mutex);
    // The predicate waits for exactly 50 deliveries; wait_for returns false after 10 s, and the
    // lock stays held during the checks so the callback cannot append meanwhile.
    ASSERT_TRUE(collected.cv.wait_for(lock, std::chrono::seconds(10), [&] { return collected.messages.size() == 50; }));
    for (unsigned m = 1; m <= 50; ++m)
        EXPECT_EQ(collected.messages[m - 1], m);
    EXPECT_NE(collected.thread, std::this_thread::get_id());
}

// After the callback is cleared, a post must be readable again through OrvicaWnd_WaitMessage.
TEST_F(Window, RemovingTheCallbackQueuesAgain) {
    Collected collected;
    OrvicaWnd_SetCallback(m_window, &Collect, &collected);
    OrvicaWnd_SetCallback(m_window, nullptr, nullptr);
    OrvicaWnd_PostMessage(m_window, 5, 0, 0);
    OrvicaMessage message{};
    ASSERT_EQ(OrvicaWnd_WaitMessage(m_window, &message, 1000), 1);
    EXPECT_EQ(message.message, 5u);
}

// result stays -1 until the callback has run, which is what the test waits on.
struct DestroyResult {
    std::mutex mutex;
    std::condition_variable cv;
    int result = -1;
};

// Destroys the very window whose message it is handling, then publishes the return value under the
// lock.
void DestroyFromCallback(void* context, ORVICA_HWND window, unsigned, uintptr_t, intptr_t) {
    auto* state = static_cast<DestroyResult*>(context);
    const int result = OrvicaWnd_Destroy(window);
    std::lock_guard lock(state->mutex);
    state->result = result;
    state->cv.notify_all();
}

TEST(WindowLifetime, DestroyFromInsideItsOwnCallback) {
    ORVICA_HWND window = OrvicaWnd_Create();
    DestroyResult state;
    OrvicaWnd_SetCallback(window, &DestroyFromCallback, &state);
    OrvicaWnd_PostMessage(window, 1, 0, 0);
    std::unique_lock lock(state.mutex);
    ASSERT_TRUE(state.cv.wait_for(lock, std::chrono::seconds(10), [&] { return state.result != -1; }));
    EXPECT_EQ(state.result, 1);
    // After destroy the handle answers -1 like any unknown handle.
    EXPECT_EQ(OrvicaWnd_PendingMessages(window), -1);
}

// state reads 1 while the callback runs and 2 only once it has returned.
void SlowCallback(void* context, ORVICA_HWND, unsigned, uintptr_t, intptr_t) {
    auto* state = static_cast<std::atomic<int>*>(context);
    state->store(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state->store(2);
}

TEST(WindowLifetime, DestroyWaitsForARunningCallback) {
    ORVICA_HWND window = OrvicaWnd_Create();
    std::atomic<int> state{0};
    OrvicaWnd_SetCallback(window, &SlowCallback, &state);
    OrvicaWnd_PostMessage(window, 1, 0, 0);
    // Spinning until state leaves 0 guarantees destroy is called while the callback is sleeping.
    while (state.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(OrvicaWnd_Destroy(window), 1);
    // The application may free the callback's context now.
    EXPECT_EQ(state.load(), 2);
}

TEST(WindowLifetime, DestroyWakesAWaiter) {
    ORVICA_HWND window = OrvicaWnd_Create();
    // Starts at 5 so a waiter that never returned is told apart from 0 or -1.
    std::atomic<int> result{5};
    std::thread waiter([&] {
        OrvicaMessage message{};
        result = OrvicaWnd_WaitMessage(window, &message, ORVICA_WAIT_INFINITE);
    });
    // The waiter may or may not have looked the window up yet; either way it
    // must come back with -1.
    EXPECT_EQ(OrvicaWnd_Destroy(window), 1);
    waiter.join();
    EXPECT_EQ(result.load(), -1);
}

// A destroyed handle, null and a made-up value must all behave alike: every call reports failure
// and none crashes, PostWindowMessage included although it returns nothing checked here.
TEST(WindowLifetime, UnknownAndDestroyedWindowsAreHarmless) {
    ORVICA_HWND window = OrvicaWnd_Create();
    ASSERT_EQ(OrvicaWnd_Destroy(window), 1);
    OrvicaMessage message{};
    for (ORVICA_HWND bad : {window, static_cast<ORVICA_HWND>(nullptr), reinterpret_cast<ORVICA_HWND>(0x1234)}) {
        PostWindowMessage(bad, 0x8003, 0, 1);
        EXPECT_EQ(OrvicaWnd_Destroy(bad), 0);
        EXPECT_EQ(OrvicaWnd_WaitMessage(bad, &message, 0), -1);
        EXPECT_EQ(OrvicaWnd_GetFd(bad), -1);
        EXPECT_EQ(OrvicaWnd_PendingMessages(bad), -1);
        EXPECT_EQ(OrvicaWnd_SetCallback(bad, &Collect, nullptr), 0);
        EXPECT_EQ(OrvicaWnd_PostMessage(bad, 1, 0, 0), 0);
    }
    // A new window never takes a destroyed one's handle.
    ORVICA_HWND next = OrvicaWnd_Create();
    EXPECT_NE(next, window);
    OrvicaWnd_Destroy(next);
}

TEST_F(Window, NullMessagePointerIsRefused) {
    OrvicaWnd_PostMessage(m_window, 1, 0, 0);
    // A null output is refused without taking the message, so it is still counted afterwards.
    EXPECT_EQ(OrvicaWnd_WaitMessage(m_window, nullptr, 0), -1);
    EXPECT_EQ(OrvicaWnd_PendingMessages(m_window), 1);
}

// Passes if nothing crashes or hangs while the poster keeps hitting windows that the main thread
// is destroying one by one.
TEST(WindowLifetime, PostingWhileWindowsAreDestroyedOnOtherThreads) {
    std::atomic<bool> stop{false};
    std::vector<ORVICA_HWND> windows(8);
    for (auto& w : windows)
        w = OrvicaWnd_Create();
    std::thread poster([&] {
        while (!stop)
            for (auto w : windows)
                PostWindowMessage(w, 0x8002, 0, 0);
    });
    for (auto& w : windows) {
        std::this_thread::yield();
        OrvicaWnd_Destroy(w);
    }
    stop = true;
    poster.join();
}

// ---- Device change notification ------------------------------------------------

TEST_F(Window, RegisteredWindowsHearOfArrivalAndRemovalOncePerChange) {
    // Never registered, so it must receive nothing from any broadcast.
    ORVICA_HWND other = OrvicaWnd_Create();
    RegisterDeviceNotification(m_window);
    // Registrations are counted: after the first unregister the window still hears the removal,
    // and only the second one stops it; two registrations still give one message per broadcast.
    RegisterDeviceNotification(m_window);  // a second camera with the same window
    BroadcastDeviceChange(kDeviceArrival);
    UnregisterDeviceNotification(m_window);
    BroadcastDeviceChange(kDeviceRemoval);
    UnregisterDeviceNotification(m_window);
    BroadcastDeviceChange(kDeviceArrival);

    std::vector<uintptr_t> events;
    OrvicaMessage message{};
    while (OrvicaWnd_WaitMessage(m_window, &message, 0) == 1) {
        EXPECT_EQ(message.message, unsigned{kMessageDeviceChange});
        events.push_back(message.wParam);
    }
    // Exactly one message per broadcast made while registered; the last arrival, after both
    // unregisters, must not appear.
    EXPECT_EQ(events, (std::vector<uintptr_t>{kDeviceArrival, kDeviceRemoval}));
    EXPECT_EQ(OrvicaWnd_PendingMessages(other), 0) << "an unregistered window was told";
    OrvicaWnd_Destroy(other);
}

TEST(DeviceNotification, CameraRegistersItsNotificationWindow) {
    ORVICA_HWND window = OrvicaWnd_Create();
    // Initialize registers this window, so a broadcast with no camera attached still reaches it.
    const int handle = Orvica_Initialize(window);
    BroadcastDeviceChange(kDeviceRemoval);
    OrvicaMessage message{};
    ASSERT_EQ(OrvicaWnd_WaitMessage(window, &message, 1000), 1);
    EXPECT_EQ(message.message, unsigned{ORVICA_MSG_DEVICE_CHANGE});
    EXPECT_EQ(message.wParam, uintptr_t{ORVICA_DEVICE_REMOVAL});
    // Release must undo the registration, so the later arrival finds an empty queue.
    Orvica_Release(handle);
    BroadcastDeviceChange(kDeviceArrival);
    EXPECT_EQ(OrvicaWnd_PendingMessages(window), 0) << "a released camera's window is still registered";
    OrvicaWnd_Destroy(window);
}

}  // namespace
}  // namespace orvica::platform
