// Demosaic of a full 4608 x 3288 frame against two yardsticks measured in
// the same run: a single-threaded bilinear conversion from OpenCV and a
// memory-bandwidth floor that reads the 8-bit frame (15.2 MB) and writes the
// 24-bit picture (45.5 MB) without computing anything. The closing lines
// print the ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <map>
#include <random>
#include <set>
#include <string>

#include "imaging/bayer_converter.h"
#include "imaging/hot_pixel_filter.h"
#include "imaging/image_buffer.h"

#ifdef ORVICA_HAVE_OPENCV
// OpenCV's headers mix enumeration types, which C++20 compilers warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop
#endif

namespace {

using orvica::BayerConverter;
using orvica::BayerGains;
using orvica::ImageBuffer;
using orvica::SimdLevel;
using orvica::StoreMode;

constexpr int32_t kWidth = 4608;
constexpr int32_t kHeight = 3288;

// A frame with structure (gradients and noise) rather than a constant, so
// that no path profits from uniform data.
struct Frames {
    // raw8 and raw16 carry the same picture: each raw16 sample has the matching raw8 value in its
    // high byte.
    ImageBuffer raw8{kWidth, kHeight, 8};
    ImageBuffer raw16{kWidth, kHeight, 16};
    Frames() {
        // A fixed seed gives every run and every benchmark the same data, so times from different
        // runs compare.
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> noise(0, 31);
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* r8 = raw8.Row(y);
            uint16_t* r16 = reinterpret_cast<uint16_t*>(raw16.Row(y));
            for (int32_t x = 0; x < kWidth; ++x) {
                // The value is a horizontal ramp (0 to 254), plus a vertical ramp (0 to 126), plus
                // noise (0 to 31), wrapped into 0..255 by the mask. For example, at x = 2304, y =
                // 1644 with noise 10: 127 + 63 + 10 = 200.
                int v = ((x * 255 / kWidth) + (y * 127 / kHeight) + noise(rng)) & 0xFF;
                r8[x] = static_cast<uint8_t>(v);
                // A second noise draw, shifted left by 3, fills bits 3..7 of the low byte (at most
                // 31 << 3 = 248). So the low byte varies too, while its lowest three bits stay
                // zero.
                r16[x] = static_cast<uint16_t>((v << 8) | (noise(rng) << 3));
            }
        }
    }
};

Frames& TheFrames() {
    // The function-local static builds both frames once, on the first call. main calls this before
    // running, so the fill is never timed.
    static Frames frames;
    return frames;
}

// The counter holds bytes moved per iteration times iterations, turned into a rate by kIsRate.
// kIs1000 makes the console scale it with powers of 1000, so the value is bytes per second, not
// megabytes.
void SetBytes(benchmark::State& state, double readBytes, double writeBytes) {
    state.counters["MB/s"] = benchmark::Counter((readBytes + writeBytes) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}

void Convert(benchmark::State& state, bool deep, SimdLevel level, StoreMode mode = StoreMode::Auto) {
    // A level the processor lacks ends as an error run. RatioReporter ignores error runs, so no
    // time is stored under that name.
    if (!BayerConverter::Supports(level)) {
        state.SkipWithError("instruction set not available on this processor");
        return;
    }
    // deep selects the 16-bit frame and a 48-bit output; otherwise 8-bit in and 24-bit out.
    const ImageBuffer& raw = deep ? TheFrames().raw16 : TheFrames().raw8;
    ImageBuffer out(kWidth, kHeight, deep ? 48 : 24);
    // The gains stay the same across every benchmark, so each path does equal work.
    BayerGains gains{130, 100, 170};
    for (auto _ : state) {
        BayerConverter::Convert(raw, out, 0, gains, level, mode);
        // DoNotOptimize and ClobberMemory keep the compiler from treating the output writes as
        // dead and dropping the conversion.
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    // Bytes per iteration are the input plus the output, as the buffers report their sizes. For 8
    // -> 24 that is about 15.2 MB + 45.5 MB.
    SetBytes(state, static_cast<double>(raw.SizeBytes()), static_cast<double>(out.SizeBytes()));
}

void BM_Convert8To24(benchmark::State& state) { Convert(state, false, BayerConverter::BestLevel()); }
void BM_Convert16To48(benchmark::State& state) { Convert(state, true, BayerConverter::BestLevel()); }
// The _Cached variants force StoreMode::Cached in place of the Auto choice, so both store modes
// can be compared on the same level.
void BM_Convert8To24_Cached(benchmark::State& state) {
    Convert(state, false, BayerConverter::BestLevel(), StoreMode::Cached);
}
void BM_Convert16To48_Cached(benchmark::State& state) {
    Convert(state, true, BayerConverter::BestLevel(), StoreMode::Cached);
}
// Fixed levels show what each path costs beside the level BestLevel picks at run time.
void BM_Convert8To24_Ssse3(benchmark::State& state) { Convert(state, false, SimdLevel::Ssse3); }
void BM_Convert16To48_Ssse3(benchmark::State& state) { Convert(state, true, SimdLevel::Ssse3); }
void BM_Convert8To24_Scalar(benchmark::State& state) { Convert(state, false, SimdLevel::Scalar); }
void BM_Convert16To48_Scalar(benchmark::State& state) { Convert(state, true, SimdLevel::Scalar); }

// The hot-pixel filter runs on every frame before the demosaic; shown for
// the share it takes of the frame time (no goal of its own).
void HotPixels(benchmark::State& state, bool deep) {
    const ImageBuffer& frame = deep ? TheFrames().raw16 : TheFrames().raw8;
    // The filter gets its own buffer, so the shared frames that the conversion benchmarks read
    // stay unchanged.
    ImageBuffer raw(kWidth, kHeight, deep ? 16 : 8);
    for (auto _ : state) {
        // Each pass restores the untouched frame with the clock stopped. The filter therefore sees
        // the same input every time, even if the previous Apply changed raw.
        state.PauseTiming();
        std::memcpy(raw.Data(), frame.Data(), frame.SizeBytes());
        state.ResumeTiming();
        // These benchmarks call no SetBytes, so they report time only, without an MB/s counter.
        benchmark::DoNotOptimize(orvica::HotPixelFilter::Apply(raw, 0, BayerGains{}));
    }
}
void BM_HotPixels8(benchmark::State& state) { HotPixels(state, false); }
void BM_HotPixels16(benchmark::State& state) { HotPixels(state, true); }

// Reads every raw row once and writes the whole 24-bit picture: the traffic
// the 8 -> 24 conversion cannot avoid.
void BM_BandwidthFloor(benchmark::State& state) {
    const ImageBuffer& raw = TheFrames().raw8;
    ImageBuffer out(kWidth, kHeight, 24);
    for (auto _ : state) {
        // Per row, three copies of the 4608-byte raw row fill the 13,824 bytes (4608 x 3) of a
        // 24-bit output row.
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* in = raw.Row(y);
            uint8_t* o = out.Row(y);
            std::memcpy(o, in, kWidth);
            std::memcpy(o + kWidth, in, kWidth);
            std::memcpy(o + 2 * kWidth, in, kWidth);
        }
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, static_cast<double>(raw.SizeBytes()), static_cast<double>(out.SizeBytes()));
}

// The same for the 16 -> 48 conversion (read 30.3 MB, write 90.9 MB), once
// through the caches and once with streaming stores that skip reading the
// destination lines first.
void BM_BandwidthFloor16(benchmark::State& state) {
    const ImageBuffer& raw = TheFrames().raw16;
    ImageBuffer out(kWidth, kHeight, 48);
    // This is the packed row size, 4608 x 2 = 9216 bytes. Three copies make 27,648 bytes, one
    // 48-bit row of 4608 x 6.
    const size_t rowBytes = raw.PackedRowBytes();
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* in = raw.Row(y);
            uint8_t* o = out.Row(y);
            std::memcpy(o, in, rowBytes);
            std::memcpy(o + rowBytes, in, rowBytes);
            std::memcpy(o + 2 * rowBytes, in, rowBytes);
        }
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, static_cast<double>(raw.SizeBytes()), static_cast<double>(out.SizeBytes()));
}

#if defined(__SSE2__)
void BM_BandwidthFloor16Streamed(benchmark::State& state) {
    const ImageBuffer& raw = TheFrames().raw16;
    ImageBuffer out(kWidth, kHeight, 48);
    const size_t rowBytes = raw.PackedRowBytes();
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            // The source load is unaligned-tolerant. _mm_stream_si128 needs 16-byte-aligned
            // targets, so out.Row(y) must be 16-byte aligned.
            const __m128i* in = reinterpret_cast<const __m128i*>(raw.Row(y));
            __m128i* o = reinterpret_cast<__m128i*>(out.Row(y));
            // n = 9216 / 16 = 576 vectors, with no tail, since 9216 is a multiple of 16.
            const size_t n = rowBytes / 16;
            for (size_t i = 0; i < n; ++i) {
                __m128i v = _mm_loadu_si128(in + i);
                _mm_stream_si128(o + i, v);
                // o + n and o + 2 * n start the second and third thirds of the output row.
                _mm_stream_si128(o + n + i, v);
                _mm_stream_si128(o + 2 * n + i, v);
            }
        }
        // The fence makes the streaming stores of this pass complete and visible before the next
        // pass or the end of timing.
        _mm_sfence();
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, static_cast<double>(raw.SizeBytes()), static_cast<double>(out.SizeBytes()));
}
#endif

#ifdef ORVICA_HAVE_OPENCV
void OpenCvConvert(benchmark::State& state, bool deep) {
    // One thread keeps OpenCV's conversion single-threaded, the yardstick the ratios are stated
    // against.
    cv::setNumThreads(1);
    const ImageBuffer& raw = deep ? TheFrames().raw16 : TheFrames().raw8;
    // src wraps raw's memory and stride without copying. const_cast is needed only because
    // cv::Mat's constructor takes a non-const pointer; cvtColor only reads src.
    cv::Mat src(kHeight, kWidth, deep ? CV_16UC1 : CV_8UC1, const_cast<uint8_t*>(raw.Data()),
                 static_cast<size_t>(raw.Stride()));
    cv::Mat dst(kHeight, kWidth, deep ? CV_16UC3 : CV_8UC3);
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_BayerGB2BGR);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    // OpenCV's bytes come from the Mat shapes, for example 4608 x 3288 x 1 in and x 3 out for
    // 8-bit.
    SetBytes(state, static_cast<double>(src.total() * src.elemSize()),
             static_cast<double>(dst.total() * dst.elemSize()));
}
void BM_OpenCv8To24(benchmark::State& state) { OpenCvConvert(state, false); }
void BM_OpenCv16To48(benchmark::State& state) { OpenCvConvert(state, true); }
#endif

// Benchmarks are interleaved so that a drifting clock or a neighbour's load
// hits all of them alike.
void Register() {
    auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        // Every benchmark reports milliseconds of wall time and runs for at least one second.
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    };
    add("BandwidthFloor", BM_BandwidthFloor);
#ifdef ORVICA_HAVE_OPENCV
    add("OpenCv8To24", BM_OpenCv8To24);
#endif
    add("Convert8To24", BM_Convert8To24);
    add("Convert16To48", BM_Convert16To48);
#ifdef ORVICA_HAVE_OPENCV
    add("OpenCv16To48", BM_OpenCv16To48);
#endif
    add("BandwidthFloor16", BM_BandwidthFloor16);
#if defined(__SSE2__)
    add("BandwidthFloor16Streamed", BM_BandwidthFloor16Streamed);
#endif
    add("Convert8To24_Cached", BM_Convert8To24_Cached);
    add("Convert16To48_Cached", BM_Convert16To48_Cached);
    add("Convert8To24_Ssse3", BM_Convert8To24_Ssse3);
    add("Convert16To48_Ssse3", BM_Convert16To48_Ssse3);
    add("Convert8To24_Scalar", BM_Convert8To24_Scalar);
    add("Convert16To48_Scalar", BM_Convert16To48_Scalar);
    add("HotPixels8", BM_HotPixels8);
    add("HotPixels16", BM_HotPixels16);
}

// Keeps the console output and remembers each benchmark's real time per
// iteration for the ratios.
std::string BaseName(const std::string& name) { return name.substr(0, name.find('/')); }

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // With repetitions, the median stands for the benchmark.
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // BaseName turns "Convert8To24/min_time:1.000/real_time" into "Convert8To24", the key
            // PrintRatio looks up.
            std::string name = BaseName(run.benchmark_name());
            // An iteration run is stored only until a median for that name has arrived. Once the
            // median is recorded, later iteration runs no longer overwrite it.
            if (median || (run.run_type == Run::RT_Iteration && !medianSeen.count(name))) {
                times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
                if (median)
                    medianSeen.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double real;
        double cpu;
    };
    // The map is keyed by base name and holds per-iteration real and processor time in the
    // benchmark's unit (milliseconds here).
    std::map<std::string, Times> times;
    std::set<std::string> medianSeen;
};

void PrintRatio(const RatioReporter& r, const char* what, const char* a, const char* b, double goal) {
    // If either name has no stored time (not registered in this build, filtered out, or errored),
    // nothing is printed for that pair.
    auto ia = r.times.find(a), ib = r.times.find(b);
    if (ia == r.times.end() || ib == r.times.end())
        return;
    // For example, 60 ms against 50 ms gives 1.20 x.
    double ratio = ia->second.real / ib->second.real;
    double cpuRatio = ia->second.cpu / ib->second.cpu;
    std::printf("%-40s real %6.2f / %6.2f ms = %.2f x   cpu %6.2f / %6.2f ms = %.2f x", what, ia->second.real,
                ib->second.real, ratio, ia->second.cpu, ib->second.cpu, cpuRatio);
    // A goal of 0 makes the line informational, with no met or missed verdict.
    if (goal > 0)
        std::printf("   (goal <= %.2f x: %s)", goal, ratio <= goal ? "met" : "MISSED");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register();
    // Building the frames here keeps their fill out of the first benchmark's timing.
    TheFrames();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Any level other than AVX2 or SSSE3 is printed as "scalar".
    std::printf("\nSIMD path chosen at run time: %s\n",
                BayerConverter::BestLevel() == SimdLevel::Avx2    ? "AVX2"
                : BayerConverter::BestLevel() == SimdLevel::Ssse3 ? "SSSE3"
                                                                  : "scalar");
    PrintRatio(reporter, "8 -> 24 against OpenCV 8-bit", "Convert8To24", "OpenCv8To24", 1.1);
    PrintRatio(reporter, "16 -> 48 against OpenCV 8-bit", "Convert16To48", "OpenCv8To24", 1.1);
    PrintRatio(reporter, "16 -> 48 against OpenCV 16-bit", "Convert16To48", "OpenCv16To48", 0);
    PrintRatio(reporter, "8 -> 24 against the bandwidth floor", "Convert8To24", "BandwidthFloor", 0);
    PrintRatio(reporter, "OpenCV 8-bit against the bandwidth floor", "OpenCv8To24", "BandwidthFloor", 0);
    PrintRatio(reporter, "16-bit floor against OpenCV 8-bit", "BandwidthFloor16", "OpenCv8To24", 0);
    PrintRatio(reporter, "16-bit streamed floor against OpenCV 8-bit", "BandwidthFloor16Streamed", "OpenCv8To24", 0);
    PrintRatio(reporter, "16 -> 48 against the 16-bit floor", "Convert16To48", "BandwidthFloor16", 0);
    PrintRatio(reporter, "16 -> 48 cached against OpenCV 8-bit", "Convert16To48_Cached", "OpenCv8To24", 0);
    PrintRatio(reporter, "8 -> 24 cached against OpenCV 8-bit", "Convert8To24_Cached", "OpenCv8To24", 0);
    PrintRatio(reporter, "SSSE3 16 -> 48 against OpenCV 8-bit", "Convert16To48_Ssse3", "OpenCv8To24", 0);
    PrintRatio(reporter, "SSSE3 8 -> 24 against OpenCV 8-bit", "Convert8To24_Ssse3", "OpenCv8To24", 0);
    PrintRatio(reporter, "scalar 8 -> 24 against OpenCV 8-bit", "Convert8To24_Scalar", "OpenCv8To24", 0);
    benchmark::Shutdown();
    return 0;
}
