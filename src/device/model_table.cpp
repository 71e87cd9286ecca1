/*
 * Builds and caches, per camera model number, the ModelTraits record that the device code
 * consults. Each concern has a small constexpr table of rows keyed by model; Build looks the model
 * up in every table and copies a row's value over the struct default only when a row exists.
 * ModelTraitsOf serialises access through one mutex and keeps each built record in a static map,
 * so Build runs at most once per model and every caller gets a reference into that map.
 */
#include "device/model_table.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>
#include <unordered_map>

namespace orvica {
namespace {

// One table row: the model number it applies to and the value that model gets instead of the
// default.
template <typename T>
struct Row {
    int32_t model;
    T value;
};

// Linear search in table order, so if a model appeared twice the first row would win; nullptr
// means no row, and the caller then keeps the ModelTraits default.
template <typename T, size_t N>
const T* Find(const std::array<Row<T>, N>& table, int32_t model) {
    auto it = std::find_if(table.begin(), table.end(), [model](const Row<T>& r) { return r.model == model; });
    return it == table.end() ? nullptr : &it->value;
}

// Membership test for the plain model lists that switch a single boolean trait on.
bool Contains(std::span<const int32_t> models, int32_t model) {
    return std::find(models.begin(), models.end(), model) != models.end();
}

// Heads that take their geometry in a register bank of their own.
constexpr std::array<Row<GeometryRegisters>, 3> kGeometryRegisters{{
    {0x3042, GeometryRegisters::None},
    {0x31E0, GeometryRegisters::HeadBank},
    {0x32D0, GeometryRegisters::HeadBank},
}};

// Work the FPGA needs after the geometry. The windowing sensors without a row
// of their own get their offsets computed from the window (see WindowOffsets
// in the device object).
constexpr std::array<Row<GeometryStep>, 27> kGeometrySteps{{
    {0x3020, {GeometryFollowUp::SettlePause}},
    {0x30B0, {GeometryFollowUp::Height64Pulse, 192, false}},
    {0x30C0, {GeometryFollowUp::Height64Pulse, 34, true}},
    {0x30F0, {GeometryFollowUp::FirmwareOffsets}},
    {0x3100, {GeometryFollowUp::FixedOffsets, 0, false, 11, 0, 0, true}},
    {0x3130, {GeometryFollowUp::FixedOffsets, 0, false, 20, 0, 136, false}},
    {0x31E0, {GeometryFollowUp::FixedOffsets, 0, false, 20, 0, 136, false}},
    {0x32D0, {GeometryFollowUp::FixedOffsets, 0, false, 20, 0, 136, false}},
    {0x32B0, {GeometryFollowUp::FixedOffsets, 0, true, 39, 0, 79, false}},
    {0x32C0, {GeometryFollowUp::FixedOffsets, 0, false, 10, 0, 32, false}},
    {0x32E0, {GeometryFollowUp::SubsampleOffsets, 0, false, 68, 44, 0, false}},
    {0x32F0, {GeometryFollowUp::SubsampleOffsets, 0, false, 68, 44, 0, false}},
    // Windowing CMOS sensors whose FPGA crops by the blanking of the window.
    {0x3030, {GeometryFollowUp::WindowOffsets}},
    {0x3040, {GeometryFollowUp::WindowOffsets}},
    {0x3110, {GeometryFollowUp::WindowOffsets}},
    {0x3120, {GeometryFollowUp::WindowOffsets}},
    {0x31B0, {GeometryFollowUp::WindowOffsets}},
    {0x31B4, {GeometryFollowUp::WindowOffsets}},
    {0x31C0, {GeometryFollowUp::WindowOffsets}},
    {0x31C4, {GeometryFollowUp::WindowOffsets}},
    {0x31F0, {GeometryFollowUp::WindowOffsets}},
    {0x3260, {GeometryFollowUp::WindowOffsets}},
    {0x3270, {GeometryFollowUp::WindowOffsets}},
    {0x3280, {GeometryFollowUp::WindowOffsets}},
    {0x3290, {GeometryFollowUp::WindowOffsets}},
    {0x32A0, {GeometryFollowUp::WindowOffsets}},
    {0x3300, {GeometryFollowUp::WindowOffsets}},
}};

// Models without a row keep DataWidthPath::Register60.
constexpr std::array<Row<DataWidthPath>, 5> kDataWidth{{
    {0x3042, DataWidthPath::ControlByte},
    {0x3180, DataWidthPath::Register60Always2},
    {0x3130, DataWidthPath::Register61Mode},
    {0x31E0, DataWidthPath::Register163},
    {0x32D0, DataWidthPath::Register163},
}};

// Sole source of wideOutputSensor; any model not listed gets false.
constexpr std::array<int32_t, 13> kWideOutputSensors{0x3100, 0x31B0, 0x31B4, 0x31C0, 0x31C4, 0x3260, 0x3270,
                                                     0x3280, 0x3290, 0x32A0, 0x32E0, 0x32F0, 0x3300};

// Models without a row keep TriggerPath::Sensor.
constexpr std::array<Row<TriggerPath>, 10> kTrigger{{
    {0x3030, TriggerPath::CounterCapture},
    {0x3050, TriggerPath::CounterCapture},
    {0x30F0, TriggerPath::Register48},
    {0x3100, TriggerPath::Register48},
    {0x3150, TriggerPath::Register36Mask},
    {0x3170, TriggerPath::Register36Mask},
    {0x3260, TriggerPath::TriggeredStart},
    {0x3270, TriggerPath::TriggeredStart},
    {0x3280, TriggerPath::TriggeredStart},
    {0x3290, TriggerPath::TriggeredStart},
}};

constexpr std::array<Row<SpecialModePath>, 5> kSpecialMode{{
    {0x3150, SpecialModePath::Register144},
    {0x3170, SpecialModePath::Register144},
    {0x3220, SpecialModePath::Register144},
    {0x31E0, SpecialModePath::ReadoutMode},
    {0x3260, SpecialModePath::Register209},
}};

// Models without a row keep OpenStep::None.
constexpr std::array<Row<OpenStep>, 4> kOpenSteps{{
    {0x3042, OpenStep::DirectStreamMode},
    {0x3140, OpenStep::Register56Enable},
    {0x3180, OpenStep::SerialLink},
    {0x31E0, OpenStep::ReadyPoll},
}};

// Cameras whose stream needs the pipe reset and a stream-reset pulse before
// the worker retries a failed frame.
constexpr std::array<int32_t, 11> kRecoveryResetsPipe{0x3100, 0x3130, 0x3150, 0x3170, 0x31B0, 0x31B4,
                                                      0x31C0, 0x31C4, 0x31E0, 0x32A0, 0x32D0};

// Models here get powerDownAtRelease set; all others leave it false.
constexpr std::array<int32_t, 3> kPowerDownAtRelease{0x3090, 0x30B0, 0x30C0};

// Example, Build(0x31E0): HeadBank geometry, FixedOffsets step with 20 and 136, Register163 width,
// ReadoutMode special mode, ReadyPoll open step, recoveryResetsPipe and fixLastLine true. An
// unknown model, including -1, matches no row and no list, so it ends with the struct defaults:
// stopPulse stays true because -1 differs from 0x30C0.
ModelTraits Build(int32_t model) {
    ModelTraits t;
    t.model = model;
    t.directStream = model == kDirectStreamModel;
    // Only 0x3130 gets 3; every other model keeps 1.
    t.bufferFactor = model == 0x3130 ? 3 : 1;
    // Only 0x3042 has a GeometryRegisters::None row; the other two rows select HeadBank, and
    // unlisted models stay Standard.
    if (auto* g = Find(kGeometryRegisters, model)) t.geometry = *g;
    if (auto* s = Find(kGeometrySteps, model)) t.geometryStep = *s;
    if (auto* d = Find(kDataWidth, model)) t.dataWidth = *d;
    t.wideOutputSensor = Contains(kWideOutputSensors, model);
    if (auto* tr = Find(kTrigger, model)) t.trigger = *tr;
    if (auto* sm = Find(kSpecialMode, model)) t.specialMode = *sm;
    if (auto* o = Find(kOpenSteps, model)) t.openStep = *o;
    t.recoveryResetsPipe = Contains(kRecoveryResetsPipe, model);
    t.noRetryWhenTriggered = model == 0x3190;
    t.powerDownAtRelease = Contains(kPowerDownAtRelease, model);
    // Inverted test: every model except 0x30C0 keeps the stream-reset pulse at stop.
    t.stopPulse = model != 0x30C0;
    t.stopExtraPauseMs = model == 0x3150 ? 100 : 0;
    t.deferredExposure = model == 0x3200;
    t.textChannel = model == 0x3180;
    t.fixLastLine = model == 0x31E0;
    return t;
}

}  // namespace

// Callable from any thread; the returned reference stays usable for the rest of the program
// because the static cache is never cleared.
const ModelTraits& ModelTraitsOf(int32_t model) {
    static std::mutex mutex;
    static std::unordered_map<int32_t, ModelTraits> cache;
    // The lock covers both the lookup and the insert, so two threads asking for a new model cannot
    // both build and insert it.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(model);
    // On a miss Build runs while the lock is held and emplace stores the result; on a hit the
    // stored record is returned without rebuilding.
    if (it == cache.end()) it = cache.emplace(model, Build(model)).first;
    // unordered_map never moves its elements, so the reference stays valid.
    return it->second;
}

}  // namespace orvica
