/*
 * Flips an 8- or 16-bit frame in place. It first reverses the samples inside each row, then swaps
 * rows from the ends toward the middle.
 */
#include "imaging/software_mirror.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvica {

namespace {

template <typename Sample>
void ReverseRows(ImageBuffer& raw) {
    for (int32_t y = 0; y < raw.Height(); ++y) {
        Sample* row = reinterpret_cast<Sample*>(raw.Row(y));
        // Only Width samples are reversed, and whole Sample values move, so 16-bit samples keep
        // their byte order.
        std::reverse(row, row + raw.Width());
    }
}

}  // namespace

bool SoftwareMirror::Apply(ImageBuffer& raw, bool horizontal, bool vertical) {
    if (raw.Empty() || (raw.BitsPerPixel() != 8 && raw.BitsPerPixel() != 16))
        return false;
    if (horizontal) {
        if (raw.BitsPerPixel() == 8)
            ReverseRows<uint8_t>(raw);
        else
            ReverseRows<uint16_t>(raw);
    }
    if (vertical) {
        const size_t bytes = raw.PackedRowBytes();
        std::vector<uint8_t> spare(bytes);
        // The loop stops when the indices meet. For height 5, rows 0 and 4 swap, then rows 1 and
        // 3, and row 2 stays in place.
        for (int32_t top = 0, bottom = raw.Height() - 1; top < bottom; ++top, --bottom) {
            std::memcpy(spare.data(), raw.Row(top), bytes);
            std::memcpy(raw.Row(top), raw.Row(bottom), bytes);
            std::memcpy(raw.Row(bottom), spare.data(), bytes);
        }
    }
    return true;
}

}  // namespace orvica
