#pragma once

#include <cstdint>

namespace orvica {

// Colour of one site of the colour filter array.
enum class BayerColour : uint8_t { Green, Blue, Red };

// The Bayer phase names the layout of the first 2 x 2 cell with two flags:
// bit 0 swaps the two rows of the cell, bit 1 swaps its two columns. Phase 0
// reads green, blue in row 0 and red, green in row 1.
struct BayerPhase {
    static constexpr bool RowFlag(int phase) { return (phase & 1) != 0; }
    static constexpr bool ColumnFlag(int phase) { return (phase & 2) != 0; }

    static constexpr BayerColour ColourAt(int phase, int32_t x, int32_t y) {
        int column = (x ^ (ColumnFlag(phase) ? 1 : 0)) & 1;
        int row = (y ^ (RowFlag(phase) ? 1 : 0)) & 1;
        if (column == row)
            return BayerColour::Green;
        return row == 0 ? BayerColour::Blue : BayerColour::Red;
    }

    // Parity of the rows and of the columns that carry red samples; blue sits
    // on the other row and column parity.
    static constexpr int RedRowParity(int phase) { return RowFlag(phase) ? 0 : 1; }
    static constexpr int RedColumnParity(int phase) { return ColumnFlag(phase) ? 1 : 0; }

    // Mirroring the frame moves the first cell: a vertical mirror swaps the
    // rows of the cell, a horizontal one its columns (vertical taken first).
    // A mirror across an odd number of rows or columns brings a site of the
    // same colour to the front, so the phase keeps that flag then.
    static constexpr int AdjustForMirror(int phase, bool horizontal, bool vertical,
                                         int32_t width, int32_t height) {
        phase &= 3;
        if (vertical && (height & 1) == 0)
            phase ^= 1;
        if (horizontal && (width & 1) == 0)
            phase ^= 2;
        return phase;
    }
};

}  // namespace orvica
