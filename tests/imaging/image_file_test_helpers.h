/*
 * Support code for the image file tests. ScratchFolder makes a unique folder under the system
 * temporary directory and removes it with everything inside when it goes out of scope. The free
 * helpers describe the memory layout, fill test pictures and read whole files. Each Read function
 * decodes one file into a struct whose ok flag reports success, and whose SampleAt gives sample c
 * of pixel (x, y) in file channel order. Failure to open or decode never fails a test by itself;
 * the tests assert on ok.
 */
#pragma once

// Test images and independent decoders for the image file tests: the files
// are read back with libpng, libtiff and libjpeg's decoders and a BMP parser
// of the test's own, never with the writers' code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "imaging/image_buffer.h"

namespace orvica::test {

// A folder of its own per test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated
        // copy of the pattern.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvica-files-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        // If creation fails, a test failure is recorded and m_path stays empty, which the
        // destructor then skips.
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload keeps remove_all from throwing out of the destructor.
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    // Not copyable, so that two objects never remove the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

    // Returns bare file names in directory_iterator order, which is unspecified; callers compare
    // counts or one-element lists.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string m_path;
};

// A file that cannot be opened reads as an empty vector.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) {
    std::error_code ignored;
    // Any error reading the path counts as "does not exist" instead of throwing.
    return std::filesystem::exists(path, ignored);
}

// 16, 48 and 64 bits per pixel use 2-byte samples; every other depth uses 1.
inline int SampleBytes(uint16_t bitsPerPixel) {
    return (bitsPerPixel == 16 || bitsPerPixel == 48 || bitsPerPixel == 64) ? 2 : 1;
}

// For example, 48 / 8 / 2 = 3 components, 32 / 8 / 1 = 4 and 16 / 8 / 2 = 1.
inline int Components(uint16_t bitsPerPixel) {
    return bitsPerPixel / 8 / SampleBytes(bitsPerPixel);
}

// Component c of pixel (x, y) as held in memory (blue first for colour).
inline uint32_t Sample(const ImageBuffer& image, int32_t x, int32_t y, int c) {
    int bytes = SampleBytes(image.BitsPerPixel());
    // For example, at 48 bits with x = 2 and c = 1 the sample starts 2 * 6 + 2 = 14 bytes into the
    // row. Two-byte samples are read low byte first.
    const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.BytesPerPixel() + c * bytes;
    return bytes == 1 ? p[0] : static_cast<uint32_t>(p[0] | (p[1] << 8));
}

// Distinct values for every component so swapped or shifted samples show;
// the row padding holds a marker that must never reach a packed file.
inline void FillDistinct(ImageBuffer& image) {
    int bytes = SampleBytes(image.BitsPerPixel());
    int components = Components(image.BitsPerPixel());
    for (int32_t y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.Row(y);
        // The whole stride gets the marker first; the packed part is then written over it, so only
        // the padding keeps 0xA5.
        std::memset(row, 0xA5, static_cast<size_t>(image.Stride()));
        for (int32_t x = 0; x < image.Width(); ++x) {
            for (int c = 0; c < components; ++c) {
                // Mixes x, y and c with different multipliers, then shifts and XORs the result.
                // The low 8 or 16 bits are stored.
                uint32_t v = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u) ^
                             (static_cast<uint32_t>(c) * 0x9E37u);
                v = (v >> 7) ^ (v << 3) ^ (c * 77u) ^ (x * 5u + y * 11u);
                uint8_t* p = row + static_cast<size_t>(x) * image.BytesPerPixel() + c * bytes;
                p[0] = static_cast<uint8_t>(v);
                // Two-byte samples are written low byte first, the order Sample reads.
                if (bytes == 2)
                    p[1] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
}

// A smooth picture for lossy formats: gradients that differ per component.
inline void FillSmooth(ImageBuffer& image) {
    int bytes = SampleBytes(image.BitsPerPixel());
    int components = Components(image.BitsPerPixel());
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            for (int c = 0; c < components; ++c) {
                double phase = x * 0.05 * (c + 1) + y * 0.07 + c;
                // 128 + 90 * sin stays between 38 and 218, so the gradient never clips at 0 or
                // 255.
                auto v8 = static_cast<uint32_t>(128.0 + 90.0 * std::sin(phase));
                uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.BytesPerPixel() + c * bytes;
                if (bytes == 1) {
                    p[0] = static_cast<uint8_t>(v8);
                } else {
                    p[0] = static_cast<uint8_t>(x * 7 + c);  // low byte: noise the 8-bit file drops
                    // The high byte carries the gradient, which is the part the JPEG tests
                    // compare.
                    p[1] = static_cast<uint8_t>(v8);
                }
            }
        }
    }
}

// ---------------------------------------------------------------- BMP

struct DecodedBmp {
    // Set only when the file starts with "BM", has at least 54 bytes and has a 40-byte info
    // header. The size and offset fields are filled before the header check.
    bool ok = false;
    uint32_t fileSizeField = 0;
    uint32_t pixelOffset = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    std::vector<uint8_t> palette;  // 1024 bytes when present
    std::vector<uint8_t> bytes;    // the whole file
};

// The top byte is widened before the 24-bit shift, because a byte of 0x80 or more shifted as an
// int would overflow.
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline DecodedBmp ReadBmp(const std::string& path) {
    DecodedBmp bmp;
    bmp.bytes = ReadWholeFile(path);
    const auto& b = bmp.bytes;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return bmp;
    bmp.fileSizeField = Le32(b, 2);
    // These are the standard BMP field offsets: file size at 2, pixel offset at 10, info header
    // size at 14, and width, height, planes, bit count and compression from 18 on.
    bmp.pixelOffset = Le32(b, 10);
    if (Le32(b, 14) != 40)
        return bmp;
    bmp.width = static_cast<int32_t>(Le32(b, 18));
    bmp.height = static_cast<int32_t>(Le32(b, 22));
    bmp.planes = Le16(b, 26);
    bmp.bitCount = Le16(b, 28);
    bmp.compression = Le32(b, 30);
    // The palette is taken only when the pixels start right after 54 header bytes and 1024 palette
    // bytes.
    if (bmp.pixelOffset == 1078 && b.size() >= 1078)
        bmp.palette.assign(b.begin() + 54, b.begin() + 1078);
    bmp.ok = true;
    return bmp;
}

// ---------------------------------------------------------------- PNG

struct DecodedPng {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int channels = 0;
    std::vector<std::vector<uint8_t>> rows;  // samples as in the file (16-bit big-endian)

    // For example, at 16 bits with 3 channels, x = 2 and c = 1 is at byte (2 * 3 + 1) * 2 = 14,
    // read big-endian.
    uint32_t SampleAt(uint32_t x, uint32_t y, int c) const {
        const uint8_t* p = rows[y].data() + (static_cast<size_t>(x) * channels + c) * (bitDepth / 8);
        return bitDepth == 16 ? static_cast<uint32_t>((p[0] << 8) | p[1]) : p[0];
    }
};

inline DecodedPng ReadPng(const std::string& path) {
    DecodedPng out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    // With no handlers of its own, libpng reports errors on stderr and longjmps back to the setjmp
    // below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when libpng reports an error; the read state and file are released
    // and ok stays false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        out.ok = false;
        return out;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    out.channels = png_get_channels(png, info);
    // No transforms are set, so rows keep the file's bit depth and 16-bit big-endian samples.
    size_t rowBytes = png_get_rowbytes(png, info);
    out.rows.assign(out.height, std::vector<uint8_t>(rowBytes));
    for (uint32_t y = 0; y < out.height; ++y)
        png_read_row(png, out.rows[y].data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    out.ok = true;
    return out;
}

// ---------------------------------------------------------------- TIFF

struct DecodedTiff {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    uint16_t planar = 0;
    uint32_t strips = 0;
    std::vector<uint8_t> data;  // decoded strip(s), host byte order

    // Samples are packed row after row with no padding; 16-bit values are copied in host byte
    // order.
    uint32_t SampleAt(uint32_t x, uint32_t y, int c) const {
        size_t index = (static_cast<size_t>(y) * width + x) * samplesPerPixel + c;
        if (bitsPerSample == 16) {
            uint16_t v;
            std::memcpy(&v, data.data() + index * 2, 2);
            return v;
        }
        return data[index];
    }
};

inline DecodedTiff ReadTiff(const std::string& path) {
    DecodedTiff out;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return out;
    // Width, height and photometric are read plainly and stay 0 if absent. The other tags take
    // their TIFF defaults when missing.
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &out.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &out.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &out.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &out.samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &out.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &out.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &out.planar);
    out.strips = TIFFNumberOfStrips(tiff);
    // For example, 13 x 7 RGB at 16 bits gives 13 * 7 * 3 * 2 = 546 bytes.
    size_t expected = static_cast<size_t>(out.width) * out.height * out.samplesPerPixel * (out.bitsPerSample / 8);
    out.data.resize(expected);
    size_t at = 0;
    out.ok = true;
    // Strips are decoded one after another into the buffer until the expected size is reached. A
    // strip error ends the loop with ok false.
    for (uint32_t s = 0; s < out.strips && at < expected; ++s) {
        tmsize_t got = TIFFReadEncodedStrip(tiff, s, out.data.data() + at, static_cast<tmsize_t>(expected - at));
        if (got < 0) {
            out.ok = false;
            break;
        }
        at += static_cast<size_t>(got);
    }
    // A short total, for example from fewer strips than expected, also counts as failure.
    if (at != expected)
        out.ok = false;
    TIFFClose(tiff);
    return out;
}

// ---------------------------------------------------------------- JPEG

struct DecodedJpeg {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    bool progressive = false;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    std::vector<uint8_t> pixels;  // gray or RGB, rows top first

    uint32_t SampleAt(uint32_t x, uint32_t y, int c) const {
        return pixels[(static_cast<size_t>(y) * width + x) * components + c];
    }
};

// base must come first, so that the err pointer libjpeg holds can be cast back to the whole
// struct.
struct JpegTestErrors {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back to ReadJpeg.
inline void JpegTestErrorExit(j_common_ptr codec) {
    longjmp(reinterpret_cast<JpegTestErrors*>(codec->err)->jump, 1);
}

inline DecodedJpeg ReadJpeg(const std::string& path) {
    DecodedJpeg out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    jpeg_decompress_struct codec;
    JpegTestErrors errors;
    codec.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegTestErrorExit;
    // The jump target is set before the decompressor is created, so errors from creation onward
    // land here and are cleaned up.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&codec);
        std::fclose(f);
        out.ok = false;
        return out;
    }
    jpeg_create_decompress(&codec);
    jpeg_stdio_src(&codec, f);
    jpeg_read_header(&codec, TRUE);
    // True when the file has more than one scan, as a progressive JPEG does.
    out.progressive = jpeg_has_multiple_scans(&codec);
    out.space = codec.jpeg_color_space;
    jpeg_start_decompress(&codec);
    out.width = codec.output_width;
    out.height = codec.output_height;
    out.components = codec.output_components;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.components);
    // One scanline per call; output_scanline advances with each call and gives the row offset.
    while (codec.output_scanline < codec.output_height) {
        JSAMPROW row = out.pixels.data() + static_cast<size_t>(codec.output_scanline) * out.width * out.components;
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    std::fclose(f);
    out.ok = true;
    return out;
}

}  // namespace orvica::test
