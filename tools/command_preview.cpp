/*
 * Streams frames from the selected camera for a set time, then reports the frames received, the
 * received and camera-measured rates and the drops. Frame messages arrive on a message window that
 * the loop waits on in short slices. Device notifications are drained between waits so that an
 * unplug is seen. The loop ends on time, Ctrl-C, a transfer error or removal; the stream is
 * stopped and the summary printed before any failure is raised.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "OrvicaSdk.h"
#include "camera_session.h"
#include "capture_settings.h"
#include "commands.h"
#include "error_text.h"
#include "message_window.h"
#include "number_parse.h"
#include "stop_request.h"
#include "tool_error.h"

namespace orvica::tool {
namespace {

using Clock = std::chrono::steady_clock;

// Seven days, 604800 seconds: the upper bound for --seconds.
constexpr double kMaxSeconds = 7.0 * 24 * 3600;
// Short enough for Ctrl-C and the progress line to feel immediate.
constexpr unsigned kPollMs = 100;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

std::vector<OptionDef> BuildPreviewOptions() {
    std::vector<OptionDef> defs = {{"seconds", 't', "N", "how long to stream (default 5)"}};
    defs.insert(defs.end(), CaptureSettings::Options().begin(), CaptureSettings::Options().end());
    return defs;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

struct PreviewCounts {
    long frames = 0;
    long dropped = 0;
    int cameraRateTenths = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    Clock::time_point first{};
    Clock::time_point last{};

    // Frames per second between the first and the last frame received.
    double ReceivedRate() const {
        const double span = Seconds(last - first);
        // Counts intervals, not frames: 51 frames over 2 s gives 25 fps. One frame, or no elapsed
        // time, gives 0.
        return frames > 1 && span > 0.0 ? (frames - 1) / span : 0.0;
    }
};

// Stops the stream on every path out of the command; the callback window
// outlives it, so no frame is posted to a window already gone.
class StreamGuard {
public:
    explicit StreamGuard(int handle) : handle_(handle) {}
    ~StreamGuard() {
        if (handle_ != 0)
            Orvica_StopPreview(handle_);
    }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    // Zeroing the handle keeps the destructor from stopping the stream a second time; the returned
    // result lets the caller report a failed stop.
    int Stop() {
        const int result = Orvica_StopPreview(handle_);
        handle_ = 0;
        return result;
    }

private:
    int handle_;
};

}  // namespace

std::span<const OptionDef> PreviewOptions() {
    // Built once on first use; the returned span stays valid because the vector is static.
    static const std::vector<OptionDef> kDefs = BuildPreviewOptions();
    return kDefs;
}

int RunPreview(const CommandContext& context) {
    const Command& command = *FindCommand("preview");
    const std::optional<ParsedOptions> options = ParseCommandLine(command, context);
    if (!options)
        return kExitOk;
    RequireNoPositionals(*options, command.name);
    const CaptureSettings settings = CaptureSettings::FromOptions(*options);
    // --seconds defaults to 5 and must lie between 1 ms and a week.
    const double seconds = ParseDecimal(options->Value("seconds").value_or("5"), 0.001, kMaxSeconds, "--seconds");

    CameraSession session;
    session.SelectCamera(DeviceNumber(*options, context));
    // Settings are applied before the stream starts.
    settings.Apply(session);
    const int handle = session.Handle();

    MessageWindow frames;
    if (!frames.Valid())
        throw ToolError(kExitFailure, "cannot create a message window for the frames");
    session.Notifications().Discard();
    session.ForgetErrors();
    session.Check(Orvica_CallBackPreview(handle, frames.Handle(), nullptr, 0, 0), "starting the preview");
    StreamGuard stream(handle);

    const bool terminal = isatty(STDOUT_FILENO) != 0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point nextProgress = start + kProgressInterval;
    PreviewCounts counts;
    int failure = 0;
    bool unplugged = false;

    while (failure == 0 && !unplugged && !StopRequested()) {
        const Clock::time_point now = Clock::now();
        if (now >= end)
            break;
        const auto remainingMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // Never waits more than 100 ms or past the end. With 40 ms left it waits 40; with under 1
        // ms left, the truncated 0 is raised to 1.
        const unsigned timeout = static_cast<unsigned>(std::clamp<long long>(remainingMs, 1, kPollMs));
        if (const std::optional<OrvicaMessage> message = frames.Wait(timeout);
            message && message->message == ORVICA_MSG_FRAME) {
            // A nonzero wParam carries the frame record. A zero wParam with the transfer-error
            // code ends the loop; any other zero wParam counts as a dropped frame.
            if (message->wParam != 0) {
                // The record is overwritten by the next frame: read it now.
                const FrameInfo* info = reinterpret_cast<const FrameInfo*>(message->wParam);
                const Clock::time_point arrived = Clock::now();
                if (counts.frames == 0)
                    counts.first = arrived;
                counts.last = arrived;
                ++counts.frames;
                counts.cameraRateTenths = info->frameRate;
                counts.width = info->width;
                counts.height = info->height;
                counts.bitsPerPixel = info->bitsPerPixel;
            } else if (message->lParam == ORVICA_ERROR_TRANSFER) {
                failure = ORVICA_ERROR_TRANSFER;
            } else {
                ++counts.dropped;
            }
        }
        // Drains every queued notification without blocking; only a removal notice stops the loop.
        while (const std::optional<OrvicaMessage> note = session.Notifications().Wait(0))
            if (note->message == ORVICA_MSG_DEVICE_CHANGE && note->wParam == ORVICA_DEVICE_REMOVAL)
                unplugged = true;

        if (terminal && Clock::now() >= nextProgress) {
            // Advancing by the interval, not from now, keeps a steady redraw cadence.
            nextProgress += kProgressInterval;
            std::printf("\r%5.1f / %.1f s  frames %ld  %.1f fps  dropped %ld ", Seconds(Clock::now() - start), seconds,
                        counts.frames, counts.ReceivedRate(), counts.dropped);
            std::fflush(stdout);
        }
    }
    if (terminal)
        std::printf("\n");

    session.ForgetErrors();
    const int stopped = stream.Stop();
    frames.Discard();

    const double elapsed = Seconds(Clock::now() - start);
    // The summary is printed before any error is raised, so the counts show even when the command
    // fails.
    if (counts.frames > 0)
        std::printf("Frames: %d x %d, %d bits per pixel\n", counts.width, counts.height, counts.bitsPerPixel);
    std::printf("Received %ld frames in %.1f s: %.2f fps (camera measured %.1f fps), dropped %ld\n", counts.frames,
                elapsed, counts.ReceivedRate(), counts.cameraRateTenths / 10.0, counts.dropped);

    // Errors are raised in a fixed order: unplug, transfer failure, failed stop, then no frames at
    // all. A Ctrl-C run that got no frames still succeeds.
    if (unplugged)
        throw ToolError(kExitFailure, "the camera was unplugged");
    if (failure != 0)
        throw ToolError(kExitFailure, "streaming ended: " + DescribeErrorCode(failure));
    if (stopped == 0)
        session.Fail("stopping the preview");
    if (counts.frames == 0 && !StopRequested()) {
        char message[64];
        std::snprintf(message, sizeof message, "no frame arrived within %.1f s", elapsed);
        throw ToolError(kExitFailure, message);
    }
    return kExitOk;
}

}  // namespace orvica::tool
