/*
 * Generates synthetic Bayer frames of a fixed test field: a colour chart, a grey ramp and a moving
 * bright bar. Each frame is cut through a window that may start anywhere in the field and skip
 * sensor pixels. Begin must run before Render or Value12. It rebuilds the per-window tables only
 * when the window or options changed, then rebuilds the rows at the frame's brightness and bar
 * position. Render fills any byte range row by row through RenderRow, which copies a prebuilt row
 * and then applies the bar, vignetting, noise and defects in that order.
 */
#include "sim/sim_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvica::sim {

namespace {

struct Rgb {
    uint16_t r, g, b;
};

// The chart's 24 patches, 12-bit reflectances, row by row: natural colours,
// saturated mid tones, primaries and secondaries, and a grey scale.
constexpr Rgb kChart[24] = {
    {1850, 1300, 1050}, {3150, 2350, 1950}, {1550, 1950, 2600}, {1400, 1650, 1050},
    {2150, 2100, 2850}, {1750, 3100, 2750}, {3300, 1900, 700},  {1150, 1400, 2950},
    {3100, 1350, 1450}, {1200, 850, 1650},  {2500, 3150, 1000}, {3450, 2550, 750},
    {600, 800, 2500},   {1000, 2300, 1000}, {2900, 750, 800},   {3600, 3300, 750},
    {3050, 1300, 2600}, {600, 2200, 2900},  {3900, 3900, 3900}, {3000, 3000, 3000},
    {2150, 2150, 2150}, {1350, 1350, 1350}, {700, 700, 700},    {200, 200, 200},
};

constexpr uint16_t kDark = 64;
constexpr uint16_t kBar = 3900;

// Streamed pixel (col, row) colour: G B on even rows, R G on odd rows.
inline int Channel(uint32_t row, uint32_t col) {
    // Returns 0 for red, 1 for green and 2 for blue, the order Pick reads. Only the parities of
    // row and column matter.
    if ((row & 1) == 0)
        return (col & 1) == 0 ? 1 : 2;
    return (col & 1) == 0 ? 0 : 1;
}

inline uint16_t Pick(const Rgb& c, int channel) {
    return channel == 0 ? c.r : channel == 1 ? c.g : c.b;
}

uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

int32_t Wrap(int64_t value, int32_t range) {
    // Maps any value into [0, range), even a negative one. For example, Wrap(-5, 4608) is 4603, so
    // a window starting before the field wraps round it.
    int64_t m = value % range;
    return static_cast<int32_t>(m < 0 ? m + range : m);
}

}  // namespace

SimScene::SimScene(const SimSceneOptions& options) : m_options(options) {}

void SimScene::SetOptions(const SimSceneOptions& options) {
    m_options = options;
    // Vignetting, defects and noise depend on the options, so the next Begin must rebuild the
    // geometry tables.
    m_haveGeometry = false;
}

uint64_t SimScene::FrameBytes() const {
    return uint64_t(m_setup.width) * m_setup.height * m_setup.bytesPerPixel;
}

void SimScene::Begin(const SimFrameSetup& setup) {
    m_setup = setup;
    // Any bytes-per-pixel other than 2 becomes 1. Subsample is raised to at least 1 because defect
    // placement and the bar's column mapping divide by it.
    m_setup.bytesPerPixel = setup.bytesPerPixel == 2 ? 2 : 1;
    m_setup.subsample = std::max(1, setup.subsample);
    // Bytes per pixel, brightness and counter are not compared because the geometry tables hold
    // 12-bit values that do not depend on them. Only a change of window size, start or subsample
    // triggers a rebuild.
    bool sameGeometry = m_haveGeometry && m_geometry.width == m_setup.width &&
                        m_geometry.height == m_setup.height && m_geometry.xStart == m_setup.xStart &&
                        m_geometry.yStart == m_setup.yStart && m_geometry.subsample == m_setup.subsample;
    if (!sameGeometry) {
        m_geometry = m_setup;
        BuildGeometry();
        m_haveGeometry = true;
    }
    BuildRows();
}

SimScene::RowKind SimScene::KindOf(uint32_t row) const {
    // In the 3288-row field the chart spans 1972 rows in four bands of 493, each with a 41-row
    // border at top and bottom. For example, field row 500 is local row 7 of band 1, a border,
    // while row 600 is chart band 1. Rows from 1972 on are ramp.
    const int32_t chartHeight = kFieldHeight * 6 / 10;
    const int32_t bandHeight = chartHeight / 4;
    int32_t y = Wrap(int64_t(m_setup.yStart) + int64_t(row) * m_setup.subsample, kFieldHeight);
    if (y >= chartHeight)
        return kRamp;
    int32_t band = y / bandHeight;
    int32_t local = y - band * bandHeight;
    if (local < bandHeight / 12 || local >= bandHeight - bandHeight / 12)
        return kBorder;
    return static_cast<RowKind>(kChart0 + band);
}

void SimScene::BuildGeometry() {
    const uint32_t width = m_setup.width;
    const uint32_t height = m_setup.height;
    const int32_t patchWidth = kFieldWidth / 6;

    m_rowKinds.resize(height);
    for (uint32_t row = 0; row < height; ++row)
        m_rowKinds[row] = KindOf(row);

    for (int kind = 0; kind < kRowKinds; ++kind) {
        for (uint32_t parity = 0; parity < 2; ++parity) {
            auto& line = m_reflectance[kind][parity];
            line.resize(width);
            for (uint32_t col = 0; col < width; ++col) {
                int32_t x = Wrap(int64_t(m_setup.xStart) + int64_t(col) * m_setup.subsample, kFieldWidth);
                int channel = Channel(parity, col);
                uint16_t value = kDark;
                if (kind == kRamp) {
                    value = static_cast<uint16_t>(40 + int64_t(x) * 4000 / kFieldWidth);
                } else if (kind != kBorder) {
                    int32_t patch = std::min(x / patchWidth, 5);
                    int32_t local = x - patch * patchWidth;
                    if (local >= patchWidth / 12 && local < patchWidth - patchWidth / 12)
                        value = Pick(kChart[(kind - kChart0) * 6 + patch], channel);
                }
                line[col] = value;
            }
        }
    }

    // Vignetting: a smooth fall-off to about 65 % in the corners of the field.
    m_columnWeight.assign(width, 256);
    m_rowWeight.assign(height, 256);
    if (m_options.vignetting) {
        for (uint32_t col = 0; col < width; ++col) {
            double x = Wrap(int64_t(m_setup.xStart) + int64_t(col) * m_setup.subsample, kFieldWidth);
            double d = (x - kFieldWidth / 2.0) / (kFieldWidth / 2.0);
            // d runs from -1 at the field's left edge to 1 at its right, giving weights from 256
            // at the centre down to 205 at the edges. Rows do the same vertically, so a corner
            // gets about 205 * 205 / 65536, near 0.64.
            m_columnWeight[col] = static_cast<uint16_t>(std::lround(256.0 * (1.0 - 0.2 * d * d)));
        }
        for (uint32_t row = 0; row < height; ++row) {
            double y = Wrap(int64_t(m_setup.yStart) + int64_t(row) * m_setup.subsample, kFieldHeight);
            double d = (y - kFieldHeight / 2.0) / (kFieldHeight / 2.0);
            m_rowWeight[row] = static_cast<uint16_t>(std::lround(256.0 * (1.0 - 0.2 * d * d)));
        }
    }

    // Defect pixels sit at fixed sensor positions; those on the read grid of
    // this window show up in the stream.
    m_defects.clear();
    // Defects and noise come from one sequence seeded by the seed option, so equal options give
    // the same sensor pattern for every window. Dead pixels and the noise table follow the hot
    // pixels in that sequence, so changing hotPixels moves them too.
    uint32_t state = m_options.seed * 2654435761u + 12345u;
    auto place = [&](uint32_t count, uint16_t value) {
        for (uint32_t i = 0; i < count; ++i) {
            int32_t x = static_cast<int32_t>(NextRandom(state) % kFieldWidth);
            int32_t y = static_cast<int32_t>(NextRandom(state) % kFieldHeight);
            int32_t dx = x - m_setup.xStart, dy = y - m_setup.yStart;
            // A field position is streamed only if it lies at or after the window start and on the
            // subsample grid. With xStart 100 and subsample 2, field column 106 is streamed column
            // 3, while column 105 is never read.
            if (dx < 0 || dy < 0 || dx % m_setup.subsample || dy % m_setup.subsample)
                continue;
            uint32_t col = static_cast<uint32_t>(dx / m_setup.subsample);
            uint32_t row = static_cast<uint32_t>(dy / m_setup.subsample);
            if (col < width && row < height)
                m_defects.push_back({row, col, value});
        }
    };
    place(m_options.hotPixels, 4095);
    place(m_options.deadPixels, 0);
    std::sort(m_defects.begin(), m_defects.end(),
              [](const Defect& a, const Defect& b) { return a.row < b.row; });

    m_noise.clear();
    if (m_options.noiseAmplitude) {
        m_noise.resize(1u << 16);
        // Each entry is uniform in [-A, A]: an amplitude of 8 gives a span of 17 and values from
        // -8 to 8.
        int32_t span = static_cast<int32_t>(2 * m_options.noiseAmplitude + 1);
        for (auto& n : m_noise)
            n = static_cast<int16_t>(static_cast<int32_t>(NextRandom(state) % span) -
                                     static_cast<int32_t>(m_options.noiseAmplitude));
    }
}

namespace {

inline uint32_t Scale(uint32_t value12, uint32_t brightness) {
    // Brightness is in 1/65536, so 65536 keeps the value and 131072 doubles it. Results above 4095
    // clip, so 3900 at 131072 gives 4095.
    uint64_t v = (uint64_t(value12) * brightness) >> 16;
    return v > 4095 ? 4095 : static_cast<uint32_t>(v);
}

inline void Store(uint8_t* out, uint32_t index, uint32_t value12, uint32_t bytesPerPixel,
                  SimSampleAlignment alignment) {
    if (bytesPerPixel == 1) {
        out[index] = static_cast<uint8_t>(value12 >> 4);
        return;
    }
    uint16_t sample = alignment == SimSampleAlignment::Left ? static_cast<uint16_t>(value12 << 4)
                                                            : static_cast<uint16_t>(value12);
    // One-byte samples keep the top 8 of 12 bits, so 4095 becomes 255. Two-byte samples are copied
    // in host byte order, and left alignment turns 4095 into 65520.
    std::memcpy(out + 2 * index, &sample, 2);
}

inline uint32_t Load(const uint8_t* in, uint32_t index, uint32_t bytesPerPixel,
                     SimSampleAlignment alignment) {
    if (bytesPerPixel == 1)
        return uint32_t(in[index]) << 4;
    uint16_t sample;
    std::memcpy(&sample, in + 2 * index, 2);
    return alignment == SimSampleAlignment::Left ? sample >> 4 : sample;
}

}  // namespace

void SimScene::BuildRows() {
    const uint32_t width = m_setup.width;
    const uint32_t bpp = m_setup.bytesPerPixel;
    for (int kind = 0; kind < kRowKinds; ++kind) {
        for (uint32_t parity = 0; parity < 2; ++parity) {
            auto& row = m_rows[kind][parity];
            row.resize(size_t(width) * bpp);
            const auto& reflectance = m_reflectance[kind][parity];
            for (uint32_t col = 0; col < width; ++col)
                Store(row.data(), col, Scale(reflectance[col], m_setup.brightness), bpp, m_options.alignment);
        }
    }
    // The bar moves a 48th of the field per frame.
    const int32_t barWidth = kFieldWidth / 40;
    // The bar is 115 field columns wide and steps 96 columns per frame, so frame counter 10 puts
    // it at field column 960.
    int32_t barX = static_cast<int32_t>((uint64_t(m_setup.counter) * (kFieldWidth / 48)) % kFieldWidth);
    int64_t first = int64_t(barX) - m_setup.xStart;
    int64_t last = first + barWidth;
    auto toColumn = [&](int64_t sensorOffset) {
        // Rounds a field offset up to the first streamed column at or after it and clamps the
        // result to [0, width]. With xStart 0 and subsample 2, field offsets 960 and 1075 map to
        // columns 480 and 538, so the bar covers streamed columns 480..537.
        int64_t col = sensorOffset <= 0 ? 0 : (sensorOffset + m_setup.subsample - 1) / m_setup.subsample;
        return static_cast<uint32_t>(std::min<int64_t>(col, width));
    };
    m_barStart = toColumn(first);
    m_barEnd = toColumn(last);
    m_scratch.resize(size_t(width) * bpp);
}

void SimScene::RenderRow(uint32_t row, uint8_t* out) {
    const uint32_t width = m_setup.width;
    const uint32_t bpp = m_setup.bytesPerPixel;
    const auto alignment = m_options.alignment;
    std::memcpy(out, m_rows[m_rowKinds[row]][row & 1].data(), size_t(width) * bpp);
    if (m_barEnd > m_barStart) {
        uint32_t bar = Scale(kBar, m_setup.brightness);
        for (uint32_t col = m_barStart; col < m_barEnd; ++col)
            Store(out, col, bar, bpp, alignment);
    }
    if (m_options.vignetting) {
        uint32_t rowWeight = m_rowWeight[row];
        for (uint32_t col = 0; col < width; ++col) {
            uint32_t v = Load(out, col, bpp, alignment);
            // Both weights are out of 256, so their product is divided by 65536, and full weight
            // leaves the value unchanged. Vignetting runs after the bar, so the bar also dims
            // toward the edges.
            Store(out, col, (v * m_columnWeight[col] * rowWeight) >> 16, bpp, alignment);
        }
    }
    if (!m_noise.empty()) {
        // The starting point in the noise table depends on row and frame counter, so the pattern
        // shifts between rows and frames. Indexes wrap at 65536.
        uint32_t base = row * 40503u + m_setup.counter * 7919u;
        for (uint32_t col = 0; col < width; ++col) {
            int32_t v = static_cast<int32_t>(Load(out, col, bpp, alignment)) +
                        m_noise[(base + col) & 0xFFFF];
            Store(out, col, static_cast<uint32_t>(std::clamp(v, 0, 4095)), bpp, alignment);
        }
    }
    // Defects are written last as raw 12-bit values, so brightness, vignetting and noise never
    // change them. The binary search needs m_defects sorted by row.
    auto it = std::lower_bound(m_defects.begin(), m_defects.end(), row,
                               [](const Defect& d, uint32_t r) { return d.row < r; });
    for (; it != m_defects.end() && it->row == row; ++it)
        Store(out, it->col, it->value, bpp, alignment);
}

void SimScene::Render(uint64_t offset, uint32_t length, uint8_t* out) {
    const uint64_t rowBytes = uint64_t(m_setup.width) * m_setup.bytesPerPixel;
    const uint64_t total = FrameBytes();
    if (rowBytes == 0)
        return;
    while (length > 0 && offset < total) {
        uint32_t row = static_cast<uint32_t>(offset / rowBytes);
        uint64_t inRow = offset % rowBytes;
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, rowBytes - inRow));
        // Whole rows are rendered straight into out; a partial row is rendered into m_scratch and
        // only the needed part is copied. For example, with 8-byte rows, offset 6 and length 12
        // give 2 bytes of row 0 from scratch, all of row 1 directly and 2 bytes of row 2 from
        // scratch.
        if (inRow == 0 && n == rowBytes) {
            RenderRow(row, out);
        } else {
            RenderRow(row, m_scratch.data());
            std::memcpy(out, m_scratch.data() + inRow, n);
        }
        out += n;
        offset += n;
        length -= n;
    }
}

uint16_t SimScene::Value12(uint32_t x, uint32_t y) const {
    // Returns the scaled reflectance or the bar for a streamed pixel, without vignetting, noise or
    // defects. Positions outside the frame give 0.
    if (x >= m_setup.width || y >= m_setup.height)
        return 0;
    if (x >= m_barStart && x < m_barEnd)
        return static_cast<uint16_t>(Scale(kBar, m_setup.brightness));
    return static_cast<uint16_t>(Scale(m_reflectance[m_rowKinds[y]][y & 1][x], m_setup.brightness));
}

}  // namespace orvica::sim
