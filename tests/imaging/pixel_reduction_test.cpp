/*
 * Tests PixelReduction's two reductions: ToGray8 turns 16-bit gray into 8-bit gray with a gray
 * palette, and ToColour24 turns 24-, 32-, 48- and 64-bit colour into 24 bits from the first three
 * components of each pixel. Both take 16-bit values down to their high byte. Both return false for
 * a source of the wrong kind or an empty source, and ToColour24 also refuses when the source and
 * destination are the same image.
 */
#include "imaging/pixel_reduction.h"

#include <gtest/gtest.h>

#include "raw_frames.h"

namespace orvica {
namespace {

TEST(PixelReduction, SixteenBitGrayKeepsTheHighByte) {
    // Column x holds cases[x]. 0x00FF gives 0 and 0xFFF0 gives 0xFF, so the high byte is cut off
    // without rounding.
    const std::pair<uint16_t, uint8_t> cases[] = {
        {0x0000, 0x00}, {0x00FF, 0x00}, {0x0100, 0x01}, {0x1234, 0x12}, {0xFFF0, 0xFF}, {0xFFFF, 0xFF}};
    // Two rows are filled the same way, so each row of the result is checked and not only the
    // first.
    ImageBuffer deep(6, 2, 16);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 6; ++x)
            test::SetSample(deep, x, y, cases[x].first);
    ImageBuffer gray;
    ASSERT_TRUE(PixelReduction::ToGray8(deep, gray));
    ASSERT_EQ(gray.BitsPerPixel(), 8);
    ASSERT_EQ(gray.Width(), 6);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(test::Sample(gray, x, y), cases[x].second) << x;
    // Entry 200 (0xC8) repeats its index in each of the three low bytes, with zero in the top
    // byte.
    EXPECT_EQ(gray.Palette()[200], 0x00C8C8C8u);
}

TEST(PixelReduction, ColourImagesBecomeTwentyFourBitsFromTheirFirstThreeComponents) {
    struct Case {
        uint16_t bits;
        uint32_t components[4];
        uint8_t want[3];
    };
    // The fourth component (99 at 32 bits, 0xFFFF at 64) is dropped. 0x8000 gives 0x80 and 0x7FFF
    // gives 0x7F, both by truncation.
    const Case cases[] = {
        {24, {10, 20, 30, 0}, {10, 20, 30}},
        {32, {10, 20, 30, 99}, {10, 20, 30}},
        {48, {0x1234, 0xABCD, 0x00FF, 0}, {0x12, 0xAB, 0x00}},
        {64, {0xFFFF, 0x8000, 0x7FFF, 0xFFFF}, {0xFF, 0x80, 0x7F}},
    };
    for (const Case& c : cases) {
        ImageBuffer image(5, 3, c.bits);
        const bool deep = c.bits >= 48;
        // The samples per pixel are 24/8 = 3, 32/8 = 4, 48/16 = 3 and 64/16 = 4.
        const int comps = c.bits / (deep ? 16 : 8);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                for (int k = 0; k < comps; ++k) {
                    if (deep)
                        test::At<uint16_t>(image, x * comps + k, y) = static_cast<uint16_t>(c.components[k]);
                    else
                        test::At<uint8_t>(image, x * comps + k, y) = static_cast<uint8_t>(c.components[k]);
                }
            }
        }
        ImageBuffer out;
        ASSERT_TRUE(PixelReduction::ToColour24(image, out)) << c.bits;
        ASSERT_EQ(out.BitsPerPixel(), 24);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(test::Component(out, x, y, k), c.want[k]) << c.bits << " at " << x << "," << y;
    }
}

TEST(PixelReduction, RefusesSourcesOfTheWrongKind) {
    ImageBuffer gray(4, 4, 8), colour(4, 4, 24), out, empty;
    EXPECT_FALSE(PixelReduction::ToColour24(gray, out));
    EXPECT_FALSE(PixelReduction::ToGray8(colour, out));
    EXPECT_FALSE(PixelReduction::ToGray8(empty, out));
    // The same 24-bit image is converted successfully when the destination is another object, so
    // this refusal comes from using one image as both source and destination.
    EXPECT_FALSE(PixelReduction::ToColour24(colour, colour));
}

}  // namespace
}  // namespace orvica
