/*
 * Runs the per-frame pipeline on the raw frame in a fixed order: automatic exposure, then optional
 * flat-field and defect correction under the image lock, then the hot-pixel filter, then gray
 * processing. After that it mirrors in software whatever the device does not mirror itself, and
 * for colour types it white-balances and demosaics into the output image. The hooks then adjust
 * the output. The Bayer phase is worked out twice: once for the frame as read out, and once for
 * the fully mirrored frame.
 */
#include "imaging/frame_processor.h"

#include "imaging/bayer_phase.h"
#include "imaging/hot_pixel_filter.h"
#include "imaging/software_mirror.h"
#include "imaging/white_balance.h"
#include "platform/log.h"

namespace orvica {

namespace {

// An empty function means the device mirrors nothing, so this gives false.
bool HardwareMirrors(const FrameSettings& settings, bool horizontal) {
    return settings.hardwareMirrors && settings.hardwareMirrors(horizontal);
}

}  // namespace

// With hardwareOnly true this is the phase of the frame as read out; with false it is the phase
// after every mirror. Example: phase 0, horizontal mirror and an even width of 640 give phase 2.
int FrameProcessor::PhaseAfterMirrors(const FrameSettings& settings, const ImageBuffer& raw, bool hardwareOnly) {
    bool horizontal = settings.mirrorHorizontal && (!hardwareOnly || HardwareMirrors(settings, true));
    bool vertical = settings.mirrorVertical && (!hardwareOnly || HardwareMirrors(settings, false));
    return BayerPhase::AdjustForMirror(settings.bayerPhase, horizontal, vertical, raw.Width(), raw.Height());
}

FrameOutcome FrameProcessor::ProcessFrame(FrameSettings& settings, const FrameBuffers& buffers) {
    FrameOutcome outcome;
    const int type = settings.outputType;
    if (type < 0 || type > 5)
        return outcome;
    ImageBuffer* raw = buffers.Raw(type);
    if (raw == nullptr || raw->Empty())
        return outcome;
    const bool deep = raw->BitsPerPixel() == 16;

    m_hooks.AutoExposureStep(*raw);

    if (settings.maskFilter || settings.dotFilter) {
        // Without an image lock, a local section is locked instead, which keeps the code path the
        // same but excludes no one.
        platform::CriticalSection unused;
        platform::CriticalSectionLock lock(m_imageLock ? *m_imageLock : unused);
        if (settings.maskFilter)
            m_hooks.FlatField(*raw);
        if (settings.dotFilter)
            m_hooks.DefectCorrection(*raw, deep ? HotPixelFilter::kThreshold16 : HotPixelFilter::kThreshold8);
    }

    // The frame lies as the sensor read it out: mirrored already in the
    // directions the device mirrors itself.
    if ((settings.subSampleMode & 0x10) == 0)
        outcome.hotPixelsReplaced = HotPixelFilter::Apply(*raw, PhaseAfterMirrors(settings, *raw, true), settings.gains);

    if ((type == 0 || type == 1) && settings.grayMode != 0)
        m_hooks.GrayProcessing(*raw, settings, buffers);

    // Only these directions are done here, so afterwards the frame is fully mirrored and
    // ConvertBayer uses the non-hardware phase.
    bool mirrorH = settings.mirrorHorizontal && !HardwareMirrors(settings, true);
    bool mirrorV = settings.mirrorVertical && !HardwareMirrors(settings, false);
    if (mirrorH || mirrorV)
        SoftwareMirror::Apply(*raw, mirrorH, mirrorV);

    ImageBuffer* output = buffers.byType[static_cast<size_t>(type)];
    // For types 0 and 1 the output is the raw buffer itself, so it needs no conversion.
    if (type >= 2) {
        if (output == nullptr)
            return outcome;
        // Reset so that the outcome reports only this frame's measurement.
        m_gainsMeasured = false;
        if (!ConvertBayer(*output, *raw, settings))
            return outcome;
        outcome.gainsMeasured = m_gainsMeasured;
    }
    if (output != nullptr)
        m_hooks.Adjustments(*output, settings, buffers);
    outcome.processed = true;
    return outcome;
}

int FrameProcessor::ConvertBayer(ImageBuffer& output, const ImageBuffer& raw, FrameSettings& settings) {
    const int phase = PhaseAfterMirrors(settings, raw, false);
    // Measure writes the new gains into settings.gains, and Convert then uses them on this same
    // frame.
    if (settings.autoWhiteBalance && WhiteBalance::Measure(raw, phase, settings.gains)) {
        m_gainsMeasured = true;
        ORVICA_LOG(Pipeline, "white balance: red %d, blue %d", settings.gains.red, settings.gains.blue);
        m_hooks.GainsMeasured(settings.gains);
    }
    return BayerConverter::Convert(raw, output, phase, settings.gains) ? 1 : 0;
}

}  // namespace orvica
