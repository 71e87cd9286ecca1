// The frame streaming path at full resolution (4608 x 3288) from a simulated
// Tavrel camera, in one run:
//
// - DeviceStreaming/paced: frames delivered through WaitFrame/GetFrame while
//   the simulated sensor runs at its own frame period (about 176 ms). Shows
//   that the worker keeps up, and how much processor time a frame costs.
// - DeviceStreaming/unpaced: the same with the sensor's pacing off, i.e. the
//   fastest the host path can take frames.
// - OpenCamera: opening the simulated camera (probe, start-up, window).
// - SimulatorAlone: the controller reading header and data straight from the
//   unpaced simulated camera, without the device object: what the simulator
//   can produce by itself.
//
// Counters: fps (frames per second of wall time), cpu_ms_per_frame (processor
// time of the whole process, every thread, per frame), cores (processor time
// per wall time), copy_ratio (bytes the host copies per frame divided by the
// frame size: the transfer lands directly in a ring slot, so the only host
// copy is GetFrame's). The closing lines print the ratios the goals are
// stated in.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/orvica_cy3_cam.h"
#include "device/orvica_vexa_simple_sdk.h"
#include "sim/sim_camera_line.h"

namespace {

using orvica::COrvicaCy3Cam;
using orvica::COrvicaVexaSimpleSdk;
using orvica::FrameReadRecord;

constexpr uint16_t kTavrel = 0x3020;
constexpr int32_t kWidth = 4608;
constexpr int32_t kHeight = 3288;
constexpr double kSensorFps = 1000.0 / 175.99;  // 3434 lines of 51.25 us

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::map<std::string, double> g_cpuMs;

// One simulated camera for the whole run (the device table keeps every
// camera it sees).
std::shared_ptr<orvica::sim::SimCamera> Camera() {
    static int32_t index = orvica::sim::SimCameraLine::Instance().Plug(kTavrel);
    return orvica::sim::SimCameraLine::Instance().Camera(index);
}

int32_t NumberOf(COrvicaCy3Cam& controller, const std::string& path) {
    controller.CountDevices(0);
    for (int32_t i = 0; i < controller.Table().Count(); ++i)
        if (path == controller.Table().Entry(i).path) return controller.Table().Entry(i).number;
    return -1;
}

void SetPaced(bool paced) {
    auto options = Camera()->StreamOptions();
    options.paced = paced;
    Camera()->SetStreamOptions(options);
}

void DeviceStreaming(benchmark::State& state) {
    const int32_t dataWidth = static_cast<int32_t>(state.range(0));
    const bool paced = state.range(1) != 0;
    SetPaced(paced);
    COrvicaVexaSimpleSdk device;
    device.CreateController(nullptr);
    device.SetModel(kTavrel);
    if (device.OpenDevice(NumberOf(*device.Controller(), Camera()->Path())) != 1 ||
        device.SetDataWidth(dataWidth) != 1 || device.SetWindow(0, 0, kWidth, kHeight, 0) != 1 ||
        device.StartAcquisition(0) != 1) {
        state.SkipWithError("the simulated camera did not open");
        return;
    }
    std::vector<uint8_t> frame(device.FrameBytes() + 0u);
    // One frame before timing: the stream's start is not a steady state.
    while (device.WaitFrame(3000) != 3) {
    }
    device.GetFrame(frame.data(), 1);

    int64_t frames = 0;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        int32_t r;
        while ((r = device.WaitFrame(3000)) == 2) {
        }
        if (r != 3) {
            state.SkipWithError("the stream failed");
            break;
        }
        device.GetFrame(frame.data(), 1);
        ++frames;
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    device.StopAcquisition();
    if (frames == 0) return;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / static_cast<double>(frames);
    state.counters["cores"] = benchmark::Counter(cpu, benchmark::Counter::kIsRate);
    state.counters["copy_ratio"] = 1.0;  // GetFrame's copy; the transfer lands in the ring
    state.SetBytesProcessed(frames * static_cast<int64_t>(device.FrameBytes()));
    const std::string key = std::string(paced ? "paced" : "unpaced") + (dataWidth ? "/16" : "/8");
    g_cpuMs[key] = cpu * 1000.0 / static_cast<double>(frames);
}

void SimulatorAlone(benchmark::State& state) {
    const int32_t bytesPerPixel = static_cast<int32_t>(state.range(0));
    SetPaced(false);
    COrvicaCy3Cam controller;
    const int32_t number = NumberOf(controller, Camera()->Path());
    int32_t index = -1;
    for (int32_t i = 0; i < controller.Table().Count(); ++i)
        if (Camera()->Path() == controller.Table().Entry(i).path) index = i;
    if (number < 0 || !controller.SelectDevice(index) || !controller.PrepareTransfer()) {
        state.SkipWithError("the simulated camera did not open");
        return;
    }
    // The FPGA geometry alone decides what the stream sends.
    controller.RegWrite(60, static_cast<uint8_t>(bytesPerPixel));
    controller.RegWrite(68, kWidth & 0xFF);
    controller.RegWrite(69, kWidth >> 8);
    controller.RegWrite(64, kHeight & 0xFF);
    controller.RegWrite(65, kHeight >> 8);
    std::vector<uint8_t> data(static_cast<size_t>(kWidth + 128) * (kHeight + 128) * 2);
    FrameReadRecord record{};
    record.data = data.data();
    record.capacity = static_cast<uint32_t>(data.size());
    controller.OpenStream();
    int64_t frames = 0;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!controller.ReadFrameHeader(record) || !controller.ReadFrameData(record, 5000)) {
            state.SkipWithError("frame read failed");
            break;
        }
        ++frames;
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    controller.CloseStream();
    if (frames == 0) return;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / static_cast<double>(frames);
    state.SetBytesProcessed(frames * static_cast<int64_t>(kWidth) * kHeight * bytesPerPixel);
}

// Opening the camera: enumeration, chip probe, the sensor's whole start-up
// sequence and its window programming. The settling pauses of a real camera
// (about two seconds) shrink on the simulated one.
void OpenCamera(benchmark::State& state) {
    for (auto _ : state) {
        COrvicaVexaSimpleSdk device;
        device.CreateController(nullptr);
        device.SetModel(kTavrel);
        if (device.OpenDevice(NumberOf(*device.Controller(), Camera()->Path())) != 1) {
            state.SkipWithError("the simulated camera did not open");
            break;
        }
    }
}

BENCHMARK(OpenCamera)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceStreaming)
    ->ArgNames({"two_bytes", "paced"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SimulatorAlone)
    ->ArgNames({"bytes_per_pixel"})
    ->Arg(1)
    ->Arg(2)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Prints the goal ratios from the rates measured in this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("fps");
            if (it != run.counters.end()) m_fps[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSensor full-resolution rate: %.2f fps\n", kSensorFps);
        for (const auto& [name, fps] : m_fps)
            std::printf("%-60s %8.2f fps = %6.2f x the sensor rate\n", name.c_str(), fps, fps / kSensorFps);
        for (const auto& [name, ms] : g_cpuMs)
            std::printf("device %-10s processor time %.1f ms per frame\n", name.c_str(), ms);
    }

private:
    std::map<std::string, double> m_fps;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
