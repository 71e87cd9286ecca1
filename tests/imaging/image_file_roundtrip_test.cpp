// Every format and every output depth, written and read back with an
// independent decoder. Widths 64 and 13 (rows of 13, 26, 39 or 78 bytes
// carry padding in memory) and 37 (long enough for the vectorised sample
// preparation and an odd tail).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "image_file_test_helpers.h"
#include "imaging/image_buffer.h"
#include "imaging/image_file_writer.h"

namespace orvica {
namespace {

using test::Components;
using test::Sample;
using test::SampleBytes;
using test::ScratchFolder;

// Seven rows for every case, so the BMP test maps file row r to memory row 6 - r.
constexpr int32_t kHeight = 7;

using RoundTripParam = std::tuple<uint16_t /*bits per pixel*/, int32_t /*width*/>;

// Names instances like "24bpp_w13" in the test output.
std::string CaseName(const testing::TestParamInfo<RoundTripParam>& info) {
    return std::to_string(std::get<0>(info.param)) + "bpp_w" + std::to_string(std::get<1>(info.param));
}

// Each instance holds one image at the parameter's depth and width. FillDistinct fills it, padding
// included. Save writes that image under the given name in the scratch folder and returns the path
// for the read-back.
class ImageFileRoundTrip : public testing::TestWithParam<RoundTripParam> {
protected:
    void SetUp() override {
        auto [bits, width] = GetParam();
        // A fatal failure in SetUp keeps gtest from running the test body.
        ASSERT_TRUE(image.Allocate(width, kHeight, bits));
        test::FillDistinct(image);
    }

    std::string Save(ImageFileFormat format, const char* name) {
        std::string path = folder.File(name);
        // The enum is passed as the writer's integer format code.
        EXPECT_EQ(ImageFileWriter::Save(image, path.c_str(), static_cast<int32_t>(format)), ImageSaveStatus::Saved);
        return path;
    }

    ImageBuffer image;
    ScratchFolder folder;
};

// The BMP stores the padded memory rows unchanged, last row first, so the file size counts stride
// bytes: width 13 at 8 bits gives 1078 + 7 * 16 = 1190.
TEST_P(ImageFileRoundTrip, BmpHoldsRowsBottomUpWithHeadersOfTheImage) {
    test::DecodedBmp bmp = test::ReadBmp(Save(ImageFileFormat::Bmp, "a.bmp"));
    ASSERT_TRUE(bmp.ok);
    // 54 bytes are the 14-byte file header plus the 40-byte info header; 1078 adds a 1024-byte
    // palette of 256 four-byte entries.
    const uint32_t offset = image.BitsPerPixel() <= 8 ? 1078u : 54u;
    EXPECT_EQ(bmp.pixelOffset, offset);
    EXPECT_EQ(bmp.fileSizeField, offset + image.SizeBytes());
    EXPECT_EQ(bmp.bytes.size(), offset + image.SizeBytes());
    EXPECT_EQ(bmp.width, image.Width());
    EXPECT_EQ(bmp.height, image.Height());
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bitCount, image.BitsPerPixel());
    EXPECT_EQ(bmp.compression, 0u);
    // Repeated as an ASSERT so that the row comparison below never reads past a short file.
    ASSERT_EQ(bmp.bytes.size(), offset + image.SizeBytes());
    const size_t rowBytes = static_cast<size_t>(image.Width()) * image.BytesPerPixel();
    for (int32_t fileRow = 0; fileRow < image.Height(); ++fileRow) {
        const uint8_t* expected = image.Row(image.Height() - 1 - fileRow);
        // File rows are one memory stride apart, but only the packed bytes are compared, so the
        // padding content is left unchecked.
        const uint8_t* actual = bmp.bytes.data() + offset + static_cast<size_t>(fileRow) * image.Stride();
        ASSERT_EQ(0, std::memcmp(expected, actual, rowBytes)) << "file row " << fileRow;
    }
}

// Raw output is Data() byte for byte, including the 0xA5 padding marker that FillDistinct writes.
TEST_P(ImageFileRoundTrip, RawIsTheMemoryImageAsHeld) {
    std::vector<uint8_t> bytes = test::ReadWholeFile(Save(ImageFileFormat::Raw, "a.raw"));
    ASSERT_EQ(bytes.size(), image.SizeBytes());
    EXPECT_EQ(0, std::memcmp(bytes.data(), image.Data(), image.SizeBytes()));
}

TEST_P(ImageFileRoundTrip, PngDecodesToTheSamePixels) {
    test::DecodedPng png = test::ReadPng(Save(ImageFileFormat::Png, "a.png"));
    ASSERT_TRUE(png.ok);
    const uint16_t bits = image.BitsPerPixel();
    // At 8 and 16 bits the image has 1 component (gray), at 24 and 48 bits it has 3 (RGB), and at
    // 32 and 64 bits it has 4 (RGBA).
    const int components = Components(bits);
    const int expectedType = components == 1   ? PNG_COLOR_TYPE_GRAY
                             : components == 3 ? PNG_COLOR_TYPE_RGB
                                               : PNG_COLOR_TYPE_RGB_ALPHA;
    EXPECT_EQ(png.width, static_cast<uint32_t>(image.Width()));
    EXPECT_EQ(png.height, static_cast<uint32_t>(image.Height()));
    EXPECT_EQ(png.bitDepth, SampleBytes(bits) * 8);
    EXPECT_EQ(png.colorType, expectedType);
    ASSERT_EQ(png.channels, components);
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            for (int c = 0; c < components; ++c) {
                // File order is red, green, blue(, alpha); memory is blue first.
                int source = (components >= 3 && c < 3) ? 2 - c : c;
                uint32_t expected = Sample(image, x, y, source);
                // At 32 bits the file's alpha is 255 minus the memory byte, so a held 0x30 becomes
                // 0xCF. At 64 bits the sample is stored as held.
                if (bits == 32 && c == 3)
                    expected = 255 - expected;
                ASSERT_EQ(png.SampleAt(x, y, c), expected) << "x " << x << " y " << y << " c " << c;
            }
        }
    }
}

// TIFF is written uncompressed, with samples interleaved and in a single strip. Gray uses
// min-is-black.
TEST_P(ImageFileRoundTrip, TiffDecodesToTheSamePixelsInOneStrip) {
    test::DecodedTiff tiff = test::ReadTiff(Save(ImageFileFormat::Tiff, "a.tif"));
    ASSERT_TRUE(tiff.ok);
    const uint16_t bits = image.BitsPerPixel();
    const int components = Components(bits);
    EXPECT_EQ(tiff.width, static_cast<uint32_t>(image.Width()));
    EXPECT_EQ(tiff.height, static_cast<uint32_t>(image.Height()));
    EXPECT_EQ(tiff.bitsPerSample, SampleBytes(bits) * 8);
    ASSERT_EQ(tiff.samplesPerPixel, components);
    EXPECT_EQ(tiff.photometric, components == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    EXPECT_EQ(tiff.compression, COMPRESSION_NONE);
    EXPECT_EQ(tiff.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(tiff.strips, 1u);
    // Unlike PNG, the TIFF alpha channel is always fully opaque and never taken from memory.
    const uint32_t opaque = SampleBytes(bits) == 2 ? 65535u : 255u;
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            for (int c = 0; c < components; ++c) {
                // c == 3 is tested first so that alpha never reads a memory sample.
                uint32_t expected = c == 3                        ? opaque
                                    : components >= 3             ? Sample(image, x, y, 2 - c)
                                                                  : Sample(image, x, y, c);
                ASSERT_EQ(tiff.SampleAt(x, y, c), expected) << "x " << x << " y " << y << " c " << c;
            }
        }
    }
}

// FillSmooth replaces the distinct pattern, which would not survive lossy compression. The worst
// absolute difference over all samples is then bounded.
TEST_P(ImageFileRoundTrip, JpegDecodesWithinCompressionError) {
    test::FillSmooth(image);
    test::DecodedJpeg jpeg = test::ReadJpeg(Save(ImageFileFormat::JpegQuality100, "a.jpg"));
    ASSERT_TRUE(jpeg.ok);
    const uint16_t bits = image.BitsPerPixel();
    // JPEG has no alpha, so 32 and 64-bit images come back as 3 components.
    const int components = Components(bits) == 1 ? 1 : 3;
    EXPECT_EQ(jpeg.width, static_cast<uint32_t>(image.Width()));
    EXPECT_EQ(jpeg.height, static_cast<uint32_t>(image.Height()));
    ASSERT_EQ(jpeg.components, components);
    EXPECT_TRUE(jpeg.progressive);
    int worst = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            for (int c = 0; c < components; ++c) {
                uint32_t held = Sample(image, x, y, components == 3 ? 2 - c : c);
                // 16-bit samples are compared by their high byte: a held 0x5A07 counts as 0x5A.
                // FillSmooth puts the gradient there and noise in the low byte.
                if (SampleBytes(bits) == 2)
                    held >>= 8;
                worst = std::max(worst, std::abs(static_cast<int>(jpeg.SampleAt(x, y, c)) - static_cast<int>(held)));
            }
        }
    }
    // Quality 100 with chroma sub-sampling of the default tables.
    EXPECT_LE(worst, 12);
}

// 6 depths times 3 widths give 18 instances of every TEST_P above.
INSTANTIATE_TEST_SUITE_P(AllDepths, ImageFileRoundTrip,
                         testing::Combine(testing::Values<uint16_t>(8, 16, 24, 32, 48, 64),
                                          testing::Values<int32_t>(64, 13, 37)),
                         CaseName);

// Lower quality codes give smaller files and larger, still bounded, error.
TEST(ImageFileJpegQuality, CodesSetQualityInOrder) {
    ScratchFolder folder;
    ImageBuffer image(96, 64, 24);
    test::FillSmooth(image);
    struct Case {
        ImageFileFormat format;
        double meanErrorLimit;
    };
    // The cases go from high to low quality. The allowed mean error rises, and each file must be
    // strictly smaller than the one before.
    const Case cases[] = {
        {ImageFileFormat::JpegQuality100, 1.5},
        {ImageFileFormat::JpegQuality70, 4.0},
        {ImageFileFormat::JpegQuality20, 10.0},
    };
    // SIZE_MAX lets the first case pass the size check.
    size_t previousSize = SIZE_MAX;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        std::string path = folder.File("q" + std::to_string(static_cast<int>(c.format)) + ".jpg");
        ASSERT_EQ(ImageFileWriter::Save(image, path.c_str(), static_cast<int32_t>(c.format)), ImageSaveStatus::Saved);
        test::DecodedJpeg jpeg = test::ReadJpeg(path);
        ASSERT_TRUE(jpeg.ok);
        EXPECT_TRUE(jpeg.progressive);
        double total = 0;
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x)
                for (int ch = 0; ch < 3; ++ch)
                    total += std::abs(static_cast<int>(jpeg.SampleAt(x, y, ch)) -
                                      static_cast<int>(Sample(image, x, y, 2 - ch)));
        // The mean is taken over width * height * 3 samples, 18432 for 96 x 64.
        EXPECT_LE(total / (image.Width() * image.Height() * 3.0), c.meanErrorLimit);
        size_t size = test::ReadWholeFile(path).size();
        EXPECT_LT(size, previousSize);
        previousSize = size;
    }
}

TEST(ImageFileJpegQuality, QualityByFormatCode) {
    struct Case {
        int32_t code;
        int quality;
    };
    // Only codes 2, 3 and 4 carry a JPEG quality. BMP (0), raw (1), PNG (5), TIFF (6) and codes
    // outside the table give 0.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 100}, {3, 70}, {4, 20}, {5, 0}, {6, 0}, {7, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ImageFileWriter::JpegQualityOf(c.code), c.quality) << "code " << c.code;
}

// The file's top row is memory row 0 in every format that has an
// orientation of its own.
TEST(ImageFileOrientation, FirstMemoryRowIsTheTopOfThePicture) {
    ScratchFolder folder;
    ImageBuffer image(16, 16, 24);
    for (int32_t y = 0; y < 16; ++y)
        std::memset(image.Row(y), y < 8 ? 230 : 20, static_cast<size_t>(image.Stride()));
    struct Case {
        ImageFileFormat format;
        const char* name;
    };
    // BMP is left out because its bottom-up row order is checked in the round trip above.
    for (const Case& c : {Case{ImageFileFormat::Png, "o.png"}, Case{ImageFileFormat::Tiff, "o.tif"},
                          Case{ImageFileFormat::JpegQuality100, "o.jpg"}}) {
        SCOPED_TRACE(c.name);
        std::string path = folder.File(c.name);
        ASSERT_EQ(ImageFileWriter::Save(image, path.c_str(), static_cast<int32_t>(c.format)), ImageSaveStatus::Saved);
        uint32_t top = 0, bottom = 0;
        if (c.format == ImageFileFormat::Png) {
            auto png = test::ReadPng(path);
            // Rows 1 and 14 lie well inside the two bands. Channel 0 is red in every decoder, and
            // all channels hold the same value here.
            top = png.SampleAt(3, 1, 0);
            bottom = png.SampleAt(3, 14, 0);
        } else if (c.format == ImageFileFormat::Tiff) {
            auto tiff = test::ReadTiff(path);
            top = tiff.SampleAt(3, 1, 0);
            bottom = tiff.SampleAt(3, 14, 0);
        } else {
            auto jpeg = test::ReadJpeg(path);
            top = jpeg.SampleAt(3, 1, 0);
            bottom = jpeg.SampleAt(3, 14, 0);
        }
        EXPECT_GT(top, 200u);
        EXPECT_LT(bottom, 50u);
    }
}

// The BMP palette must carry each 32-bit entry low byte first: entry 10 = 0x000AF505 is stored as
// 05 F5 0A 00, that is blue, green, red and a zero byte.
TEST(ImageFileBmp, EightBitFileCarriesTheImagePalette) {
    ScratchFolder folder;
    ImageBuffer image(10, 3, 8);
    for (uint32_t i = 0; i < 256; ++i)
        image.Palette()[i] = (i << 16) | ((255 - i) << 8) | (i / 2);
    std::string path = folder.File("p.bmp");
    ASSERT_EQ(ImageFileWriter::Save(image, path.c_str(), 0), ImageSaveStatus::Saved);
    test::DecodedBmp bmp = test::ReadBmp(path);
    ASSERT_EQ(bmp.palette.size(), 1024u);
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(bmp.palette[i * 4 + 0], i / 2);
        EXPECT_EQ(bmp.palette[i * 4 + 1], 255 - i);
        EXPECT_EQ(bmp.palette[i * 4 + 2], i);
        EXPECT_EQ(bmp.palette[i * 4 + 3], 0);
    }
}

}  // namespace
}  // namespace orvica
