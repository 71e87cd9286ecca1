#ifndef ORVICA_TOOL_CAPTURE_SETTINGS_H
#define ORVICA_TOOL_CAPTURE_SETTINGS_H

#include <optional>
#include <span>

#include "option_parser.h"

namespace orvica::tool {

class CameraSession;

// The capture options shared by `snap` and `preview`. Unset options leave
// the camera as it is (the SDK keeps each camera's settings between runs).
class CaptureSettings {
public:
    struct Window {
        int x, y, width, height;
    };

    static std::span<const OptionDef> Options();
    static CaptureSettings FromOptions(const ParsedOptions& options);

    // Sends the settings to the selected camera, in the order the camera
    // needs: the output format and sub-sampling before the window they size.
    void Apply(CameraSession& session) const;

private:
    std::optional<int> bitsPerPixel_;
    std::optional<int> subSample_;
    std::optional<Window> window_;
    std::optional<int> mirrorH_;
    std::optional<int> mirrorV_;
    std::optional<double> exposureMs_;
    std::optional<int> gain_;
};

// Output image geometry of the selected camera as its next frame will have it.
struct OutputGeometry {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int Stride() const { return (width * bitsPerPixel / 8 + 3) / 4 * 4; }
};
OutputGeometry CurrentOutputGeometry(CameraSession& session);

}  // namespace orvica::tool

#endif
