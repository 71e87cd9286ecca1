/*
 * Implements snap: applies the capture settings, prepares one capture and takes the requested
 * frames, saving each in every chosen format under names built from a pattern. Option checks,
 * including clashing names and missing folders, all run before the camera is opened. Every exit
 * after the capture is prepared stops it through a local guard.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "OrvicaSdk.h"
#include "camera_session.h"
#include "capture_settings.h"
#include "commands.h"
#include "file_pattern.h"
#include "image_format.h"
#include "number_parse.h"
#include "stop_request.h"
#include "tool_error.h"

namespace orvica::tool {
namespace {

constexpr int kMaxFrames = 1000000;

std::vector<OptionDef> BuildSnapOptions() {
    // Capture options come first in the help, followed by the snap options.
    std::vector<OptionDef> defs(CaptureSettings::Options().begin(), CaptureSettings::Options().end());
    defs.push_back({"frames", 'n', "N", "number of frames to take (default 1)"});
    defs.push_back({"format", 'f', "LIST",
                    "image formats, comma-separated (default png):\nbmp, raw, jpg100 (jpg), jpg70, jpg20, png, "
                    "tif (tiff),\nthe codes 0 to 6, or all"});
    defs.push_back({"output", 'o', "PATTERN", "output file-name pattern (see above)"});
    return defs;
}

// Saving into a folder that does not exist fails without an error code; say
// which folder is missing instead of a bare failure.
void CheckFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A bare file name has no parent folder and goes unchecked. The error_code overload of
    // is_directory reports a failed check as false instead of throwing.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        throw ToolError(kExitFailure,
                        "cannot save '" + path + "': the folder '" + folder.string() + "' does not exist");
}

}  // namespace

std::span<const OptionDef> SnapOptions() {
    static const std::vector<OptionDef> kDefs = BuildSnapOptions();
    return kDefs;
}

int RunSnap(const CommandContext& context) {
    const Command& command = *FindCommand("snap");
    const std::optional<ParsedOptions> options = ParseCommandLine(command, context);
    if (!options)
        return kExitOk;
    RequireNoPositionals(*options, command.name);

    const CaptureSettings settings = CaptureSettings::FromOptions(*options);
    const int frames =
        static_cast<int>(ParseInteger(options->Value("frames").value_or("1"), 1, kMaxFrames, "--frames"));
    const std::vector<ImageFormat> formats = ParseFormatList(options->Value("format").value_or("png"));
    const FilePattern pattern(
        options->Value("output").value_or(formats.size() > 1 ? "frame-%03d-%f.%e" : "frame-%03d.%e"));
    if (frames > 1 && !pattern.HasFrameNumber())
        throw UsageError("snap: the output pattern needs %d (or %03d) to name more than one frame");
    // Only frame 0 is compared; two formats expanding to the same name would overwrite each other,
    // so the pattern is refused.
    std::set<std::string> names;
    for (const ImageFormat& format : formats)
        if (!names.insert(pattern.Expand(0, format)).second)
            throw UsageError("snap: the output pattern gives two formats the file name '" + pattern.Expand(0, format) +
                             "'; add %f to the pattern");

    for (const ImageFormat& format : formats)
        CheckFolder(pattern.Expand(0, format));

    CameraSession session;
    session.SelectCamera(DeviceNumber(*options, context));
    settings.Apply(session);
    const int handle = session.Handle();

    // A prepared capture lets every frame skip the preparation of buffers
    // and sensor window; stopping it is part of every exit below.
    session.ForgetErrors();
    session.Check(Orvica_Capture(handle), "preparing the capture");
    struct CaptureStop {
        int handle;
        ~CaptureStop() { Orvica_StopPreview(handle); }
    } captureStop{handle};

    const OutputGeometry geometry = CurrentOutputGeometry(session);
    std::printf("Camera %d: %d x %d, %d bits per pixel\n", session.SelectedCamera(), geometry.width, geometry.height,
                geometry.bitsPerPixel);
    // A stop request is seen only between frames, and the error says how many frames were
    // finished.
    for (int frame = 0; frame < frames; ++frame) {
        if (StopRequested())
            throw ToolError(kExitFailure, "stopped after " + std::to_string(frame) + " frames");
        session.ForgetErrors();
        session.Check(Orvica_SnapShot(handle, nullptr, 0, 0), "taking frame " + std::to_string(frame));
        for (const ImageFormat& format : formats) {
            const std::string path = pattern.Expand(frame, format);
            // The folder is checked again for each frame, since the frame number may place files
            // in other folders.
            CheckFolder(path);
            session.ForgetErrors();
            session.Check(Orvica_SaveImage(handle, path.c_str(), format.code),
                          "saving '" + path + "' (" + std::string(format.description) + ")");
            std::printf("%s\n", path.c_str());
        }
    }
    // When any format has code 1, the geometry read before the first frame is printed. Stride
    // rounds each row up to a multiple of 4 bytes: 1001 pixels at 24 bits is 3003 bytes, stored as
    // 3004.
    if (std::any_of(formats.begin(), formats.end(), [](const ImageFormat& f) { return f.code == 1; }))
        std::printf("Raw files: %d x %d, %d bits per pixel, %d bytes per row, top row first\n", geometry.width,
                    geometry.height, geometry.bitsPerPixel, geometry.Stride());
    return kExitOk;
}

}  // namespace orvica::tool
