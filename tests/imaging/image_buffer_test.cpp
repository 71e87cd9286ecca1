/*
 * Checks how ImageBuffer moves pixels between its padded memory rows and packed bytes. Numbered
 * first paints every byte, padding included, with 0xEE. It then numbers each row's packed bytes
 * from 1 upward, so a copy that picks up padding or the wrong row shows at once. CopyToApplication
 * is checked for both row orders, for staying within the capacity it is given and for its
 * refusals. SpreadPackedRows and FillSamples get one test each.
 */
#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "raw_frames.h"

namespace orvica {
namespace {

// 3 x 2 at 8 bits: stride 4, so the copy must drop one padding byte per row.
void Numbered(ImageBuffer& image, int32_t w, int32_t h, uint16_t bits) {
    image.Allocate(w, h, bits);
    test::FillBytes(image, 0xEE);  // padding
    // One counter runs on across rows: for 3 x 2 at 8 bits, row 0 gets 1, 2, 3 and row 1 gets 4,
    // 5, 6, which keeps every row distinct in these small cases.
    uint8_t n = 1;
    for (int32_t y = 0; y < h; ++y)
        for (size_t i = 0; i < image.PackedRowBytes(); ++i)
            image.Row(y)[i] = n++;
}

TEST(ImageBuffer, CopiesIntoTheApplicationBufferTopDownOrBottomUp) {
    struct Case {
        int32_t w, h;
        uint16_t bits;
        int topDown;
    };
    // Packed rows of 3, 15, 12, 4 and 18 bytes, so some rows carry padding and some carry none.
    const Case cases[] = {{3, 2, 8, 1}, {3, 2, 8, 0}, {5, 3, 24, 1}, {5, 3, 24, 0},
                          {4, 3, 24, 1}, {2, 4, 16, 0}, {3, 3, 48, 1}};
    for (const Case& c : cases) {
        ImageBuffer image;
        Numbered(image, c.w, c.h, c.bits);
        const size_t row = image.PackedRowBytes();
        // Three extra bytes of 0x11 beyond the capacity passed reveal any write past the picture.
        std::vector<uint8_t> app(image.PackedSizeBytes() + 3, 0x11);
        ASSERT_TRUE(image.CopyToApplication(app.data(), image.PackedSizeBytes(), c.topDown));
        for (int32_t i = 0; i < c.h; ++i) {
            // A nonzero topDown keeps image row i at application row i, and zero reverses the
            // order: with h = 2, application row 0 holds image row 1.
            int32_t y = c.topDown ? i : c.h - 1 - i;
            // Rows must lie back to back at row * i, with the padding dropped.
            EXPECT_TRUE(std::equal(image.Row(y), image.Row(y) + row, app.data() + row * i))
                << c.w << "x" << c.h << "/" << c.bits << " topDown " << c.topDown << " row " << i;
        }
        EXPECT_EQ(app[image.PackedSizeBytes()], 0x11) << "wrote past the picture";
    }
}

TEST(ImageBuffer, RefusesBuffersThatCannotTakeThePicture) {
    ImageBuffer image;
    Numbered(image, 5, 3, 24);
    std::vector<uint8_t> app(image.PackedSizeBytes(), 0x11);
    // 5 x 3 at 24 bits packs to 45 bytes, so a capacity of 44 must be refused and the buffer left
    // as it was.
    EXPECT_FALSE(image.CopyToApplication(app.data(), image.PackedSizeBytes() - 1, 1));
    EXPECT_TRUE(std::all_of(app.begin(), app.end(), [](uint8_t v) { return v == 0x11; }));
    EXPECT_FALSE(image.CopyToApplication(nullptr, 1000, 1));
    ImageBuffer empty;
    EXPECT_FALSE(empty.CopyToApplication(app.data(), app.size(), 1));
}

TEST(ImageBuffer, SpreadsPackedRowsToThePaddedStride) {
    ImageBuffer image(3, 4, 8);  // stride 4
    for (int i = 0; i < 12; ++i)
        image.Data()[i] = static_cast<uint8_t>(i + 1);  // as the device delivers: packed
    // Packed row y starts at byte 3y and must end up at Row(y), one stride of 4 bytes further on
    // per row.
    image.SpreadPackedRows();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(image.Row(y)[x], y * 3 + x + 1) << x << "," << y;
}

TEST(ImageBuffer, FillsSamplesOfGrayImages) {
    ImageBuffer deep(5, 3, 16);
    EXPECT_TRUE(deep.FillSamples(4095));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(test::Sample(deep, x, y), 4095u);
    ImageBuffer gray(5, 3, 8);
    EXPECT_TRUE(gray.FillSamples(255));
    EXPECT_EQ(test::Sample(gray, 4, 2), 255u);
    ImageBuffer colour(5, 3, 24);
    // A 24-bit colour image has three samples per pixel, so a single fill value is refused.
    EXPECT_FALSE(colour.FillSamples(1));
}

}  // namespace
}  // namespace orvica
