// The camera instance streaming from a simulated camera through the public
// calls: selection at start, callback preview, snapshots, image copies, the
// state rules of acquisition and its failures.

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OrvicaSdk.h"
#include "OrvicaSim.h"

namespace {

using Codes = std::vector<int>;
using Clock = std::chrono::steady_clock;

// A 640 x 480 top-down 24-bit frame takes 921600 bytes, since each 1920-byte row needs no padding.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrame24 = kWidth * kHeight * 3;

// The window used by most tests: a quarter-resolution cut over the left
// part of the chart, so 640 x 480 output pixels show whole patches.
constexpr int kStartY = 400;
// Sub-sample mode n divides the window by 1 << n in each direction, as
// SubSampleModesDivideTheWindow shows. Mode 2 turns a 2560 x 1920 window into 640 x 480.
constexpr int kSubSampleQuarter = 2;

// Counts the entries of /proc/self/task that do not start with '.', one for each thread of the
// process. It returns 0 when the directory cannot be opened.
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// One simulated camera plugged in for the test and a camera handle that
// selected it at initialisation. Frames go to a window of their own so the
// error notifications do not mix with them.
class SimulatedCamera : public ::testing::Test {
protected:
    void SetUp() override {
        m_camera = OrvicaSim_Plug(0x3020);
        // The plug call returns a negative value when it fails.
        ASSERT_GE(m_camera, 0);
        m_notify = OrvicaWnd_Create();
        m_frames = OrvicaWnd_Create();
        m_handle = Orvica_Initialize(m_notify);
        ASSERT_NE(m_handle, 0);
        // Initialize takes the notification window. A clear error queue right after it shows that
        // the one plugged camera was selected.
        ASSERT_EQ(Orvica_GetLastError(m_handle), 0) << "the single camera is selected";
    }

    void TearDown() override {
        // Tests that release the handle themselves set m_handle to 0, so it is not released twice.
        if (m_handle != 0) {
            EXPECT_EQ(Orvica_Release(m_handle), 1);
        }
        OrvicaWnd_Destroy(m_frames);
        OrvicaWnd_Destroy(m_notify);
        OrvicaSim_Unplug(m_camera);
    }

    void UseQuarterWindow(int bits) {
        // The window is 2560 x 1920 sensor pixels starting at column 0 and row kStartY. The next
        // call divides it by four into 640 x 480.
        ASSERT_EQ(Orvica_SetCaptureWindowEx(m_handle, 4608, 0, kWidth * 4, 3288, kStartY, kHeight * 4), 1);
        ASSERT_EQ(Orvica_SetSubSample(m_handle, kSubSampleQuarter), 1);
        ASSERT_EQ(Orvica_SetColorMode(m_handle, bits), 1);
    }

    std::vector<int> RecordedErrors() {
        std::vector<int> codes;
        // Each GetLastError call yields one recorded code until it returns 0. The vector keeps the
        // order in which they are yielded, and the queue is left empty, so later checks see only
        // new codes.
        for (int code = Orvica_GetLastError(m_handle); code != 0; code = Orvica_GetLastError(m_handle))
            codes.push_back(code);
        return codes;
    }

    // The next frame message within the deadline; false when none came.
    bool NextFrameMessage(OrvicaMessage& message, int deadlineMs = 10000) {
        const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
        while (Clock::now() < end) {
            // The wait gets only the time that is left, so non-frame messages never extend the
            // overall deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            // Any result other than 1 means no message arrived in time, and that ends the search.
            if (OrvicaWnd_WaitMessage(m_frames, &message, static_cast<unsigned>(left > 0 ? left : 0)) != 1)
                return false;
            if (message.message == ORVICA_MSG_FRAME)
                return true;
        }
        return false;
    }

    // Waits for a frame message with a frame record (not a failure code).
    const FrameInfo* NextFrame(int deadlineMs = 10000) {
        OrvicaMessage message{};
        while (NextFrameMessage(message, deadlineMs)) {
            // A zero wParam marks a failure message carrying its code in lParam. Such messages are
            // skipped here; a nonzero wParam points to the frame record.
            if (message.wParam != 0)
                return reinterpret_cast<const FrameInfo*>(message.wParam);
        }
        return nullptr;
    }

    int m_camera = -1;
    ORVICA_HWND m_notify = nullptr;
    ORVICA_HWND m_frames = nullptr;
    int m_handle = 0;
};

// Mean blue, green and red of a 16 x 16 block of a top-down 24-bit image.
std::array<int, 3> BlockMean(const std::vector<unsigned char>& image, int cx, int cy) {
    // 16 x 16 = 256 pixels, hence the division by 256. The centre must be at least 8 pixels from
    // each edge, because nothing is clipped.
    std::array<long, 3> sum{};
    for (int y = cy - 8; y < cy + 8; ++y)
        for (int x = cx - 8; x < cx + 8; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += image[(static_cast<size_t>(y) * kWidth + x) * 3 + c];
    return {static_cast<int>(sum[0] / 256), static_cast<int>(sum[1] / 256), static_cast<int>(sum[2] / 256)};
}

// The third band of the chart holds blue, green and red patches side by
// side, 768 sensor pixels wide; the band's middle is at sensor row 1232.
void ExpectPrimariesInTheirChannels(const std::vector<unsigned char>& image, bool rotated = false) {
    // Sensor row 1232 minus the window start of 400, divided by four, gives output row 208.
    const int row = (1232 - kStartY) / 4;
    struct Patch {
        const char* name;
        int sensorX;
        int channel;  // 0 blue, 1 green, 2 red
    };
    const Patch patches[] = {{"blue", 384, 0}, {"green", 1152, 1}, {"red", 1920, 2}};
    for (const Patch& patch : patches) {
        // The window starts at sensor column 0, so the patches land at output columns 96, 288 and
        // 480.
        const int x = patch.sensorX / 4;
        // A 180-degree turn maps (x, row) to (639 - x, 479 - row).
        const auto mean = rotated ? BlockMean(image, kWidth - 1 - x, kHeight - 1 - row) : BlockMean(image, x, row);
        for (int c = 0; c < 3; ++c)
            if (c != patch.channel) {
                // The patch's own channel must exceed each of the other two by more than 10.
                EXPECT_GT(mean[patch.channel], mean[c] + 10)
                    << patch.name << " patch: B " << mean[0] << " G " << mean[1] << " R " << mean[2];
            }
    }
}

TEST_F(SimulatedCamera, CallbackPreviewPostsFramesAndFillsTheBuffer) {
    UseQuarterWindow(24);
    std::vector<unsigned char> buffer(kFrame24, 0);
    ASSERT_EQ(Orvica_CallBackPreview(m_handle, m_frames, buffer.data(), kFrame24, 1), 1);

    const FrameInfo* info = NextFrame();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->reserved0, 0u);
    EXPECT_EQ(info->width, kWidth);
    EXPECT_EQ(info->height, kHeight);
    EXPECT_EQ(info->bitsPerPixel, 24);
    // The record points to the caller's buffer, so each frame is written straight into it.
    EXPECT_EQ(info->buffer, buffer.data());

    // The rate is measured once more than a second has passed.
    int rate = 0;
    // frameRate stays 0 until it is measured, and the 15-second bound keeps the loop from spinning
    // forever.
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (rate == 0 && Clock::now() < end) {
        const FrameInfo* next = NextFrame();
        ASSERT_NE(next, nullptr);
        rate = next->frameRate;
    }
    EXPECT_GT(rate, 0);
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
    // After the stop, the buffer still holds the last frame that was delivered.
    ExpectPrimariesInTheirChannels(buffer);
    EXPECT_EQ(RecordedErrors(), Codes{});
}

// An application session: two seconds of preview, a snapshot, release.
TEST_F(SimulatedCamera, TwoSecondsOfPreviewThenASnapshot) {
    UseQuarterWindow(24);
    std::vector<unsigned char> buffer(kFrame24, 0);
    ASSERT_EQ(Orvica_CallBackPreview(m_handle, m_frames, buffer.data(), kFrame24, 1), 1);
    int frames = 0, failures = 0;
    const auto end = Clock::now() + std::chrono::seconds(2);
    OrvicaMessage message{};
    while (Clock::now() < end) {
        // Waits of 100 ms let the loop check the 2-second end regularly while no messages arrive.
        if (OrvicaWnd_WaitMessage(m_frames, &message, 100) != 1)
            continue;
        if (message.message == ORVICA_MSG_FRAME)
            (message.wParam != 0 ? frames : failures)++;
    }
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
    EXPECT_GT(frames, 1);
    EXPECT_EQ(failures, 0);
    // Zeroing the buffer means the colour check can only pass if the snapshot really wrote into
    // it.
    std::fill(buffer.begin(), buffer.end(), 0);
    ASSERT_EQ(Orvica_SnapShot(m_handle, buffer.data(), kFrame24, 1), 1);
    ExpectPrimariesInTheirChannels(buffer);
    EXPECT_EQ(Orvica_Release(m_handle), 1);
    // Prevents TearDown from releasing the handle a second time.
    m_handle = 0;
}

TEST_F(SimulatedCamera, SnapShotFillsTheBufferAndGetImageCopiesTheSameFrame) {
    UseQuarterWindow(24);
    std::vector<unsigned char> snap(kFrame24, 0), copy(kFrame24, 0);
    ASSERT_EQ(Orvica_SnapShot(m_handle, snap.data(), kFrame24, 1), 1) << Orvica_GetLastError(m_handle);
    ExpectPrimariesInTheirChannels(snap);
    ASSERT_EQ(Orvica_GetImage(m_handle, copy.data(), kFrame24, 1), 1);
    // GetImage hands out the same frame that the snapshot took, byte for byte.
    EXPECT_EQ(copy, snap);

    // Bottom-up copies hold the same rows in reverse order.
    std::vector<unsigned char> bottomUp(kFrame24, 0);
    ASSERT_EQ(Orvica_GetImage(m_handle, bottomUp.data(), kFrame24, 0), 1);
    // The first bottom-up row must equal the last top-down row, which starts at (480 - 1) * 1920
    // bytes.
    EXPECT_EQ(std::memcmp(bottomUp.data(), snap.data() + (kHeight - 1) * kWidth * 3, kWidth * 3), 0);

    EXPECT_EQ(Orvica_GetImage(m_handle, copy.data(), kFrame24 - 1, 1), 0);
    EXPECT_EQ(Orvica_GetImage(m_handle, nullptr, kFrame24, 1), 0);
    // The buffer one byte short and the null buffer each record one ORVICA_ERROR_BUFFER.
    EXPECT_EQ(RecordedErrors(), (Codes{ORVICA_ERROR_BUFFER, ORVICA_ERROR_BUFFER}));
}

// Both mirrors turn the picture by 180 degrees; the colours stay with their
// patches (the demosaic follows the moved Bayer phase).
TEST_F(SimulatedCamera, BothMirrorsRotateThePictureAndKeepItsColours) {
    UseQuarterWindow(24);
    ASSERT_EQ(Orvica_SetMirrorH(m_handle, 1), 1);
    ASSERT_EQ(Orvica_SetMirrorV(m_handle, 1), 1);
    std::vector<unsigned char> image(kFrame24, 0);
    ASSERT_EQ(Orvica_SnapShot(m_handle, image.data(), kFrame24, 1), 1);
    ExpectPrimariesInTheirChannels(image, true);
}

// Automatic white balance measures on each frame and the instance keeps
// the measured gains, as the application reads them back.
TEST_F(SimulatedCamera, AutomaticWhiteBalanceLeavesItsGainsInTheInstance) {
    UseQuarterWindow(24);
    // Gains are read back after the snapshot. Green is always 100, and red and blue stay within
    // the 1 to 400 range of the measurement.
    ASSERT_EQ(Orvica_SetBayerGainAuto(m_handle, 1), 1);
    std::vector<unsigned char> image(kFrame24, 0);
    ASSERT_EQ(Orvica_SnapShot(m_handle, image.data(), kFrame24, 1), 1);
    int flag = 0;
    const int red = Orvica_GetBayerGainRed(m_handle, &flag);
    const int blue = Orvica_GetBayerGainBlue(m_handle, &flag);
    EXPECT_EQ(Orvica_GetBayerGainGreen(m_handle, &flag), 100);
    EXPECT_TRUE(red != 100 || blue != 100) << red << " " << blue;
    EXPECT_GT(red, 0);
    EXPECT_LE(red, 400);
    EXPECT_GT(blue, 0);
    EXPECT_LE(blue, 400);
}

TEST_F(SimulatedCamera, SnapShotInEachOutputTypeFillsItsBitsPerPixel) {
    // Without SetSubSample this expects a 320 x 240 frame from a 320 x 240 window.
    ASSERT_EQ(Orvica_SetCaptureWindowEx(m_handle, 4608, 0, 320, 3288, 0, 240), 1);
    for (int bits : {8, 16, 24, 32, 48, 64}) {
        ASSERT_EQ(Orvica_SetColorMode(m_handle, bits), 1);
        // For example, 8 bits need 76800 bytes and 64 bits need 614400.
        const size_t bytes = size_t(320) * 240 * bits / 8;
        // The extra 0xEE byte past the declared size detects any write beyond the image.
        std::vector<unsigned char> image(bytes + 1, 0xEE);
        ASSERT_EQ(Orvica_SnapShot(m_handle, image.data(), static_cast<int>(bytes), 1), 1) << bits << " " << ::testing::PrintToString(RecordedErrors());
        EXPECT_EQ(image[bytes], 0xEE) << bits << ": nothing past the image";
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i)
            nonZero += image[i] != 0;
        // More than a quarter of the bytes being nonzero shows that the whole image was filled.
        EXPECT_GT(nonZero, bytes / 4) << bits;
    }
    EXPECT_EQ(RecordedErrors(), Codes{});
}

// Each sub-sample mode divides the window into the same 320 x 240 frame.
TEST_F(SimulatedCamera, SubSampleModesDivideTheWindow) {
    ASSERT_EQ(Orvica_SetColorMode(m_handle, 8), 1);
    for (int mode : {0, 1, 2}) {
        ASSERT_EQ(Orvica_SetSubSample(m_handle, mode), 1);
        // The window grows with the mode: 320 x 240, 640 x 480 and 1280 x 960 all reduce to 320 x
        // 240.
        ASSERT_EQ(Orvica_SetCaptureWindowEx(m_handle, 4608, 0, 320 << mode, 3288, 0, 240 << mode), 1);
        std::vector<unsigned char> image(320 * 240 + 1, 0xEE);
        EXPECT_EQ(Orvica_SnapShot(m_handle, image.data(), 320 * 240, 1), 1) << mode;
        EXPECT_EQ(image.back(), 0xEE) << mode;
        EXPECT_EQ(Orvica_SnapShot(m_handle, image.data(), 320 * 240 - 1, 1), 0) << mode << ": buffer one byte short";
        // Successful snapshots record nothing, so these six codes all come from the short buffer.
        // Reading them here also empties the queue before the next mode.
        EXPECT_EQ(RecordedErrors(), (Codes{8, 5, 5, 5, 5, 5})) << mode;
    }
}

TEST_F(SimulatedCamera, CaptureThenStartPreviewRecordsOne) {
    UseQuarterWindow(8);
    ASSERT_EQ(Orvica_Capture(m_handle), 1);
    // A second Capture on an already captured handle still succeeds.
    EXPECT_EQ(Orvica_Capture(m_handle), 1);
    // Starting a preview on top of a prepared capture is refused and records
    // ORVICA_ERROR_NO_DEVICE.
    EXPECT_EQ(Orvica_StartPreview(m_handle), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_NO_DEVICE});
    // A prepared capture takes single frames without preparing again.
    std::vector<unsigned char> image(kWidth * kHeight);
    EXPECT_EQ(Orvica_SnapShot(m_handle, image.data(), static_cast<int>(image.size()), 1), 1);
    // StopPreview also ends the capture state, after which StartPreview succeeds again.
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
    EXPECT_EQ(Orvica_StartPreview(m_handle), 1);
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
    EXPECT_EQ(RecordedErrors(), Codes{});
}

TEST_F(SimulatedCamera, StartPreviewTwiceStartsOneThread) {
    UseQuarterWindow(8);
    ASSERT_EQ(Orvica_StartPreview(m_handle), 1);
    const int threads = ThreadCount();
    EXPECT_EQ(Orvica_StartPreview(m_handle), 1);
    // The second start returns 1 without adding a thread to the process.
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
    EXPECT_EQ(RecordedErrors(), Codes{});
}

// Five refused attempts while previewing, then 8; the preview's transfer is
// left running and frames keep coming.
TEST_F(SimulatedCamera, SnapShotWhilePreviewingRecordsOneFiveTimesThenEightAndKeepsStreaming) {
    UseQuarterWindow(8);
    // A null buffer of size 0 gets frame messages without any image copy.
    ASSERT_EQ(Orvica_CallBackPreview(m_handle, m_frames, nullptr, 0, 0), 1);
    ASSERT_NE(NextFrame(), nullptr);
    std::vector<unsigned char> image(kWidth * kHeight);
    EXPECT_EQ(Orvica_SnapShot(m_handle, image.data(), static_cast<int>(image.size()), 1), 0);
    EXPECT_EQ(RecordedErrors(), (Codes{8, 1, 1, 1, 1, 1}));

    // Dropping the queued messages makes the next frame one delivered after the refused snapshot.
    while (OrvicaWnd_PendingMessages(m_frames) > 0) {
        OrvicaMessage drop;
        OrvicaWnd_WaitMessage(m_frames, &drop, 0);
    }
    EXPECT_NE(NextFrame(), nullptr) << "the preview still streams";
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
}

TEST_F(SimulatedCamera, TransferFailureEndsTheThreadAndKeepsTheStateUntilStopPreview) {
    UseQuarterWindow(8);
    ASSERT_EQ(Orvica_CallBackPreview(m_handle, m_frames, nullptr, 0, 0), 1);
    ASSERT_NE(NextFrame(), nullptr);
    // The simulator fails the next 1000 header reads, which is enough to make the transfer fail.
    ASSERT_EQ(OrvicaSim_FailHeaderReads(m_camera, 1000), 1);

    OrvicaMessage message{};
    bool failed = false;
    while (!failed && NextFrameMessage(message))
        failed = message.wParam == 0 && message.lParam == ORVICA_ERROR_TRANSFER;
    ASSERT_TRUE(failed);
    // The failures are cleared again, so if no frames arrive afterwards it is because the thread
    // ended and not because reads keep failing.
    OrvicaSim_FailHeaderReads(m_camera, 0);
    // The acquisition ended: no more frames arrive.
    EXPECT_FALSE(NextFrameMessage(message, 300));
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_TRANSFER});
    // Still continuous: a capture is refused until the preview is stopped.
    EXPECT_EQ(Orvica_Capture(m_handle), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_NO_DEVICE});
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
    EXPECT_EQ(Orvica_Capture(m_handle), 1);
}

TEST_F(SimulatedCamera, UnplugDuringPreviewThenReleaseReturnsPromptly) {
    UseQuarterWindow(8);
    ASSERT_EQ(Orvica_CallBackPreview(m_handle, m_frames, nullptr, 0, 0), 1);
    ASSERT_NE(NextFrame(), nullptr);
    ASSERT_EQ(OrvicaSim_Unplug(m_camera), 1);
    const auto start = Clock::now();
    // Release must return within 10 seconds even though the camera is gone while the preview runs.
    EXPECT_EQ(Orvica_Release(m_handle), 1);
    m_handle = 0;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(SimulatedCamera, StopPreviewAndCloseAfterUnplugReturn) {
    UseQuarterWindow(8);
    ASSERT_EQ(Orvica_StartPreview(m_handle), 1);
    ASSERT_EQ(OrvicaSim_Unplug(m_camera), 1);
    // After an unplug, StopPreview and Close both still return 1.
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
    EXPECT_EQ(Orvica_Close(m_handle), 1);
    EXPECT_EQ(Orvica_Capture(m_handle), 0);
    // Capture on the closed handle records ORVICA_ERROR_OPEN, the only code left in the queue.
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_OPEN});
}

TEST_F(SimulatedCamera, StopPreviewFromSeveralThreadsAtOnce) {
    UseQuarterWindow(8);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(Orvica_StartPreview(m_handle), 1);
        std::vector<std::thread> stoppers;
        for (int i = 0; i < 4; ++i)
            stoppers.emplace_back([this] { EXPECT_EQ(Orvica_StopPreview(m_handle), 1); });
        for (auto& t : stoppers)
            t.join();
    }
    EXPECT_EQ(RecordedErrors(), Codes{});
}

TEST_F(SimulatedCamera, PreviewWithAPlacementNeedsTheWindowItCannotHave) {
    // A placement with nonzero size but no window makes Preview fail with ORVICA_ERROR_WINDOW.
    ASSERT_EQ(Orvica_SetPreviewWindow(m_handle, nullptr, 0, 0, 320, 240), 1);
    EXPECT_EQ(Orvica_Preview(m_handle), 0);
    EXPECT_EQ(RecordedErrors(), Codes{ORVICA_ERROR_WINDOW});
    // A placement of zero size lets Preview run without a window.
    ASSERT_EQ(Orvica_SetPreviewWindow(m_handle, nullptr, 0, 0, 0, 0), 1);
    UseQuarterWindow(8);
    EXPECT_EQ(Orvica_Preview(m_handle), 1);
    EXPECT_EQ(Orvica_Close(m_handle), 1);
}

TEST_F(SimulatedCamera, CopyFailureIsPostedAndRecordedAndPreviewGoesOn) {
    UseQuarterWindow(24);
    std::vector<unsigned char> small(16);
    // 16 bytes cannot hold a 640 x 480 24-bit frame, so every frame's copy fails.
    ASSERT_EQ(Orvica_CallBackPreview(m_handle, m_frames, small.data(), static_cast<int>(small.size()), 1), 1);
    OrvicaMessage message{};
    bool copyFailed = false;
    while (!copyFailed && NextFrameMessage(message))
        copyFailed = message.wParam == 0 && message.lParam == ORVICA_ERROR_BUFFER;
    EXPECT_TRUE(copyFailed);
    // Frame records still arrive after copy failures, so the preview carries on.
    EXPECT_NE(NextFrame(), nullptr);
    EXPECT_EQ(Orvica_StopPreview(m_handle), 1);
    const Codes codes = RecordedErrors();
    ASSERT_FALSE(codes.empty());
    // Only the first code is checked, because each failed frame may add another one.
    EXPECT_EQ(codes.front(), ORVICA_ERROR_BUFFER);
}

TEST_F(SimulatedCamera, SaveImageWritesTheNewestFrame) {
    UseQuarterWindow(24);
    // The save fails when the folder does not exist.
    EXPECT_EQ(Orvica_SaveImage(m_handle, "/nonexistent-folder/x.bmp", 0), 0);
    std::vector<unsigned char> image(kFrame24);
    ASSERT_EQ(Orvica_SnapShot(m_handle, image.data(), kFrame24, 1), 1);
    const std::string path = ::testing::TempDir() + "orvica_instance_save_" + std::to_string(::getpid()) + ".bmp";
    // The file holds the newest frame, here the snapshot.
    ASSERT_EQ(Orvica_SaveImage(m_handle, path.c_str(), 0), 1);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 0, SEEK_END);
    // The file must hold at least the 921600 bytes of the 24-bit frame.
    EXPECT_GE(std::ftell(file), kFrame24);
    std::fclose(file);
    std::remove(path.c_str());
}

}  // namespace
