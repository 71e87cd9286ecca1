// The two-thread preparation of large files: pieces arrive in order, a
// failing write stops it without hanging, and a frame large enough to take
// many pieces still reads back exactly.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "image_file_test_helpers.h"
#include "imaging/image_buffer.h"
#include "imaging/image_file_writer.h"
#include "imaging/piece_pipeline.h"

namespace orvica {
namespace {

// Each piece is 1 + index % capacity bytes long and holds index + i, so the writer can work out
// from its own call count which piece it should get. Zero pieces must succeed without any write
// call. With 57 pieces and capacity 16 the sizes cycle from 1 to 16; for example, piece 20 holds
// the 5 bytes 20 to 24.
TEST(ImageFilePiecePipeline, PiecesReachTheWriterInOrder) {
    struct Case {
        size_t pieces;
        size_t capacity;
    };
    for (const Case& c : {Case{0, 8}, Case{1, 8}, Case{2, 8}, Case{57, 16}}) {
        SCOPED_TRACE(testing::Message() << c.pieces << " pieces");
        std::vector<size_t> seen;
        bool ok = PiecePipeline::Run(
            c.pieces, c.capacity,
            [&](size_t index, uint8_t* buffer) {
                size_t size = 1 + index % c.capacity;
                for (size_t i = 0; i < size; ++i)
                    buffer[i] = static_cast<uint8_t>(index + i);
                return size;
            },
            [&](const uint8_t* data, size_t size) {
                // The expected piece is taken from arrival order, so a piece that arrives out of
                // order fails the size or content checks.
                size_t index = seen.size();
                EXPECT_EQ(size, 1 + index % c.capacity);
                for (size_t i = 0; i < size; ++i)
                    EXPECT_EQ(data[i], static_cast<uint8_t>(index + i));
                seen.push_back(index);
                return true;
            });
        EXPECT_TRUE(ok);
        ASSERT_EQ(seen.size(), c.pieces);
    }
}

// The writer accepts calls 1 and 2 and refuses the third, because 3 < 3 is false. Run must then
// return false and make no further write call.
TEST(ImageFilePiecePipeline, FailedWriteStopsThePreparation) {
    // Atomic because the preparing callback runs on the other thread.
    std::atomic<size_t> prepared{0};
    size_t written = 0;
    bool ok = PiecePipeline::Run(
        1000, 64,
        [&](size_t, uint8_t*) {
            ++prepared;
            return size_t{64};
        },
        [&](const uint8_t*, size_t) { return ++written < 3; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(written, 3u);
    // At most the two buffers beyond the failed piece were prepared.
    EXPECT_LE(prepared.load(), 5u);
}

TEST(ImageFilePiecePipeline, LargeColourTiffReadsBackExactly) {
    test::ScratchFolder folder;
    for (uint16_t bits : {24, 32, 48, 64}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        // 1031 pixels at 24 bits make 3093 bytes a row, so every piece has to leave the row
        // padding out.
        ImageBuffer image(1031, 700, bits);  // odd width: padded rows, many pieces
        test::FillDistinct(image);
        std::string path = folder.File("large" + std::to_string(bits) + ".tif");
        // Code 6 writes TIFF.
        ASSERT_EQ(ImageFileWriter::Save(image, path.c_str(), 6), ImageSaveStatus::Saved);
        test::DecodedTiff tiff = test::ReadTiff(path);
        ASSERT_TRUE(tiff.ok);
        const int components = test::Components(bits);
        // Every seventh row across all columns is checked. File channels 0 to 2 are memory
        // components 2 to 0, and at 32 and 64 bits the fourth channel must be fully opaque
        // whatever memory held.
        for (int32_t y = 0; y < image.Height(); y += 7) {
            for (int32_t x = 0; x < image.Width(); ++x) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(tiff.SampleAt(x, y, c), test::Sample(image, x, y, 2 - c)) << x << "," << y;
                if (components == 4) {
                    ASSERT_EQ(tiff.SampleAt(x, y, 3), bits == 32 ? 255u : 65535u);
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvica
