// Saving a full-size colour frame (4608 x 3288, 24 bits) in every file
// format, against a plain write of the same bytes and, where it has the
// format, OpenCV's cv::imwrite of the same image with matching settings.
// After the run a table of ratios is printed; the goals are
//   BMP, raw, TIFF  <= 1.1 x plain write
//   PNG             <= 1.2 x OpenCV's default PNG
//   JPEG            <= 1.1 x OpenCV at the same quality, progressive

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/image_buffer.h"
#include "imaging/image_file_writer.h"

#ifdef ORVICA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

namespace {

using orvica::ImageBuffer;
using orvica::ImageFileWriter;
using orvica::ImageSaveStatus;

// At 3 bytes a pixel the picture holds 4608 x 3288 x 3 = 45,454,848 pixel bytes.
constexpr int32_t kWidth = 4608;
constexpr int32_t kHeight = 3288;

// A camera-like picture: smooth shading per channel with a few levels of
// sensor noise, which is what decides how fast the compressors run.
const ImageBuffer& Frame() {
    static ImageBuffer frame(kWidth, kHeight, 24);
    // The lambda runs once, during the static's initialisation, so the fill happens on the first
    // call only.
    static const bool filled = [] {
        ImageBuffer& image = frame;
        uint32_t noise = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = image.Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // This is a linear congruential step; the uint32_t arithmetic wraps modulo
                    // 2^32.
                    noise = noise * 1664525u + 1013904223u;
                    double shade = 110.0 + 70.0 * std::sin(x * 0.0013 * (c + 1) + y * 0.0021) +
                                   30.0 * std::cos(y * 0.004 - x * 0.0007 * c);
                    // Bits 28..30 give 0..7; minus 4 that is noise of -4..3. For example, at x = y
                    // = 0, c = 0 the shade is 110 + 0 + 30 = 140, so v falls between 136 and 143.
                    int v = static_cast<int>(shade) + static_cast<int>((noise >> 28) & 7) - 4;
                    row[x * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            }
        }
        return true;
    }();
    (void)filled;
    return frame;
}

const std::string& Folder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvica-bench-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
        // pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        if (!made) {
            std::perror("mkdtemp");
            // Every benchmark writes into this folder, so without it the run stops at once.
            std::exit(1);
        }
        return std::string(made);
    }();
    return folder;
}

std::string PathFor(const char* name) {
    return Folder() + "/" + name;
}

void PlainWrite(benchmark::State& state) {
    const ImageBuffer& image = Frame();
    std::string path = PathFor("plain.bin");
    for (auto _ : state) {
        // O_TRUNC makes each pass write the file from empty, as a save does. The mode 0666 is
        // still narrowed by the umask.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            state.SkipWithError("cannot create the file");
            break;
        }
        const uint8_t* data = image.Data();
        size_t left = image.SizeBytes();
        // write may store fewer bytes than asked, so the loop advances until all are out. A zero
        // or negative result stops it, and the nonzero left then marks the run as failed.
        while (left > 0) {
            ssize_t written = write(fd, data, left);
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<size_t>(written);
        }
        close(fd);
        if (left != 0)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.SizeBytes()));
}

// code selects the format; the registrations below pair 0 with BMP, 1 with raw, 6 with TIFF, 5
// with PNG, and 2, 3, 4 with JPEG at qualities 100, 70 and 20.
void Save(benchmark::State& state, int32_t code, const char* name) {
    const ImageBuffer& image = Frame();
    std::string path = PathFor(name);
    for (auto _ : state) {
        if (ImageFileWriter::Save(image, path.c_str(), code) != ImageSaveStatus::Saved) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.SizeBytes()));
}

// Five repetitions are each reported as their own run, because RatioReporter keeps only iteration
// runs and picks the fastest of them.
BENCHMARK(PlainWrite)->Name("plain_write")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(1.0);
BENCHMARK_CAPTURE(Save, bmp, 0, "frame.bmp")->Name("save/bmp")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(1.0);
BENCHMARK_CAPTURE(Save, raw, 1, "frame.raw")->Name("save/raw")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(1.0);
BENCHMARK_CAPTURE(Save, tiff, 6, "frame.tif")->Name("save/tiff")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(1.0);
// The compressing formats run at least two seconds per repetition.
BENCHMARK_CAPTURE(Save, png, 5, "frame.png")->Name("save/png")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(2.0);
BENCHMARK_CAPTURE(Save, jpeg100, 2, "frame100.jpg")->Name("save/jpeg_q100")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(2.0);
BENCHMARK_CAPTURE(Save, jpeg70, 3, "frame70.jpg")->Name("save/jpeg_q70")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(2.0);
BENCHMARK_CAPTURE(Save, jpeg20, 4, "frame20.jpg")->Name("save/jpeg_q20")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(2.0);

#ifdef ORVICA_HAVE_OPENCV
const cv::Mat& FrameMat() {
    // mat shares Frame's pixels and stride without copying. OpenCV reads the three bytes as BGR,
    // but the bytes written are the same either way.
    static cv::Mat mat(kHeight, kWidth, CV_8UC3, const_cast<uint8_t*>(Frame().Data()),
                       static_cast<size_t>(Frame().Stride()));
    return mat;
}

void OpenCvWrite(benchmark::State& state, const char* name, std::vector<int> params) {
    const cv::Mat& mat = FrameMat();
    std::string path = PathFor(name);
    for (auto _ : state) {
        if (!cv::imwrite(path, mat, params)) {
            state.SkipWithError("cv::imwrite failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Frame().SizeBytes()));
}

BENCHMARK_CAPTURE(OpenCvWrite, bmp, "cv.bmp", std::vector<int>{})
    ->Name("opencv/bmp")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(1.0);
// In TIFF, compression value 1 means none, matching the uncompressed save/tiff.
BENCHMARK_CAPTURE(OpenCvWrite, tiff, "cv.tif", std::vector<int>{cv::IMWRITE_TIFF_COMPRESSION, 1})
    ->Name("opencv/tiff_uncompressed")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(1.0);
BENCHMARK_CAPTURE(OpenCvWrite, png, "cv.png", std::vector<int>{})
    ->Name("opencv/png")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(2.0);
// Progressive output at the same quality, the settings the JPEG goals are stated against.
BENCHMARK_CAPTURE(OpenCvWrite, jpeg100, "cv100.jpg",
                  std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 100, cv::IMWRITE_JPEG_PROGRESSIVE, 1})
    ->Name("opencv/jpeg_q100")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(2.0);
BENCHMARK_CAPTURE(OpenCvWrite, jpeg70, "cv70.jpg",
                  std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 70, cv::IMWRITE_JPEG_PROGRESSIVE, 1})
    ->Name("opencv/jpeg_q70")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(2.0);
BENCHMARK_CAPTURE(OpenCvWrite, jpeg20, "cv20.jpg",
                  std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 20, cv::IMWRITE_JPEG_PROGRESSIVE, 1})
    ->Name("opencv/jpeg_q20")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)->MinTime(2.0);
#endif

// Shows the runs as usual and keeps, per benchmark, the best wall-clock and
// processor time per save over the repetitions: on a machine shared with
// other work the fastest repetition is the one least disturbed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Best {
        double real = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Errors, empty runs and aggregates such as mean or median are left out, so only real
            // repetitions count.
            if (run.error_occurred || run.iterations <= 0 || run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.benchmark_name();
            // Cutting at "/min_time" drops that part and everything after it, so
            // "save/bmp/min_time:1.000/..." becomes "save/bmp". The second cut covers names with
            // no min_time.
            name = name.substr(0, name.find("/min_time"));
            name = name.substr(0, name.find("/real_time"));
            Best& best = times[name];
            double real = run.GetAdjustedRealTime();
            double cpu = run.GetAdjustedCPUTime();
            // Zero marks "nothing stored yet"; after that only a smaller time replaces the stored
            // one.
            if (best.real == 0 || real < best.real)
                best.real = real;
            if (best.cpu == 0 || cpu < best.cpu)
                best.cpu = cpu;
        }
    }
    std::map<std::string, Best> times;
};

void PrintRatio(const RatioReporter& reporter, const char* ours, const char* reference, double goal) {
    auto a = reporter.times.find(ours);
    auto b = reporter.times.find(reference);
    // A zero reference time would make the division meaningless, so such a pair is skipped.
    if (a == reporter.times.end() || b == reporter.times.end() || b->second.real <= 0 || b->second.cpu <= 0)
        return;
    double ratio = a->second.real / b->second.real;
    double cpuRatio = a->second.cpu / b->second.cpu;
    std::printf("%-15s %8.1f ms (cpu %7.1f)  vs %-24s %8.1f ms (cpu %7.1f)  ratio %.2f (cpu %.2f), goal <= %.1f: %s\n",
                ours, a->second.real, a->second.cpu, reference, b->second.real, b->second.cpu, ratio, cpuRatio, goal,
                ratio <= goal ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of all benchmarks are interleaved so that a change of load
    // on a shared machine falls on the writers and their references alike.
    std::vector<char*> args(argv, argv + argc);
    // The flag goes in just after the program name, where Initialize reads its flags.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Initialize removes the flags it recognises and lowers count, so argc and argv are refreshed
    // from args.
    argc = count;
    argv = args.data();
    // Arguments left unrecognised end the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Filling the frame here keeps its generation out of the first benchmark's timing.
    Frame();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFull-size colour frame %d x %d, %zu bytes:\n", kWidth, kHeight, Frame().SizeBytes());
    PrintRatio(reporter, "save/bmp", "plain_write", 1.1);
    PrintRatio(reporter, "save/raw", "plain_write", 1.1);
    PrintRatio(reporter, "save/tiff", "plain_write", 1.1);
    PrintRatio(reporter, "save/bmp", "opencv/bmp", 1.1);
    PrintRatio(reporter, "save/tiff", "opencv/tiff_uncompressed", 1.1);
    PrintRatio(reporter, "save/png", "opencv/png", 1.2);
    PrintRatio(reporter, "save/jpeg_q100", "opencv/jpeg_q100", 1.1);
    PrintRatio(reporter, "save/jpeg_q70", "opencv/jpeg_q70", 1.1);
    PrintRatio(reporter, "save/jpeg_q20", "opencv/jpeg_q20", 1.1);
    std::error_code ignored;
    // Removal errors are ignored, so a failed clean-up does not change the exit status.
    std::filesystem::remove_all(Folder(), ignored);
    benchmark::Shutdown();
    return 0;
}
