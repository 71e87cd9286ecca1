#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "imaging/bayer_converter.h"
#include "imaging/image_buffer.h"
#include "platform/critical_section.h"

namespace orvica {

// Conversion settings of one frame, filled by the camera instance from its
// fields before each frame (the application may change them between frames).
struct FrameSettings {
    int outputType = 0;  // 0..5: 8, 16, 24, 32, 48, 64 bits per pixel
    int bayerPhase = 0;  // layout of the first cell of the unmirrored frame
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    // Whether the device mirrors in hardware (true: horizontal asked, false:
    // vertical); those directions are not mirrored again here. Empty: the
    // device mirrors nothing.
    std::function<bool(bool horizontal)> hardwareMirrors;
    BayerGains gains;               // measured gains are written back here
    bool autoWhiteBalance = false;  // re-measure red and blue on every frame
    int subSampleMode = 0;          // bit 0x10 skips the hot-pixel filter
    bool maskFilter = false;        // flat-field correction
    bool dotFilter = false;         // defect correction
    int grayMode = 0;               // 0 off, 1 per-site gain and offset, 2 gray from colour
};

// The instance's images the pipeline works on, borrowed; indexed by output
// type. Types 0 and 1 are the 8- and 16-bit raw buffers themselves.
struct FrameBuffers {
    std::array<ImageBuffer*, 6> byType{};
    ImageBuffer* work = nullptr;  // shaped like the current output image

    ImageBuffer* Raw(int outputType) const {
        return (outputType == 1 || outputType == 4 || outputType == 5) ? byType[1] : byType[0];
    }
};

// Steps of the per-frame pipeline that belong to other parts of the camera
// (automatic exposure, reference-frame corrections, gray processing, the
// image adjustments). Each is called in its place in the pipeline and does
// nothing unless overridden.
class FramePipelineHooks {
public:
    virtual ~FramePipelineHooks() = default;
    virtual void AutoExposureStep(const ImageBuffer& raw) { (void)raw; }
    // Called under the image lock, only while the mask filter is on.
    virtual void FlatField(ImageBuffer& raw) { (void)raw; }
    // Called under the image lock, only while the dot filter is on.
    virtual void DefectCorrection(ImageBuffer& raw, int threshold) { (void)raw, (void)threshold; }
    // Output types 0 and 1 with a gray mode other than 0.
    virtual void GrayProcessing(ImageBuffer& raw, const FrameSettings& settings, const FrameBuffers& buffers) {
        (void)raw, (void)settings, (void)buffers;
    }
    // Hue and saturation, gamma, contrast, sharpness, brightness on the output.
    virtual void Adjustments(ImageBuffer& output, const FrameSettings& settings, const FrameBuffers& buffers) {
        (void)output, (void)settings, (void)buffers;
    }
    // Automatic white balance measured new gains (already in settings.gains).
    virtual void GainsMeasured(const BayerGains& gains) { (void)gains; }
};

struct FrameOutcome {
    bool processed = false;  // false: no raw buffer or output type outside 0..5
    int hotPixelsReplaced = 0;
    bool gainsMeasured = false;
};

// The per-frame pipeline: raw sensor frame in, output image of the current
// output type out. Runs on the acquisition thread; the caller holds the frame
// lock around it.
class FrameProcessor {
public:
    // imageLock: taken around the reference-frame corrections, shared with
    // the loading and updating of the reference frames. May be null.
    explicit FrameProcessor(FramePipelineHooks& hooks, platform::CriticalSection* imageLock = nullptr)
        : m_hooks(hooks), m_imageLock(imageLock) {}
    FrameProcessor(const FrameProcessor&) = delete;
    FrameProcessor& operator=(const FrameProcessor&) = delete;

    FrameOutcome ProcessFrame(FrameSettings& settings, const FrameBuffers& buffers);

    // White balance (when on) and demosaic of raw into a colour output image,
    // with the phase adjusted for the mirrors; the raw frame is taken as
    // already mirrored. Returns 1 when the image was converted, 0 when the
    // buffers do not fit.
    int ConvertBayer(ImageBuffer& output, const ImageBuffer& raw, FrameSettings& settings);

    // Phase of the frame once the given mirrors have been applied.
    static int PhaseAfterMirrors(const FrameSettings& settings, const ImageBuffer& raw, bool hardwareOnly);

private:
    FramePipelineHooks& m_hooks;
    platform::CriticalSection* m_imageLock;
    bool m_gainsMeasured = false;
};

}  // namespace orvica
