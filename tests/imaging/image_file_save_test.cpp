// File sizes the camera's users rely on, the format codes, and what a failed
// save leaves behind.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "image_file_test_helpers.h"
#include "imaging/image_buffer.h"
#include "imaging/image_file_writer.h"

namespace orvica {
namespace {

using test::FileExists;
using test::ScratchFolder;

// The format codes in the writer's table: 0 BMP, 1 raw, 2 to 4 JPEG, 5 PNG, 6 TIFF.
constexpr int32_t kAllFormats[] = {0, 1, 2, 3, 4, 5, 6};

// BMP and raw files carry the padded memory rows, so size = header + height * stride.
TEST(ImageFileSizes, HeadersAndPixelDataAddUp) {
    ScratchFolder folder;
    struct Case {
        int32_t width, height;
        uint16_t bits;
        int32_t format;
        size_t headerBytes;
    };
    const Case cases[] = {
        {640, 480, 8, 0, 1078},   // 8-bit BMP: headers and palette
        {13, 5, 8, 0, 1078},      // stride 16 for 13 bytes a row
        {640, 480, 24, 0, 54},    // 24-bit BMP: headers only
        {13, 5, 24, 0, 54},       // stride 40 for 39 bytes a row
        {640, 480, 16, 1, 0},     // raw: 614400 bytes
        {13, 5, 48, 1, 0},        // raw keeps the row padding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits << " bits, format " << c.format);
        ImageBuffer image(c.width, c.height, c.bits);
        std::string path = folder.File("size");
        ASSERT_EQ(ImageFileWriter::Save(image, path.c_str(), c.format), ImageSaveStatus::Saved);
        // For example, 13 x 5 at 24 bits gives 54 + 5 * 40 = 254 bytes.
        EXPECT_EQ(test::ReadWholeFile(path).size(), c.headerBytes + static_cast<size_t>(c.height) * image.Stride());
    }
    ImageBuffer raw16(640, 480, 16);
    std::string path = folder.File("raw16");
    ASSERT_EQ(ImageFileWriter::Save(raw16, path.c_str(), 1), ImageSaveStatus::Saved);
    // 640 * 2 bytes * 480 rows = 614400. The width is already a multiple of four bytes, so there
    // is no padding.
    EXPECT_EQ(test::ReadWholeFile(path).size(), 614400u);
}

// A 64-bit image must come out as 16-bit RGBA: PNG colour type 6, and TIFF with four samples and
// an alpha of 65535.
TEST(ImageFileSizes, SixtyFourBitImageIsRgbaSixteenInPngAndTiff) {
    ScratchFolder folder;
    ImageBuffer image(20, 4, 64);
    test::FillDistinct(image);
    std::string png = folder.File("a.png");
    std::string tif = folder.File("a.tif");
    ASSERT_EQ(ImageFileWriter::Save(image, png.c_str(), 5), ImageSaveStatus::Saved);
    ASSERT_EQ(ImageFileWriter::Save(image, tif.c_str(), 6), ImageSaveStatus::Saved);
    test::DecodedPng p = test::ReadPng(png);
    EXPECT_EQ(p.colorType, 6);
    EXPECT_EQ(p.bitDepth, 16);
    test::DecodedTiff t = test::ReadTiff(tif);
    ASSERT_EQ(t.samplesPerPixel, 4);
    // i runs over every fourth sample, the alpha channel, and each sample is 2 bytes, so its byte
    // offset is i * 2.
    for (uint32_t i = 3; i < t.width * t.height * 4; i += 4) {
        uint16_t v;
        std::memcpy(&v, t.data.data() + i * 2, 2);
        ASSERT_EQ(v, 65535) << "sample " << i;
    }
}

// Codes outside 0 to 6 must fail before anything reaches the disk. The empty folder also shows
// that no temporary file was left behind.
TEST(ImageFileFormatCodes, CodesOutsideTheTableWriteNothing) {
    ScratchFolder folder;
    ImageBuffer image(8, 8, 24);
    for (int32_t code : {7, -1, 8, 100}) {
        std::string path = folder.File("code" + std::to_string(code));
        ImageSaveStatus status = ImageFileWriter::Save(image, path.c_str(), code);
        EXPECT_EQ(status, ImageSaveStatus::UnknownFormat) << code;
        EXPECT_EQ(ImageFileWriter::ResultOf(status), 0);
        EXPECT_FALSE(FileExists(path)) << code;
    }
    EXPECT_TRUE(folder.Entries().empty());
}

// Only Saved gives result 1, and only NoImage records error code 1. Every other failure reports 0
// for both.
TEST(ImageFileFormatCodes, ResultsAndRecordedErrorCodes) {
    struct Case {
        ImageSaveStatus status;
        int32_t result;
        int32_t errorCode;
    };
    const Case cases[] = {
        {ImageSaveStatus::Saved, 1, 0},          {ImageSaveStatus::NoImage, 0, 1},
        {ImageSaveStatus::UnknownFormat, 0, 0},  {ImageSaveStatus::CannotCreate, 0, 0},
        {ImageSaveStatus::WriteFailed, 0, 0},    {ImageSaveStatus::EncoderFailed, 0, 0},
        {ImageSaveStatus::OutOfMemory, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageFileWriter::ResultOf(c.status), c.result) << static_cast<int>(c.status);
        EXPECT_EQ(ImageFileWriter::ErrorCodeOf(c.status), c.errorCode) << static_cast<int>(c.status);
    }
}

// An empty image is reported as NoImage for every code, and no file is created.
TEST(ImageFileFailures, EmptyImageIsNoImageInEveryFormat) {
    ScratchFolder folder;
    ImageBuffer empty;
    for (int32_t code : kAllFormats) {
        std::string path = folder.File("empty" + std::to_string(code));
        ImageSaveStatus status = ImageFileWriter::Save(empty, path.c_str(), code);
        EXPECT_EQ(status, ImageSaveStatus::NoImage) << code;
        EXPECT_EQ(ImageFileWriter::ErrorCodeOf(status), 1);
        EXPECT_FALSE(FileExists(path));
    }
}

// Each path below must give CannotCreate in every format. The final listing shows that nothing,
// temporary files included, was left in the scratch folder or in "subfolder".
TEST(ImageFileFailures, UnwritablePathsFailAndLeaveNoFile) {
    ScratchFolder folder;
    ImageBuffer image(8, 8, 24);
    std::filesystem::create_directory(folder.File("subfolder"));
    struct Case {
        const char* label;
        std::string path;
    };
    const Case cases[] = {
        {"missing folder", folder.File("no/such/folder/a.img")},
        {"folder itself", folder.File("subfolder")},
        {"trailing slash", folder.File("x/")},
        {"empty name", ""},
    };
    for (const Case& c : cases) {
        for (int32_t code : kAllFormats) {
            SCOPED_TRACE(testing::Message() << c.label << ", format " << code);
            EXPECT_EQ(ImageFileWriter::Save(image, c.path.c_str(), code), ImageSaveStatus::CannotCreate);
        }
    }
    // A null name is refused too; code 5 is PNG.
    EXPECT_EQ(ImageFileWriter::Save(image, nullptr, 5), ImageSaveStatus::CannotCreate);
    std::vector<std::string> entries = folder.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "subfolder");
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("subfolder")));
}

// Saving onto a pipe that nobody reads must fail at once, not wait for a
// reader while the camera's frame lock is held.
TEST(ImageFileFailures, PipeWithoutReaderFailsWithoutWaiting) {
    // A plain open of a FIFO for writing blocks until a reader appears, so a writer that opened it
    // that way would hang here.
    ScratchFolder folder;
    std::string fifo = folder.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ImageBuffer image(8, 8, 8);
    for (int32_t code : kAllFormats)
        EXPECT_EQ(ImageFileWriter::Save(image, fifo.c_str(), code), ImageSaveStatus::CannotCreate) << code;
    // The pipe must remain the only entry; no temporary file is left beside it.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"pipe"});
}

// A device that refuses every write: each format must report the failure
// rather than success.
TEST(ImageFileFailures, WriteErrorsAreReportedInEveryFormat) {
    // Every write to /dev/full fails for lack of space, so each format has to pass a write error
    // up.
    if (!FileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ImageBuffer image(300, 200, 24);
    test::FillDistinct(image);
    for (int32_t code : kAllFormats) {
        // stderr is captured so that the writers' messages do not clutter the output and so that
        // the PNG one can be checked.
        testing::internal::CaptureStderr();
        ImageSaveStatus status = ImageFileWriter::Save(image, "/dev/full", code);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(status, ImageSaveStatus::Saved) << "format " << code;
        EXPECT_EQ(ImageFileWriter::ResultOf(status), 0);
        // Code 5 is PNG; the message must come from libpng's error path.
        if (code == 5) {
            EXPECT_NE(printed.find("libpng error: "), std::string::npos) << printed;
        }
    }
}

// A save cut short by the file system (here: a file size limit) must leave
// the previous file under the name untouched and no temporary file behind.
TEST(ImageFileFailures, FailedSaveKeepsThePreviousFile) {
    // 512 x 256 x 3 = 393216 bytes of pixels, far above the 4096-byte limit set in the child.
    // Every format has to run into the limit.
    ScratchFolder folder;
    ImageBuffer image(512, 256, 24);
    test::FillDistinct(image);
    const std::string previous = "previous contents\n";
    for (int32_t code : kAllFormats) {
        SCOPED_TRACE(testing::Message() << "format " << code);
        std::string path = folder.File("kept" + std::to_string(code));
        {
            std::ofstream out(path, std::ios::binary);
            out << previous;
        }
        // The limit applies to the whole process, so the save runs in a child.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of
            // killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit, both 4096 bytes.
            rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            // Library messages from the child go to /dev/null.
            int fd = open("/dev/null", O_WRONLY);
            if (fd >= 0)
                dup2(fd, STDERR_FILENO);
            ImageSaveStatus status = ImageFileWriter::Save(image, path.c_str(), code);
            // _exit leaves the parent's gtest state and exit handlers alone. Exit code 3 stands
            // for "save failed", 0 for "saved".
            _exit(status == ImageSaveStatus::Saved ? 0 : 3);
        }
        int wstatus = 0;
        ASSERT_EQ(waitpid(child, &wstatus, 0), child);
        ASSERT_TRUE(WIFEXITED(wstatus));
        // The save must fail, and the name must still hold the old text.
        EXPECT_EQ(WEXITSTATUS(wstatus), 3);
        std::vector<uint8_t> kept = test::ReadWholeFile(path);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), previous);
    }
    // One kept file per format and nothing else, so no temporary file survived.
    EXPECT_EQ(folder.Entries().size(), std::size(kAllFormats));
}

// The old file is 10000 bytes, larger than the raw image of 33 x 9 at 8 bits. A save that only
// wrote over the old bytes in place would leave the old tail and fail the size check.
TEST(ImageFileReplace, SuccessfulSaveReplacesTheFileAndKeepsItsPermissions) {
    ScratchFolder folder;
    ImageBuffer image(33, 9, 8);
    test::FillDistinct(image);
    std::string path = folder.File("frame.raw");
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(10000, 'x');
    }
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(ImageFileWriter::Save(image, path.c_str(), 1), ImageSaveStatus::Saved);
    EXPECT_EQ(test::ReadWholeFile(path).size(), image.SizeBytes());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The replacement keeps mode 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"frame.raw"});
}

TEST(ImageFileReplace, NameWithoutFolderIsSavedInTheWorkingFolder) {
    ScratchFolder folder;
    std::error_code ignored;
    std::filesystem::path previous = std::filesystem::current_path();
    // The relative name "frame.png" is resolved against this working folder.
    std::filesystem::current_path(folder.Path());
    ImageBuffer image(5, 3, 24);
    ImageSaveStatus status = ImageFileWriter::Save(image, "frame.png", 5);
    // The working folder is restored before any check, with the error_code overload so that it
    // cannot throw.
    std::filesystem::current_path(previous, ignored);
    EXPECT_EQ(status, ImageSaveStatus::Saved);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"frame.png"});
}

TEST(ImageFileReplace, ReadOnlyFileIsNotReplaced) {
    // Permission checks do not stop the superuser, so the test would not hold there.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file";
    ScratchFolder folder;
    ImageBuffer image(8, 8, 8);
    std::string path = folder.File("locked.bmp");
    { std::ofstream out(path); out << "keep"; }
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The file is mode 0444, so the save must refuse, leave "keep" (4 bytes) in place and add no
    // temporary file.
    EXPECT_EQ(ImageFileWriter::Save(image, path.c_str(), 0), ImageSaveStatus::CannotCreate);
    EXPECT_EQ(test::ReadWholeFile(path).size(), 4u);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

// Saving through a symbolic link must keep the link and put the new contents in the file it points
// to.
TEST(ImageFileReplace, SaveThroughALinkReplacesTheFileBehindIt) {
    ScratchFolder folder;
    ImageBuffer image(8, 8, 8);
    std::string real = folder.File("real.bmp");
    std::string link = folder.File("link.bmp");
    { std::ofstream out(real); out << "old"; }
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_EQ(ImageFileWriter::Save(image, link.c_str(), 0), ImageSaveStatus::Saved);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // 1078 bytes of headers and palette plus 8 rows of 8 bytes, with no padding.
    EXPECT_EQ(test::ReadWholeFile(real).size(), 1078u + 8 * 8);
}

// PNG saves are serialised inside the writer; two cameras saving at once
// still get two complete files.
TEST(ImageFileConcurrency, SimultaneousSavesFromTwoThreadsBothComplete) {
    // Each thread alternates PNG (code 5) and TIFF (code 6) for six rounds. Afterwards every PNG
    // is decoded and checked against its own image.
    ScratchFolder folder;
    ImageBuffer first(200, 120, 24);
    ImageBuffer second(120, 200, 48);
    test::FillDistinct(first);
    test::FillDistinct(second);
    constexpr int kRounds = 6;
    // Pre-filled with NoImage so that a slot never written fails the check. Each slot is written
    // by one thread only.
    std::vector<ImageSaveStatus> results(2 * kRounds, ImageSaveStatus::NoImage);
    auto worker = [&](const ImageBuffer& image, int slot) {
        for (int i = 0; i < kRounds; ++i) {
            int32_t code = i % 2 == 0 ? 5 : 6;
            std::string path = folder.File("t" + std::to_string(slot) + "_" + std::to_string(i));
            results[slot * kRounds + i] = ImageFileWriter::Save(image, path.c_str(), code);
        }
    };
    std::thread a(worker, std::cref(first), 0);
    std::thread b(worker, std::cref(second), 1);
    a.join();
    b.join();
    for (ImageSaveStatus status : results)
        EXPECT_EQ(status, ImageSaveStatus::Saved);
    for (int slot = 0; slot < 2; ++slot) {
        const ImageBuffer& image = slot == 0 ? first : second;
        for (int i = 0; i < kRounds; i += 2) {
            test::DecodedPng png = test::ReadPng(folder.File("t" + std::to_string(slot) + "_" + std::to_string(i)));
            ASSERT_TRUE(png.ok);
            EXPECT_EQ(png.width, static_cast<uint32_t>(image.Width()));
            // PNG channel 0 is red, which is memory component 2.
            EXPECT_EQ(png.SampleAt(5, 7, 0), test::Sample(image, 5, 7, 2));
        }
    }
}

}  // namespace
}  // namespace orvica
