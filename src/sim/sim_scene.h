#pragma once

#include <cstdint>
#include <vector>

namespace orvica::sim {

// Where the sensor's 12 bits sit in a two-byte sample on the stream pipe.
//
// Left-aligned is the camera's format: bits 15..4 carry the 12-bit value,
// so a sample is a full-scale 16-bit value whose high byte is the 8-bit view
// of the same pixel. That keeps the host's 16-bit path consistent end to
// end: the flat-field result is scaled by 16 into the same range, the file
// writers store samples as full 16-bit values and the display and file
// reductions take the high byte. Right-aligned (0..4095) is offered for
// tests of hosts that expect raw 12-bit values. One-byte samples carry the
// top 8 of the 12 bits, the same as the high byte of a two-byte sample.
enum class SimSampleAlignment { Left, Right };

// What the scene looks like and how a frame is cut from it.
struct SimSceneOptions {
    SimSampleAlignment alignment = SimSampleAlignment::Left;
    uint32_t noiseAmplitude = 0;  // peak noise in 12-bit units; 0 = none
    bool vignetting = false;
    uint32_t hotPixels = 0;       // fixed bright sensor pixels
    uint32_t deadPixels = 0;      // fixed dark sensor pixels
    uint32_t seed = 1;
};

// The geometry and light of one frame.
struct SimFrameSetup {
    uint32_t width = 0, height = 0;  // streamed pixels (FPGA geometry)
    uint32_t bytesPerPixel = 1;
    int32_t xStart = 0, yStart = 0;  // first sensor pixel
    int32_t subsample = 1;
    // Light level in 1/65536: 65536 shows the chart at its own values
    // (the default exposure of 175.4 ms at gain 1.0).
    uint32_t brightness = 65536;
    uint32_t counter = 0;            // frame counter: moves the bar
};

// The synthetic scene the simulated sensor looks at, in sensor pixels of a
// 4608 x 3288 field: a 6 x 4 colour chart with dark borders over the upper
// part, a grey ramp below, and a bright vertical bar that moves with the
// frame counter. Frames are cut from it in the camera's Bayer layout (green
// blue / red green from the first streamed pixel).
//
// Rendering is cheap: a frame's few distinct row kinds are built once per
// frame (at the frame's light level) and rows are copied from them; the bar,
// noise, vignetting and defect pixels are integer touches on top. No
// floating point runs per pixel.
class SimScene {
public:
    static constexpr int32_t kFieldWidth = 4608;
    static constexpr int32_t kFieldHeight = 3288;

    explicit SimScene(const SimSceneOptions& options = {});

    void SetOptions(const SimSceneOptions& options);
    const SimSceneOptions& Options() const { return m_options; }

    // Prepares a frame; Render then writes any byte range of it.
    void Begin(const SimFrameSetup& setup);
    uint64_t FrameBytes() const;
    // Writes frame bytes [offset, offset + length) to out.
    void Render(uint64_t offset, uint32_t length, uint8_t* out);

    // The 12-bit value of a streamed pixel of the prepared frame (tests).
    uint16_t Value12(uint32_t x, uint32_t y) const;

private:
    enum RowKind : uint8_t { kChart0, kChart1, kChart2, kChart3, kBorder, kRamp, kRowKinds };

    void BuildGeometry();
    void BuildRows();
    RowKind KindOf(uint32_t row) const;
    void RenderRow(uint32_t row, uint8_t* out);  // one whole row in stream format
    uint16_t Sample12(uint32_t row, uint32_t col) const;

    SimSceneOptions m_options;
    SimFrameSetup m_setup;
    SimFrameSetup m_geometry;  // setup the geometry tables were built for
    bool m_haveGeometry = false;

    // Per geometry: the row kind of each streamed row, the 12-bit reflectance
    // rows of each kind and Bayer parity, vignetting weights, defects.
    std::vector<RowKind> m_rowKinds;
    std::vector<uint16_t> m_reflectance[kRowKinds][2];
    std::vector<uint16_t> m_columnWeight;  // 0..256 (vignetting)
    std::vector<uint16_t> m_rowWeight;     // 0..256
    struct Defect {
        uint32_t row, col;
        uint16_t value;
    };
    std::vector<Defect> m_defects;
    std::vector<int16_t> m_noise;

    // Per frame: the rows of each kind at the frame's light, in stream format.
    std::vector<uint8_t> m_rows[kRowKinds][2];
    uint32_t m_barStart = 0, m_barEnd = 0;  // streamed columns of the bar
    std::vector<uint8_t> m_scratch;
};

}  // namespace orvica::sim
