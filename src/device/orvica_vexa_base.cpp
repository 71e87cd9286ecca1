/*
 * Runs one camera: it owns a COrvicaCy3Cam controller, builds a sensor driver for the selected
 * model through m_sensorFactory, and takes model-specific steps from the ModelTraits row of
 * m_model. The expected order is CreateController or AdoptController, SetModel, OpenDevice (which
 * initializes the device), then ApplySettings and StartAcquisition. A worker thread reads frames
 * through the controller into a ring of slots in m_frames, publishes each by advancing
 * m_writeIndex and setting m_frameEvent, and signals m_threadEnd when it ends. WaitFrame, GetFrame
 * and CopyFrame read that ring under per-slot claims; most other operations forward to the sensor
 * driver or to FPGA registers.
 */
#include "device/orvica_vexa_base.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "device/model_table.h"
#include "device/orvica_cy3_cam.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "sensors/sensor_base.h"
#include "sensors/sensor_factory.h"

namespace orvica {
namespace {

using platform::Event;

// FPGA registers of the common stream path.
constexpr uint8_t kRegFrameCounter = 8;
// Read in the FirmwareOffsets geometry step, where values of 19 and up select the nonzero offsets.
constexpr uint8_t kRegFirmwareHigh = 17;
// Read together with the next register in InitializeDevice's ReadyPoll step to decide whether the
// head is polled for readiness.
constexpr uint8_t kRegHeadFirmwareLow = 16;
constexpr uint8_t kRegHeadFirmwareHigh = 19;
// Written by the CounterCapture and Register36Mask trigger paths.
constexpr uint8_t kRegTriggerEnable = 36;
constexpr uint8_t kRegTriggerGate = 48;
constexpr uint8_t kRegSampleWidth = 60;     // 1 = one byte, 2 = two bytes per pixel
constexpr uint8_t kRegConverterWidth = 61;
constexpr uint8_t kRegHeight = 64;          // 64/65 low, high
constexpr uint8_t kRegWidth = 68;           // 68/69 low, high
constexpr uint8_t kRegOffsetA = 72;         // 72/73
constexpr uint8_t kRegOffsetB = 76;         // 76/77
// StopStream writes 2 here to stop the stream on non-direct models, and the FixedOffsets step may
// clear it to 0.
constexpr uint8_t kRegStreamStop = 104;
constexpr uint8_t kRegStreamReset = 108;
// The Register144 special mode reads 15 here when on; SetSpecialMode writes 15 or 8.
constexpr uint8_t kRegAlternateMode = 144;
constexpr uint8_t kRegHeadHeight = 154;     // 154/155
constexpr uint8_t kRegHeadWidth = 156;      // 156/157
constexpr uint8_t kRegHeadSampleWidth = 163;
// Bit 0 holds the Register209 special mode, and SetSpecialMode changes only that bit.
constexpr uint8_t kRegCoolingMode = 209;

// EEPROM address of the user byte; the ReadoutMode special mode keeps the readout mode to restore
// there.
constexpr uint16_t kUserByteAddress = 0x1080;
// StopStream resets the stream pipe only for firmware versions above this value, as read from
// identity bytes 24 and 25.
constexpr uint16_t kStreamPipeResetFirmware = 0x10FF;
// Added to both height and width when ApplySettings sizes the buffers, so each slot has room
// beyond the window.
constexpr uint32_t kRingPadding = 128;
// Buffer sizes are rounded up to a multiple of this before the model's buffer factor is applied.
constexpr uint32_t kBufferAlignment = 8192;
// How long StartAcquisition and StopAcquisition wait on a previous worker with Join.
constexpr uint32_t kWorkerJoinMs = 3000;
// Data-read time-out for each attempt on CaptureOne's non-direct path.
constexpr uint32_t kCaptureTimeoutMs = 3000;
// RunDirect and CaptureOne give up once more than this many milliseconds pass without a good
// frame.
constexpr uint32_t kDirectGiveUpMs = 9999;
constexpr int kContinuousRetries = 4;       // the fifth failure in a row ends the loop
// RunDirect ends on the eleventh failure in a row, and CaptureOne makes at most this many
// attempts.
constexpr int kDirectAttempts = 11;
// How often StopAcquisition repeats the stream abort while it waits for the worker to signal its
// end.
constexpr uint32_t kStopAbortIntervalMs = 20;

// Eight frame-rate counters shared by the whole process.
struct RateCounter {
    // Frames counted since startMs; CountFrame zeroes it each time it reports a rate.
    uint32_t count = 0;
    uint32_t startMs = 0;
    bool started = false;
};
// Serializes CountFrame across threads; the counters are touched only in CountFrame, under this
// lock.
std::mutex g_rateMutex;
RateCounter g_rateCounters[8];

// Returns null instead of throwing when memory runs out; ApplySettings checks each result and
// frees every buffer on any failure.
std::unique_ptr<uint8_t[]> Allocate(uint32_t size) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

}  // namespace

// Counts one frame on the counter at index and reports a rate once at least a second has passed
// since the interval began; an out-of-range index reports nothing. Example: the first call at 5000
// ms starts the interval with count 1; the 31st call at 6000 ms finds elapsed 1000, so rate = 31 *
// 1000 / 1000 = 31.0, and the counter restarts from 6000 with count 0.
bool COrvicaVexaBase::CountFrame(int index, float& rate) {
    if (index < 0 || index >= 8) return false;
    std::lock_guard<std::mutex> lock(g_rateMutex);
    RateCounter& c = g_rateCounters[index];
    const uint32_t now = platform::TickCount();
    if (!c.started) {
        // The first frame starts the interval; measuring from time zero
        // would report a meaningless first rate.
        c.started = true;
        c.startMs = now;
        c.count = 0;
    }
    ++c.count;
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
    const uint32_t elapsed = now - c.startMs;
    if (elapsed < 1000) return false;
    rate = static_cast<float>(c.count) * 1000.0f / static_cast<float>(elapsed);
    c.count = 0;
    c.startMs = now;
    return true;
}

// Both events auto-reset, so a Wait that succeeds consumes the signal. All reader counts start at
// zero, and the default factory builds the driver for the model through CreateSensorDriver,
// handing it the controller it borrows.
COrvicaVexaBase::COrvicaVexaBase()
    : m_frameEvent(std::make_unique<Event>(Event::Reset::Auto, false, "frame")),
      m_threadEnd(std::make_unique<Event>(Event::Reset::Auto, false, "thread end")) {
    for (auto& r : m_readers) r.store(0);
    m_sensorFactory = [](int32_t model, COrvicaCy3Cam& controller) {
        return CreateSensorDriver(static_cast<uint16_t>(model), &controller);
    };
}

// Release stops any worker and frees the driver before the controller, so destruction follows that
// same order.
COrvicaVexaBase::~COrvicaVexaBase() { Release(); }

const ModelTraits& COrvicaVexaBase::Traits() const { return ModelTraitsOf(m_model); }

bool COrvicaVexaBase::IsDirect() const { return m_model == kDirectStreamModel; }

// Little-endian word from bytes 24 and 25 of the identity record that InitializeDevice stored; for
// example, bytes 0x00 and 0x11 give 0x1100, which is above kStreamPipeResetFirmware.
uint16_t COrvicaVexaBase::FirmwareVersion() const {
    return static_cast<uint16_t>(m_identity[24] | (m_identity[25] << 8));
}

// Returns 1 or 0 so the int-returning table entries can pass the result through; without a
// controller it reports 0.
int32_t COrvicaVexaBase::BusWrite(uint8_t reg, uint8_t value) {
    return m_controller && m_controller->RegWrite(reg, value) ? 1 : 0;
}

bool COrvicaVexaBase::BusRead(uint8_t reg, uint8_t& value) { return m_controller && m_controller->RegRead(reg, value); }

// Makes the FPGA drop any partial frame and pending stream data.
void COrvicaVexaBase::StreamResetPulse() {
    if (!m_controller) return;
    // Register 108 goes high then low, with a 1 ms settle after each write so the FPGA sees both
    // levels.
    BusWrite(kRegStreamReset, 1);
    m_controller->Settle(1);
    BusWrite(kRegStreamReset, 0);
    m_controller->Settle(1);
}

void COrvicaVexaBase::EnsureFrameEvent() {
    // Only the closed-to-open transition clears the event, so a signal left behind by a close is
    // not taken for a new frame; calls while it is already open change nothing.
    if (!m_frameEventOpen.exchange(true)) m_frameEvent->Clear();
}

int32_t COrvicaVexaBase::SensorWidth() const { return m_sensor ? m_sensor->State().width : 0; }
int32_t COrvicaVexaBase::SensorHeight() const { return m_sensor ? m_sensor->State().height : 0; }
// Data-width modes 1 and 2 mean two bytes per pixel; any other mode means one.
uint32_t COrvicaVexaBase::BytesPerPixel() const { return m_dataWidthMode == 1 || m_dataWidthMode == 2 ? 2 : 1; }

// ---- 1..8: life cycle -------------------------------------------------------

int32_t COrvicaVexaBase::CreateController(void* /*notifyWindow*/, const uint8_t* interfaceClass) {
    // A new controller starts from a released state, so no worker or driver keeps using the old
    // one.
    Release();
    platform::InterfaceClassId id = platform::kCameraInterfaceClass;
    // The caller's bytes are copied raw over the interface class id; a null pointer keeps the
    // camera default.
    if (interfaceClass) std::memcpy(&id, interfaceClass, sizeof(id));
    m_controller = std::make_unique<COrvicaCy3Cam>(id);
    return 1;
}

void COrvicaVexaBase::AdoptController(std::unique_ptr<COrvicaCy3Cam> controller) {
    // Same release as in CreateController; the object then takes ownership of the passed
    // controller.
    Release();
    m_controller = std::move(controller);
}

int32_t COrvicaVexaBase::InitializeDevice() {
    // Fails without touching the identity when the controller cannot prepare its transfer.
    if (!m_controller || !m_controller->PrepareTransfer()) return 0;
    uint8_t record[64] = {};
    // m_identityWord records whether the read succeeded; the record is copied in either case, so
    // FirmwareVersion reads whatever it holds.
    m_identityWord = m_controller->ReadIdentity(record) ? 1 : 0;
    std::memcpy(m_identity.data(), record, sizeof(record));
    // The open steps below and the final probe all go through the driver, so none of them run
    // without it.
    if (!m_sensor) return 0;

    // Each model names one open step in its traits; it runs after the identity read and before the
    // driver's probe and initialization.
    switch (Traits().openStep) {
    case OpenStep::None:
        break;
    case OpenStep::DirectStreamMode:
        m_sensor->SetMode(0x10000);
        break;
    case OpenStep::Register56Enable:
        BusWrite(56, 0);
        BusWrite(62, 3);
        BusWrite(56, 1);
        break;
    case OpenStep::SerialLink:
        // The serial link is opened only when a first probe fails; the probe at the end must then
        // succeed.
        if (!m_sensor->Probe()) m_sensor->OpenSerialLink();
        break;
    case OpenStep::ReadyPoll: {
        uint8_t low = 0, high = 0;
        BusRead(kRegHeadFirmwareLow, low);
        BusRead(kRegHeadFirmwareHigh, high);
        // A nonzero low byte or a high byte above 25 selects the readiness poll; other heads skip
        // it.
        if (low != 0 || high > 25) {
            // The head boots its own firmware; it answers the ready poll once
            // it can take commands.
            for (int i = 0; i < 40; ++i) {
                uint8_t ready = 0;
                // Stops at the first successful poll that answers 1; after 40 polls, about 20
                // seconds with the 500 ms sleeps, the loop ends anyway and the probe below
                // decides.
                if (m_controller->PollReady(ready) && ready == 1) break;
                platform::SleepMs(500);
            }
        }
        break;
    }
    }
    // Returns 1 only when both the probe and the driver's initialization succeed.
    if (!m_sensor->Probe()) return 0;
    return m_sensor->Initialize() ? 1 : 0;
}

int32_t COrvicaVexaBase::Release() {
    // Stopping first ensures the worker no longer uses the driver, controller or buffers that are
    // freed below.
    StopAcquisition();
    // Models flagged to power down get two sensor register writes and then a run of FPGA register
    // clears, each clear preceded by a 1 ms settle.
    if (Traits().powerDownAtRelease && m_sensor && m_controller) {
        m_sensor->WriteRegister(0, 3);
        m_sensor->WriteRegister(0x8000, 3);
        BusWrite(37, 0);
        for (uint8_t reg : {36, 31, 35, 34, 32, 33, 224}) {
            m_controller->Settle(1);
            BusWrite(reg, 0);
        }
    }
    // The driver borrows the controller, so it goes first.
    if (m_sensor) m_sensor->StopMonitor();
    m_sensor.reset();
    if (m_controller) {
        // The stream is closed before the controller is destroyed.
        m_controller->CloseStream();
        m_controller.reset();
    }
    m_identityWord = 0;
    m_identity.fill(0);
    // FreeBuffers claims every slot first, so a reader still copying on another thread finishes
    // before its buffer goes.
    FreeBuffers();
    m_frameBytes = 0;
    // Closing the frame event sets it once, so a thread waiting in WaitFrame wakes instead of
    // waiting out its time-out.
    if (m_frameEventOpen.exchange(false)) m_frameEvent->Set();
    m_threadEndOpen = false;
    m_worker.reset();
    m_transferFailed.store(false, std::memory_order_release);
    // With -1, the next special-mode check polls the sensor status again.
    m_statusSpecialMode = -1;
    return 1;
}

void COrvicaVexaBase::FreeBuffers() {
    // The order matters: claim all slots, drop the buffers, then release the claim so readers can
    // try again and find no data.
    ClaimAllSlots();
    FreeBuffersClaimed();
    EndWrite();
}

void COrvicaVexaBase::FreeBuffersClaimed() {
    // Callers must already hold every slot; this drops the read buffer and all frame slots and
    // zeroes the frame size, so CopySlot and StartAcquisition see no frame.
    m_readBuffer = {};
    m_readBufferSize = 0;
    for (auto& f : m_frames) f = {};
    m_frameBytes = 0;
}

// Copies the 64-byte identity record into out64 only when the read succeeds, and out64 must hold
// 64 bytes; unlike InitializeDevice, this leaves m_identity alone.
int32_t COrvicaVexaBase::ReadIdentity(uint8_t* out64) {
    if (!m_controller || !out64) return 0;
    uint8_t record[64];
    if (!m_controller->ReadIdentity(record)) return 0;
    std::memcpy(out64, record, sizeof(record));
    return 1;
}

int32_t COrvicaVexaBase::GetState(SensorState* destination) {
    if (!m_sensor || !destination) return 0;
    return m_sensor->GetState(destination);
}

// Same shape as ReadIdentity, but for the second 64-byte record.
int32_t COrvicaVexaBase::ReadRecord2(uint8_t* out64) {
    if (!m_controller || !out64) return 0;
    uint8_t record[64];
    if (!m_controller->ReadRecord2(record)) return 0;
    std::memcpy(out64, record, sizeof(record));
    return 1;
}

// Returns 0 on success and -1 on failure, the reverse of OpenDevice's 1 and 0.
int32_t COrvicaVexaBase::Reopen(int32_t number) {
    StopAcquisition();
    return OpenDevice(number) ? 0 : -1;
}

int32_t COrvicaVexaBase::OpenDevice(int32_t number) {
    // Needs a controller and a model set through SetModel; while the model is -1, nothing is
    // opened.
    if (!m_controller || m_model == -1) return 0;
    // CountDevices(0) passes product id 0; with fewer than one device, or a number the controller
    // rejects, the open ends here with 0.
    if (m_controller->CountDevices(0) < 1 || !CheckDeviceNumber(number)) return 0;
    // The worker must not use the driver that is about to be replaced.
    if (m_running.load(std::memory_order_acquire)) StopAcquisition();
    const int32_t index = m_controller->FindDeviceIndex(static_cast<uint16_t>(m_model), number);
    // When selection fails, the old driver stays in place and only the initialization below runs
    // again.
    if (m_controller->SelectDevice(index)) {
        // The old driver's monitor stops and the driver is freed before a new one is built on the
        // same controller; the cached special-mode answer is dropped with it.
        if (m_sensor) m_sensor->StopMonitor();
        m_sensor.reset();
        m_statusSpecialMode = -1;
        if (m_sensorFactory) m_sensor = m_sensorFactory(m_model, *m_controller);
        m_deviceNumber = number;
    }
    // Marked dirty so the next start or capture resizes the buffers and rewrites the geometry for
    // the window the driver reports.
    m_settingsDirty = true;
    // OpenDevice returns the result of InitializeDevice, which is 1 only when the device probes
    // and initializes.
    return InitializeDevice();
}

int32_t COrvicaVexaBase::Reserved9() { return 0; }

// ---- 10..19: device table -----------------------------------------------------

int32_t COrvicaVexaBase::CheckDeviceNumber(int32_t number) {
    if (m_model == -1 || !m_controller) return 0;
    return m_controller->CheckDeviceNumber(static_cast<uint16_t>(m_model), number) ? 1 : 0;
}

int32_t COrvicaVexaBase::CountDevices(int32_t productId) {
    if (!m_controller) return 0;
    return m_controller->CountDevices(static_cast<uint16_t>(productId));
}

int32_t COrvicaVexaBase::GetDeviceName(int32_t index, char* out, uint32_t outSize) {
    if (!m_controller || !out) return 0;
    return m_controller->GetDeviceName(index, out, outSize) ? 1 : 0;
}

int32_t COrvicaVexaBase::SetModel(int32_t productId) {
    m_model = productId;
    return 1;
}

int32_t COrvicaVexaBase::GetModel() { return m_model; }

int32_t COrvicaVexaBase::GetVendorId(int32_t index) {
    if (!m_controller || index < 0 || index >= kMaxDevices) return 0;
    return m_controller->GetVendorId(index);
}

int32_t COrvicaVexaBase::GetProductId(int32_t index) {
    if (!m_controller || index < 0 || index >= kMaxDevices) return 0;
    return m_controller->GetProductId(index);
}

int32_t COrvicaVexaBase::GetDeviceEntryNumber(int32_t index) {
    // An out-of-range index gives -1, while a missing controller gives 0.
    if (index < 0 || index >= kMaxDevices) return -1;
    if (!m_controller) return 0;
    return m_controller->GetDeviceEntryNumber(index);
}

int32_t COrvicaVexaBase::IsDirectStreamModel() { return IsDirect() ? 1 : 0; }

int32_t COrvicaVexaBase::GetDeviceNumber() { return m_deviceNumber; }

// ---- 20..30: acquisition --------------------------------------------------------

int32_t COrvicaVexaBase::StartAcquisition(int32_t mode) {
    // Starts the worker for mode; returns 0 without a controller or driver, without frame buffers,
    // or when the thread cannot start.
    if (!m_controller || !m_sensor) return 0;
    if (m_running.load(std::memory_order_acquire)) StopAcquisition();
    EnsureFrameEvent();
    if (!SetAcquisitionMode(mode)) return 0;
    // Pending window or width changes are applied here, before the buffer check below.
    if (m_settingsDirty) ApplySettings();
    // Without frame buffers the worker would have nowhere to put a frame.
    if (!m_frames[0].data || m_frameBytes == 0) return 0;
    // A worker that ended by itself is still joined before a new one replaces it.
    if (m_worker) {
        m_worker->Join(kWorkerJoinMs);
        m_worker.reset();
    }
    // The flags are reset before the thread starts, so it cannot see a stop or failure left over
    // from the previous run.
    m_transferFailed.store(false, std::memory_order_release);
    m_controller->ClearStop();
    m_running.store(true, std::memory_order_release);
    // Cleared before the start, so the wait in StopAcquisition ends only on this worker's signal.
    m_threadEnd->Clear();
    m_threadEndOpen = true;
    m_worker = std::make_unique<platform::WorkerThread>();
    // The worker runs at time-critical priority; when it fails to start, the running flag is taken
    // back so nothing waits for it.
    if (!m_worker->Start([this] { WorkerBody(); }, platform::WorkerThread::Priority::TimeCritical)) {
        m_running.store(false, std::memory_order_release);
        m_worker.reset();
        return 0;
    }
    // The driver's monitor starts only once the worker runs, and StopAcquisition stops it first.
    m_sensor->StartMonitor();
    return 1;
}

// The model decides the loop: the direct-stream model reads whole frames, and every other model
// reads header then data.
void COrvicaVexaBase::WorkerBody() {
    if (IsDirect())
        RunDirect();
    else
        RunContinuous();
}

// Can be called with nothing running, since each step checks its objects; it always leaves mode 0
// and the stream stopped, and returns 1.
int32_t COrvicaVexaBase::StopAcquisition() {
    if (m_sensor) m_sensor->StopMonitor();
    if (m_running.exchange(false, std::memory_order_acq_rel)) {
        // A worker blocked in a frame read would only notice the cleared flag
        // after its read timed out; aborting the pending read releases it at
        // once. The abort is repeated in case the worker started a new read
        // between two looks at the flag.
        if (m_controller) m_controller->RequestStop();
        // Every 20 ms without the end signal, the abort is repeated, until the worker signals or
        // is no longer running.
        while (!m_threadEnd->Wait(kStopAbortIntervalMs)) {
            if (!m_worker || !m_worker->Running()) break;
            if (m_controller) m_controller->AbortStream();
        }
    }
    if (m_worker) {
        m_worker->Join(kWorkerJoinMs);
        m_worker.reset();  // joins without limit if it still runs: it uses this object
    }
    // The short settles around StopStream give the controller 1 ms after the worker ends and 5 ms
    // after the stream stops.
    if (m_controller) m_controller->Settle(1);
    m_threadEndOpen = false;
    // Closing the event wakes a WaitFrame waiter; EnsureFrameEvent reopens it on the next start.
    if (m_frameEventOpen.exchange(false)) m_frameEvent->Set();
    StopStream();
    if (m_controller) m_controller->Settle(5);
    // Mode 0 makes the next SetAcquisitionMode with any nonzero mode take the change path.
    m_mode.store(0, std::memory_order_relaxed);
    return 1;
}

int32_t COrvicaVexaBase::SetAcquisitionMode(int32_t mode) {
    // A changed mode stops any worker and reopens the frame event; an unchanged mode is only
    // stored again.
    if (mode != m_mode.load(std::memory_order_relaxed)) {
        StopAcquisition();
        EnsureFrameEvent();
        if (mode == 2) {
            // Entering triggered mode marks the last handed-out frame as current, so WaitFrame
            // reports no new frame until a triggered one is published; it also reads the counter
            // that the trigger wait compares against.
            m_writeIndex.store(m_lastHanded.load(std::memory_order_acquire), std::memory_order_release);
            ReadFrameCounter();
        }
    }
    m_mode.store(mode, std::memory_order_relaxed);
    return 1;
}

int32_t COrvicaVexaBase::StopStream() {
    if (!m_controller) return 0;
    const ModelTraits& t = Traits();
    // Direct-stream models reset the stream through the controller; the others stop through the
    // FPGA, with a pipe reset on newer firmware and an optional reset pulse and pause per model.
    if (t.directStream) {
        m_controller->ResetStream();
    } else {
        if (FirmwareVersion() > kStreamPipeResetFirmware) m_controller->ResetPipe(kStreamPipe);
        if (t.stopPulse) StreamResetPulse();
        BusWrite(kRegStreamStop, 2);
        if (t.stopExtraPauseMs) m_controller->Settle(t.stopExtraPauseMs);
    }
    // Every model ends with a restart request to the controller.
    m_controller->RequestRestart();
    return 1;
}

// Slot claims: the worker announces the slot it fills and waits for readers
// of that slot to finish; a reader announces its slot and backs off when the
// worker is filling it. Both announcements are sequentially consistent, so
// at least one side sees the other.
int COrvicaVexaBase::BeginWrite(int slot) {
    // Announce first, then wait: a reader that incremented before this store is waited for, and
    // one that increments after it sees the slot and backs off.
    m_writingSlot.store(slot, std::memory_order_seq_cst);
    while (m_readers[slot].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    return slot;
}

void COrvicaVexaBase::EndWrite() { m_writingSlot.store(-1, std::memory_order_seq_cst); }

// Buffers are replaced only with every slot claimed, so a reader on another
// thread never copies from freed memory or with a frame size that no longer
// matches its buffer.
void COrvicaVexaBase::ClaimAllSlots() {
    // kAllSlots matches no single slot, and BeginRead backs off on it for every slot.
    m_writingSlot.store(kAllSlots, std::memory_order_seq_cst);
    for (auto& readers : m_readers)
        while (readers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

bool COrvicaVexaBase::BeginRead(int slot) {
    // Count first, then look: this order ensures that BeginWrite's wait and this check cannot both
    // miss each other.
    m_readers[slot].fetch_add(1, std::memory_order_seq_cst);
    const int writing = m_writingSlot.load(std::memory_order_seq_cst);
    if (writing == slot || writing == kAllSlots) {
        m_readers[slot].fetch_sub(1, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

// Release ordering keeps the reader's copy ahead of the drop in the count that the writer waits
// on.
void COrvicaVexaBase::EndRead(int slot) { m_readers[slot].fetch_sub(1, std::memory_order_release); }

void COrvicaVexaBase::DeliverFrame(int slot, uint32_t /*bytes*/) {
    float rate = 0;
    // Counter 0 measures delivered frames, and its rate is stored whenever a second has passed.
    if (CountFrame(0, rate)) m_framesPerSecond.store(rate, std::memory_order_relaxed);
    EndWrite();
    // Publish only after the slot is complete: a reader that sees the new
    // index with acquire ordering sees the whole frame.
    m_writeIndex.store((slot + 1) % kRingSize, std::memory_order_release);
    // The event is set after the index is published, so a waiter it wakes reads the new index.
    m_frameEvent->Set();
}

void COrvicaVexaBase::SignalEndOfLoop() {
    // The order is: close the stream, signal the end to StopAcquisition, wake WaitFrame on
    // failure, and clear the running flag last.
    m_controller->CloseStream();
    m_threadEnd->Set();
    if (m_transferFailed.load(std::memory_order_acquire)) m_frameEvent->Set();
    m_running.store(false, std::memory_order_release);
}

// Header-then-data loop for the non-direct models: modes 1 and 2 end after one delivered frame and
// mode 3 after one header, while any other mode runs until stopped or until the failures exceed
// the retries.
int32_t COrvicaVexaBase::RunContinuous() {
    const ModelTraits& traits = Traits();
    m_transferFailed.store(false, std::memory_order_release);
    uint64_t bytes = 0;
    // A stream that cannot open ends the loop at once, still signalling the end so StopAcquisition
    // does not wait for it.
    if (!m_controller->OpenStream()) {
        SignalEndOfLoop();
        return 0;
    }
    int failures = 0;
    while (m_running.load(std::memory_order_acquire)) {
        // Models with deferred exposure apply the latest value from SetExposureTime here, between
        // frames, on the worker's thread.
        if (traits.deferredExposure && m_pendingExposure.exchange(false, std::memory_order_acq_rel))
            m_sensor->SetExposureTime(m_pendingExposureValue.load(std::memory_order_acquire));
        const int32_t mode = m_mode.load(std::memory_order_relaxed);
        bool ok = true;
        if (mode == 2) {
            // Triggered: the camera's frame counter moves when a trigger
            // produced a frame. A register that cannot be read any more
            // (camera gone) counts as a failed frame.
            uint8_t counter = 0;
            ok = BusRead(kRegFrameCounter, counter);
            // Polls every 1 ms while the counter equals the last one seen; a read failure or a
            // stop ends the wait.
            while (ok && counter == m_frameCounter.load(std::memory_order_relaxed) &&
                   m_running.load(std::memory_order_acquire)) {
                platform::SleepMs(1);
                ok = BusRead(kRegFrameCounter, counter);
            }
            // A stop during the wait leaves the loop without claiming a slot.
            if (!m_running.load(std::memory_order_acquire)) break;
            // The new counter becomes the baseline for the next trigger.
            if (ok) m_frameCounter.store(counter, std::memory_order_relaxed);
        }

        // The slot is the published write index, and the claim waits out any readers of that slot.
        const int slot = BeginWrite(m_writeIndex.load(std::memory_order_relaxed));
        FrameReadRecord record{};
        record.data = m_frames[slot].data.get();
        record.capacity = m_frames[slot].size;
        // The record carries the slot's buffer and capacity and the frame size the ring was sized
        // for.
        record.expectedSize = m_frameBytes;
        if (ok) ok = m_controller->ReadFrameHeader(record);
        if (ok) {
            // Only the low byte of the header's counter is kept, to match the one-byte register
            // that the trigger wait reads.
            const auto low = static_cast<uint8_t>(record.frameCounter & 0xFF);
            if (mode == 3) {
                // Mode 3 learns the counter from one header and ends without reading data; the
                // slot is released unfilled.
                m_frameCounter.store(low, std::memory_order_relaxed);
                EndWrite();
                break;
            }
            // In triggered mode the counter already came from the register, so the header does not
            // overwrite it.
            if (mode != 2) m_frameCounter.store(low, std::memory_order_relaxed);
            // A frame shorter than the window would leave stale pixels in
            // the slot; it counts as a failed frame.
            ok = m_controller->ReadFrameData(record, m_frameTimeoutMs.load(std::memory_order_relaxed)) &&
                 DecodeFrameHeader(record.header).dataSize >= m_frameBytes;
        }
        if (ok) {
            // Counts the size the header announced, which may exceed the window size checked
            // above.
            bytes += DecodeFrameHeader(record.header).dataSize;
            DeliverFrame(slot, m_frameBytes);
            if (mode == 1 || mode == 2) break;
            // A delivered frame clears the run of failures.
            failures = 0;
            continue;
        }
        // On failure the slot is released unpublished, so readers keep the previous frame, and the
        // stream is closed.
        EndWrite();
        m_controller->CloseStream();
        if (!m_running.load(std::memory_order_acquire)) break;
        ++failures;
        // A model flagged noRetryWhenTriggered gives up on its first failure in triggered mode;
        // otherwise, failures up to kContinuousRetries are retried.
        const bool retry = failures <= kContinuousRetries && !(traits.noRetryWhenTriggered && mode == 2);
        ORVICA_LOG(Stream, "frame failed (%d in a row)%s", failures, retry ? ", retrying" : "");
        if (!retry) {
            // The flag is set before the event, so a woken WaitFrame returns 1.
            m_transferFailed.store(true, std::memory_order_release);
            m_frameEvent->Set();
            break;
        }
        // Some models reset the pipe and pulse the FPGA before the next attempt.
        if (traits.recoveryResetsPipe) {
            m_controller->ResetPipe(kStreamPipe);
            StreamResetPulse();
        }
    }
    ORVICA_LOG(Stream, "acquisition loop ends after %llu bytes", static_cast<unsigned long long>(bytes));
    SignalEndOfLoop();
    return 1;
}

int32_t COrvicaVexaBase::RunDirect() {
    // The direct model requests a restart before it opens the stream.
    m_controller->RequestRestart();
    m_transferFailed.store(false, std::memory_order_release);
    m_controller->OpenStream();
    // Time of the last good frame; the give-up clock starts at loop entry.
    uint32_t lastFrame = platform::TickCount();
    int failures = 0;
    while (m_running.load(std::memory_order_acquire)) {
        const int slot = BeginWrite(m_writeIndex.load(std::memory_order_relaxed));
        FrameReadRecord record{};
        record.data = m_frames[slot].data.get();
        record.capacity = m_frames[slot].size;
        record.expectedSize = m_frameBytes;
        // One call reads header and data together into the slot.
        if (m_controller->ReadFrameWhole(record)) {
            DeliverFrame(slot, m_frameBytes);
            // Mode 1 ends after one frame, and every other mode keeps reading.
            if (m_mode.load(std::memory_order_relaxed) == 1) break;
            failures = 0;
            lastFrame = platform::TickCount();
            continue;
        }
        EndWrite();
        if (!m_running.load(std::memory_order_acquire)) break;
        ++failures;
        // Gives up when more than 9999 ms have passed since the last good frame or on the eleventh
        // failure in a row, whichever comes first.
        if (platform::TickCount() - lastFrame > kDirectGiveUpMs || failures >= kDirectAttempts) {
            m_transferFailed.store(true, std::memory_order_release);
            m_frameEvent->Set();
            break;
        }
        // Otherwise the stream is reset, a restart is requested and the pipe is reset before the
        // next read.
        m_controller->ResetStream();
        m_controller->RequestRestart();
        m_controller->ResetPipe(kStreamPipe);
    }
    SignalEndOfLoop();
    return 1;
}

// Sizes the read buffer and the four ring slots for the sensor's window, then writes that window
// to the FPGA; returns 1 only when the buffers exist and the model has geometry registers.
int32_t COrvicaVexaBase::ApplySettings() {
    // The buffers are about to be replaced; the worker must not be filling one.
    if (m_running.load(std::memory_order_acquire)) StopAcquisition();
    if (!m_sensor) {
        FreeBuffers();
        return 0;
    }
    const ModelTraits& t = Traits();
    const SensorState& state = m_sensor->State();
    const int32_t w = state.width;
    const int32_t h = state.height;
    // A window with no area leaves no buffers, so StartAcquisition refuses to start.
    if (w <= 0 || h <= 0) {
        FreeBuffers();
        return 0;
    }

    // Example: a 640 x 480 window gives (480 + 128) * (640 + 128) * 2 = 933888 bytes, already a
    // multiple of 8192 (114 blocks), which is then multiplied by the model's bufferFactor. The
    // size is computed in 64 bits so large windows cannot wrap before the limit check.
    uint64_t c = static_cast<uint64_t>(h + kRingPadding) * static_cast<uint64_t>(w + kRingPadding) * 2;
    c = (c + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    c *= static_cast<uint64_t>(t.bufferFactor);
    // Sizes beyond four maximum pipe transfers free every buffer and fail.
    if (c > kMaxPipeTransfer * 4ull) {
        FreeBuffers();
        return 0;
    }
    const auto size = static_cast<uint32_t>(c);

    // All slots are claimed before any buffer changes and are released on both exits below.
    ClaimAllSlots();
    // Buffers of the right size are kept: a capture preparation that does
    // not change the geometry allocates nothing.
    bool ok = true;
    for (Buffer* b : {&m_readBuffer, &m_frames[0], &m_frames[1], &m_frames[2], &m_frames[3]}) {
        if (b->data && b->size == size) continue;
        b->data.reset();
        b->data = Allocate(size);
        // A failed allocation records size 0, and any failure frees all buffers so no slot is left
        // with a different size.
        b->size = b->data ? size : 0;
        ok = ok && b->data != nullptr;
    }
    if (!ok) {
        FreeBuffersClaimed();
        EndWrite();
        return 0;
    }
    m_readBufferSize = size;
    // Example: 640 x 480 at two bytes per pixel with bufferFactor 1 gives 614400 bytes, within the
    // 933888-byte slots.
    m_frameBytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * BytesPerPixel() *
                   static_cast<uint32_t>(t.bufferFactor);
    // The geometry is recorded here because CopySlot must use the size the ring holds, not the
    // sensor's current window.
    m_frameWidth = static_cast<uint32_t>(w);
    m_frameHeight = static_cast<uint32_t>(h);
    EndWrite();

    // Models without geometry registers keep the buffers but return 0 and leave the settings
    // marked dirty.
    if (t.geometry == GeometryRegisters::None) return 0;
    WriteGeometry(w, h);
    GeometryFollowUp();
    m_settingsDirty = false;
    return 1;
}

// Width first, then height, each low byte first.
void COrvicaVexaBase::WriteGeometry(int32_t w, int32_t h) {
    const bool head = Traits().geometry == GeometryRegisters::HeadBank;
    const uint8_t widthReg = head ? kRegHeadWidth : kRegWidth;
    const uint8_t heightReg = head ? kRegHeadHeight : kRegHeight;
    // Example: width 1280 is 0x0500, so the low register gets 0x00 and the next one 0x05; values
    // above 65535 lose their high bits.
    BusWrite(widthReg, static_cast<uint8_t>(w));
    BusWrite(widthReg + 1, static_cast<uint8_t>(w >> 8));
    BusWrite(heightReg, static_cast<uint8_t>(h));
    BusWrite(heightReg + 1, static_cast<uint8_t>(h >> 8));
}

void COrvicaVexaBase::GeometryFollowUp() {
    const GeometryStep& step = Traits().geometryStep;
    // Writes a 16-bit value into a register pair, with the low byte at reg and the high byte at
    // reg + 1.
    auto writePair = [this](uint8_t reg, uint32_t value) {
        BusWrite(reg, static_cast<uint8_t>(value));
        BusWrite(reg + 1, static_cast<uint8_t>(value >> 8));
    };
    switch (step.followUp) {
    case GeometryFollowUp::None:
        break;
    case GeometryFollowUp::SettlePause:
        // The sensor path takes the new geometry over the next frame.
        m_controller->Settle(200);
        break;
    case GeometryFollowUp::Height64Pulse:
        // Register 64 gets a per-model value after the geometry write, followed by a 1 ms settle
        // and an optional reset pulse.
        BusWrite(kRegHeight, step.register64Value);
        m_controller->Settle(1);
        if (step.pulseAfter) StreamResetPulse();
        break;
    case GeometryFollowUp::FirmwareOffsets: {
        uint8_t firmware = 0;
        BusRead(kRegFirmwareHigh, firmware);
        // Firmware 19 and above gets the nonzero offsets, and older firmware gets zeros.
        const bool newer = firmware >= 19;
        BusWrite(kRegOffsetA, newer ? 31 : 0);
        BusWrite(kRegOffsetA + 1, newer ? 31 : 0);
        BusWrite(kRegOffsetB, newer ? 12 : 0);
        BusWrite(kRegOffsetB + 1, 0);
        break;
    }
    case GeometryFollowUp::FixedOffsets:
        BusWrite(kRegOffsetA, static_cast<uint8_t>(step.offset72));
        BusWrite(kRegOffsetA + 1, 0);
        BusWrite(kRegOffsetB, static_cast<uint8_t>(step.offset76));
        BusWrite(kRegOffsetB + 1, 0);
        if (step.clearRegister104) BusWrite(kRegStreamStop, 0);
        if (step.pulseAfter) StreamResetPulse();
        break;
    case GeometryFollowUp::SubsampleOffsets: {
        // The subsampled offset replaces offset72 when the sensor reports any subsample, and
        // register 76 stays zero.
        const bool sub = m_sensor->State().subsample != 0;
        BusWrite(kRegOffsetA, static_cast<uint8_t>(sub ? step.offset72Subsampled : step.offset72));
        BusWrite(kRegOffsetA + 1, 0);
        BusWrite(kRegOffsetB, 0);
        BusWrite(kRegOffsetB + 1, 0);
        break;
    }
    case GeometryFollowUp::WindowOffsets: {
        // The FPGA skips the blanking around the sensor's window: the columns
        // of the line period beyond the output width, and the lines of the
        // frame period beyond the output height.
        const SensorState& s = m_sensor->State();
        // Example: line length 1000 and width 640 give hBlank 360, written as 0x68 then 0x01;
        // negative differences clamp to 0 and large ones to 65535.
        const uint32_t hBlank = static_cast<uint32_t>(std::clamp(s.lineLength - s.width, 0, 0xFFFF));
        const uint32_t vBlank = static_cast<uint32_t>(std::clamp(s.frameLength - s.height, 0, 0xFFFF));
        writePair(kRegOffsetA, hBlank);
        writePair(kRegOffsetB, vBlank);
        break;
    }
    }
}

int32_t COrvicaVexaBase::GetMaxDevices() { return kMaxDevices; }

// Stores register 8 as the baseline the triggered wait compares against; returns 0 and keeps the
// old baseline when the read fails.
int32_t COrvicaVexaBase::ReadFrameCounter() {
    uint8_t value = 0;
    if (!BusRead(kRegFrameCounter, value)) return 0;
    m_frameCounter.store(value, std::memory_order_relaxed);
    return 1;
}

// Reads one frame without a worker into the read buffer and copies it to slot 0. Returns 2 without
// a controller or buffers, and 0 after any attempt; a failure is reported through m_transferFailed
// for WaitFrame.
int32_t COrvicaVexaBase::CaptureOne() {
    if (!m_controller) return 2;
    // One reader of the stream at a time.
    if (m_running.load(std::memory_order_acquire)) StopAcquisition();
    if (m_settingsDirty) ApplySettings();
    if (!m_readBuffer.data || !m_frames[0].data) return 2;
    const bool direct = IsDirect();
    // The direct model needs a restart request before opening, as in RunDirect.
    if (direct) m_controller->RequestRestart();
    m_transferFailed.store(false, std::memory_order_release);
    m_controller->ClearStop();
    m_controller->OpenStream();
    const uint32_t start = platform::TickCount();
    for (int attempt = 1;; ++attempt) {
        FrameReadRecord record{};
        record.data = m_readBuffer.data.get();
        record.capacity = m_readBuffer.size;
        record.expectedSize = m_frameBytes;
        bool ok;
        if (direct) {
            ok = m_controller->ReadFrameWhole(record);
        } else {
            // Non-direct reads use a fixed 3000 ms data time-out and reject frames shorter than
            // the window.
            ok = m_controller->ReadFrameHeader(record) && m_controller->ReadFrameData(record, kCaptureTimeoutMs) &&
                 DecodeFrameHeader(record.header).dataSize >= m_frameBytes;
        }
        if (ok) {
            // The frame goes into the separate read buffer and is copied into slot 0 under a write
            // claim, so a reader of slot 0 never sees a half-read frame.
            BeginWrite(0);
            std::memcpy(m_frames[0].data.get(), m_readBuffer.data.get(), m_frameBytes);
            EndWrite();
            break;
        }
        // Stops after more than 9999 ms or 11 attempts, whichever comes first; only the direct
        // model resets the stream between attempts.
        if (platform::TickCount() - start > kDirectGiveUpMs || attempt >= kDirectAttempts) {
            m_transferFailed.store(true, std::memory_order_release);
            break;
        }
        if (direct) m_controller->ResetStream();
    }
    // Ends the same way as the worker loop, so StopAcquisition and WaitFrame see a finished run.
    m_controller->CloseStream();
    m_threadEnd->Set();
    m_running.store(false, std::memory_order_release);
    return 0;
}

// ---- 31..36: frames -----------------------------------------------------------

int32_t COrvicaVexaBase::Reserved31() { return -1; }

// A nonzero firstBuffer copies slot 0, where CaptureOne leaves its frame; zero copies the newest
// published frame. Unlike GetFrame, this does not record the index it found.
int32_t COrvicaVexaBase::CopyFrame(uint8_t* buffer, uint32_t size, int32_t firstBuffer, int32_t topDown) {
    if (!buffer) return 0;
    int32_t index = 0;
    const int slot = ClaimForReading(firstBuffer != 0, index);
    return CopySlot(slot, buffer, size, topDown);
}

// Claims the slot to copy: ring slot 0, or the newest frame (the slot before
// the published index). When the worker is filling the newest slot (the
// reader fell a whole ring behind) a newer frame is about to be published,
// so the reader looks again instead of waiting for that read to end.
int COrvicaVexaBase::ClaimForReading(bool first, int32_t& index) {
    for (;;) {
        index = m_writeIndex.load(std::memory_order_acquire);
        // Example: a published index of 0 gives the last slot, kRingSize - 1, which is where the
        // frame before index 0 went.
        const int slot = first ? 0 : (index + kRingSize - 1) % kRingSize;
        // Only a slot the worker is filling, or a claim of all slots, makes the look repeat.
        if (BeginRead(slot)) return slot;
        std::this_thread::yield();
    }
}

// Copies a claimed slot and gives the claim back.
int32_t COrvicaVexaBase::CopySlot(int slot, uint8_t* buffer, uint32_t size, int32_t topDown) {
    // The claim's destructor releases the slot on every return path, including the early ones.
    struct Claim {
        COrvicaVexaBase& self;
        int slot;
        ~Claim() { self.EndRead(slot); }
    } claim{*this, slot};
    const uint32_t bytes = m_frameBytes;
    // Nothing is copied when the slot has no buffer, no frame size is known, or the caller's
    // buffer is too small.
    if (!m_frames[slot].data || bytes == 0 || size < bytes) return 0;
    const uint8_t* src = m_frames[slot].data.get();
    // The geometry the ring was sized for; the sensor's window may already
    // have moved on to the next capture's.
    const uint32_t w = m_frameWidth;
    const uint32_t h = m_frameHeight;

    // Models flagged fixLastLine are copied unchanged and then, for readout modes up to 7, have
    // the last row overwritten with the row above it. Example: a width of 640 at two bytes gives
    // 1280-byte lines, and row h - 2 is copied over row h - 1 only when h * 1280 fits in the
    // frame.
    if (Traits().fixLastLine) {
        std::memcpy(buffer, src, bytes);
        int32_t readout = 0;
        const uint32_t line = w * BytesPerPixel();
        if (m_sensor && m_sensor->GetReadoutMode(&readout) && readout <= 7 && h >= 2 && line * h <= bytes)
            std::memcpy(buffer + (h - 1) * line, buffer + (h - 2) * line, line);
        return 1;
    }

    // Readout orders 3 and 4 store the rows flipped, and orders 2 and 4 store each row's pixels
    // reversed. Rows come out bottom-up unless topDown is set, and a flipped order swaps that.
    // Example: order 0 with topDown 0 reverses the rows, while order 0 with topDown 1 is a plain
    // copy.
    const int32_t o = m_sensor ? m_sensor->State().readoutOrder : 0;
    const bool flipped = o == 3 || o == 4;
    const bool reverseRows = topDown ? flipped : !flipped;
    const bool reversePixels = o == 2 || o == 4;
    // A frame whose size does not divide into h rows of w equal pixels, or one that needs no
    // reordering, is copied as is.
    if (w == 0 || h == 0 || bytes % h != 0 || (bytes / h) % w != 0 || (!reverseRows && !reversePixels)) {
        std::memcpy(buffer, src, bytes);
        return 1;
    }
    // Example: 16 bytes for a 4 x 2 frame give rowBytes 8 and pixelBytes 2.
    const uint32_t rowBytes = bytes / h;
    const uint32_t pixelBytes = rowBytes / w;
    for (uint32_t row = 0; row < h; ++row) {
        const uint8_t* s = src + static_cast<size_t>(reverseRows ? h - 1 - row : row) * rowBytes;
        uint8_t* d = buffer + static_cast<size_t>(row) * rowBytes;
        if (!reversePixels) {
            std::memcpy(d, s, rowBytes);
        } else if (pixelBytes == 1) {
            std::reverse_copy(s, s + rowBytes, d);
        } else {
            for (uint32_t px = 0; px < w; ++px)
                std::memcpy(d + px * pixelBytes, s + (w - 1 - px) * pixelBytes, pixelBytes);
        }
    }
    return 1;
}

int32_t COrvicaVexaBase::GetFirstFrame(uint8_t* buffer, int32_t topDown) {
    // Returns -2 for a null buffer and 0 otherwise, whether or not the copy happened; the copy
    // size is the frame size, so the buffer must hold at least that.
    if (!buffer) return -2;
    CopyFrame(buffer, m_frameBytes, 1, topDown);
    return 0;
}

int32_t COrvicaVexaBase::SetFrameTimeout(uint32_t ms) {
    // The worker reads this for each data read; SetExposureTime and SetExposureSeconds also change
    // it.
    m_frameTimeoutMs.store(ms, std::memory_order_relaxed);
    return 1;
}

// Returns 1 when the transfer failed; 2 when the event is closed, the wait timed out or no new
// frame was published; and 3 when the published index differs from the last one GetFrame handed
// out.
int32_t COrvicaVexaBase::WaitFrame(uint32_t ms) {
    if (m_transferFailed.load(std::memory_order_acquire)) return 1;
    if (!m_frameEventOpen.load(std::memory_order_acquire)) return 2;
    const bool signalled = m_frameEvent->Wait(ms);
    // The worker signals once more when it gives up.
    if (m_transferFailed.load(std::memory_order_acquire)) return 1;
    if (!signalled) return 2;
    return m_writeIndex.load(std::memory_order_acquire) != m_lastHanded.load(std::memory_order_acquire) ? 3 : 2;
}

int32_t COrvicaVexaBase::GetFrame(uint8_t* buffer, int32_t topDown) {
    if (!buffer) return 0;
    // The frame handed out is the one before the index claimed here; a frame
    // that lands while copying stays new for the next WaitFrame.
    int32_t index = 0;
    const int slot = ClaimForReading(false, index);
    // The index is recorded only after a successful copy, so after a failed copy the frame still
    // counts as new.
    if (CopySlot(slot, buffer, m_frameBytes, topDown)) m_lastHanded.store(index, std::memory_order_release);
    return 0;
}

int32_t COrvicaVexaBase::Reserved36() { return 0; }

// ---- 37..41: format, clock and window ------------------------------------------------

int32_t COrvicaVexaBase::SetDataWidth(int32_t mode) {
    if (!m_controller) return 0;
    const ModelTraits& t = Traits();
    // Wide-output sensors are told the mode before any width register is written.
    if (t.wideOutputSensor && m_sensor) m_sensor->SetWideOutput(mode);

    bool ownRegister = false;
    if (t.dataWidth == DataWidthPath::Register61Mode) {
        // Register61Mode accepts only modes 0 to 2; any other mode fails with nothing written.
        if (mode < 0 || mode > 2) return 0;
        ownRegister = BusWrite(kRegConverterWidth, static_cast<uint8_t>(mode));
    } else if (t.dataWidth == DataWidthPath::Register163) {
        // Register163 gets 2 for mode 1 and 1 for any other mode.
        ownRegister = BusWrite(kRegHeadSampleWidth, mode == 1 ? 2 : 1);
    }
    if (ownRegister) {
        // These paths collapse the mode to 0 or 1 and always resize, even when the mode did not
        // change.
        m_dataWidthMode = mode != 0 ? 1 : 0;
        return ApplySettings();
    }

    // Modes 1 and 2 both mean two bytes per pixel to the frame size, so the
    // camera is asked for two bytes in both.
    const bool twoBytes = mode == 1 || mode == 2 || t.dataWidth == DataWidthPath::Register60Always2;
    bool written;
    // The remaining paths write the width through the controller's control byte or through
    // register 60, and the buffers are resized only when the mode changed.
    if (t.dataWidth == DataWidthPath::ControlByte)
        written = m_controller->SetControlByte(twoBytes ? 1 : 0);
    else
        written = BusWrite(kRegSampleWidth, twoBytes ? 2 : 1);
    if (!written) return 0;
    if (m_dataWidthMode == mode) return 1;
    m_dataWidthMode = mode;
    return ApplySettings();
}

int32_t COrvicaVexaBase::SetClockMode(int32_t mode) {
    if (!m_sensor) return 0;
    if (!IsDirect() && mode == 2 && m_controller) {
        // The fastest clock needs a link that can carry it.
        uint32_t link = 0;
        // Mode 2 falls back to 0 when the link reports anything other than 4; a failed query keeps
        // mode 2.
        if (m_controller->QueryLink(link) && link != 4) mode = 0;
    }
    return m_sensor->SetClockMode(mode);
}

int32_t COrvicaVexaBase::GetClockMode(int32_t* mode) {
    if (!m_sensor || !mode) return 0;
    int32_t value = 0;
    if (!m_sensor->GetClockMode(&value)) return 0;
    *mode = value;
    return 1;
}

int32_t COrvicaVexaBase::SetWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t subsample) {
    if (!m_sensor) return 0;
    const SensorState& s = m_sensor->State();
    // An unchanged window returns 1 at once and leaves the settings clean.
    if (s.x == x && s.y == y && s.width == width && s.height == height && s.subsample == subsample) return 1;
    // The driver takes x, width, y and height in that order.
    if (!m_sensor->SetWindow(x, width, y, height, subsample)) return 0;
    int32_t ax = 0, aw = 0, ay = 0, ah = 0, am = 0;
    m_sensor->GetWindow(&ax, &aw, &ay, &ah, &am);
    // Marking the settings dirty defers the buffer resize and geometry write to the next start or
    // capture.
    m_settingsDirty = true;
    return 1;
}

int32_t COrvicaVexaBase::GetWindow(int32_t* x, int32_t* y, int32_t* width, int32_t* height, int32_t* subsample) {
    if (!m_sensor) return 0;
    const SensorState& s = m_sensor->State();
    // Each null pointer is skipped, so callers may ask for only some of the values.
    if (x) *x = s.x;
    if (y) *y = s.y;
    if (width) *width = s.width;
    if (height) *height = s.height;
    if (subsample) *subsample = s.subsample;
    return 1;
}

// ---- 50..53, 67, 78: trigger, EEPROM, exposure ------------------------------------

int32_t COrvicaVexaBase::SetTriggerMode(int32_t mode, int32_t force) {
    // An unchanged mode returns at once unless force is set; otherwise any running acquisition is
    // stopped first.
    if (!force && mode == m_triggerMode) return 1;
    if (!m_sensor) return 0;
    StopAcquisition();
    EnsureFrameEvent();
    // The model's trigger path decides which registers and driver calls set the mode.
    switch (Traits().trigger) {
    case TriggerPath::CounterCapture:
        BusWrite(kRegTriggerEnable, mode ? 1 : 0);
        m_sensor->SetTriggerMode(mode);
        if (mode) {
            // Learn the camera's current frame counter with a header-only run,
            // then wait for it to move in triggered mode.
            m_frameCounter.store(0, std::memory_order_relaxed);
            // Mode 3 runs until one header is read; the wait of up to 5000 ms on m_threadEnd lets
            // that run finish before triggered mode 2 starts.
            if (StartAcquisition(3)) {
                platform::SleepMs(10);
                m_threadEnd->Wait(5000);
                platform::SleepMs(10);
            }
            StartAcquisition(2);
        }
        break;
    case TriggerPath::Register48:
        m_sensor->SetTriggerMode(1);
        // The sensor is put in trigger mode 1 first and the gate is cleared; turning the mode on
        // then opens the gate, and turning it off returns the sensor to trigger mode 0.
        BusWrite(kRegTriggerGate, 0);
        if (mode)
            BusWrite(kRegTriggerGate, 1);
        else
            m_sensor->SetTriggerMode(0);
        break;
    case TriggerPath::Register36Mask: {
        // Only bits 0, 1 and 7 of mode reach the register and the stored mode, and this path
        // returns before the common store below.
        const int32_t masked = mode & 0x83;
        BusWrite(kRegTriggerEnable, static_cast<uint8_t>(masked));
        m_triggerMode = masked;
        return 1;
    }
    case TriggerPath::TriggeredStart:
        if (mode == 0) {
            m_sensor->SetTriggerMode(0);
        } else if (mode == 1) {
            // Mode 1 starts a triggered acquisition before arming the sensor, then waits up to 60
            // s for the first frame and rereads the counter; modes other than 0 and 1 are only
            // stored.
            const bool started = StartAcquisition(2) != 0;
            m_sensor->SetTriggerMode(1);
            if (started && m_frameEvent->Wait(60000)) ReadFrameCounter();
        }
        break;
    case TriggerPath::Sensor:
        m_sensor->SetTriggerMode(mode);
        if (mode == 1) ReadFrameCounter();
        break;
    }
    m_triggerMode = mode;
    return 1;
}

// Answers from the driver, not from m_triggerMode.
int32_t COrvicaVexaBase::GetTriggerMode(int32_t* mode) { return m_sensor ? m_sensor->GetTriggerMode(mode) : 0; }

int32_t COrvicaVexaBase::EepromWrite(uint16_t address, uint8_t value) {
    return m_controller && m_controller->EepromWrite(address, value) ? 1 : 0;
}

int32_t COrvicaVexaBase::EepromRead(uint16_t address, uint8_t* value) {
    if (!m_controller || !value) return 0;
    return m_controller->EepromRead(address, *value) ? 1 : 0;
}

int32_t COrvicaVexaBase::SetExposureTime(int32_t time) {
    if (!m_sensor) return 0;
    // A frame read must wait at least as long as the exposure takes.
    m_frameTimeoutMs.store(time > 50000 ? static_cast<uint32_t>(time) / 5 : kDefaultFrameTimeoutMs,
                           std::memory_order_relaxed);
    if (Traits().deferredExposure) {
        // The value is stored before the flag with release ordering, so the worker that takes the
        // flag reads this value.
        m_pendingExposureValue.store(time, std::memory_order_release);
        m_pendingExposure.store(true, std::memory_order_release);
        return 1;
    }
    return m_sensor->SetExposureTime(time);
}

int32_t COrvicaVexaBase::SetExposureSeconds(double seconds) {
    if (!m_sensor) return 0;
    // Exposures above 2 s wait one second longer than the exposure, so 5 s gives 6000 ms, capped
    // to the 32-bit range; shorter exposures keep the current time-out.
    if (seconds > 2.0) {
        const double ms = std::min((seconds + 1.0) * 1000.0, 4294967295.0);
        m_frameTimeoutMs.store(static_cast<uint32_t>(ms), std::memory_order_relaxed);
    }
    return m_sensor->SetExposureSeconds(seconds);
}

// ---- 110..115: registers -------------------------------------------------------------

int32_t COrvicaVexaBase::WriteRegister(uint32_t address, uint32_t value) {
    return m_sensor ? m_sensor->WriteRegister(address, value) : 0;
}

int32_t COrvicaVexaBase::ReadRegister(uint32_t address, uint32_t* value) {
    return m_sensor ? m_sensor->ReadRegister(address, value) : 0;
}

int32_t COrvicaVexaBase::WriteBusRegister(uint8_t reg, uint8_t value) {
    // Direct-stream models refuse FPGA register access through this entry.
    if (IsDirect()) return 0;
    return BusWrite(reg, value);
}

// Returns the value read, or 0 on failure, and reports which case occurred through ok when it is
// given.
int32_t COrvicaVexaBase::ReadBusRegister(uint8_t reg, int32_t* ok) {
    uint8_t value = 0;
    const bool read = !IsDirect() && BusRead(reg, value);
    if (ok) *ok = read ? 1 : 0;
    return read ? value : 0;
}

int32_t COrvicaVexaBase::Reserved114() { return 0; }
int32_t COrvicaVexaBase::Reserved115() { return 0; }

// ---- 116..128 ------------------------------------------------------------------------

int32_t COrvicaVexaBase::RestartStream() {
    if (!m_sensor) return 0;
    m_sensor->RestartStream();
    return 1;
}

int32_t COrvicaVexaBase::RearmFrame() {
    if (!m_sensor) return 0;
    m_sensor->RearmFrame();
    return 1;
}

int32_t COrvicaVexaBase::SetFrameRate(int32_t flag, const double* framesPerSecond) {
    return m_sensor ? m_sensor->SetFrameRate(flag, framesPerSecond) : 0;
}

int32_t COrvicaVexaBase::WriteUserByte(uint8_t value) { return EepromWrite(kUserByteAddress, value); }

int32_t COrvicaVexaBase::ReadUserByte(uint8_t* value) { return EepromRead(kUserByteAddress, value); }

bool COrvicaVexaBase::SensorStatusHasSpecialMode() {
    // The sensor status is polled once, and the bit result is cached until Release or OpenDevice
    // resets it to -1.
    if (m_statusSpecialMode < 0) m_statusSpecialMode = (m_sensor->PollSensorStatus() & 0x8000) ? 1 : 0;
    return m_statusSpecialMode == 1;
}

int32_t COrvicaVexaBase::HasSpecialMode() {
    // Register144 and ReadoutMode models always have the mode; Register209 models have it only
    // when the sensor status says so.
    switch (Traits().specialMode) {
    case SpecialModePath::Register144:
    case SpecialModePath::ReadoutMode:
        return 1;
    case SpecialModePath::Register209:
        return m_sensor && SensorStatusHasSpecialMode() ? 1 : 0;
    case SpecialModePath::None:
        break;
    }
    return 0;
}

int32_t COrvicaVexaBase::GetSpecialMode() {
    if (!HasSpecialMode()) return 0;
    uint8_t value = 0;
    switch (Traits().specialMode) {
    case SpecialModePath::Register144:
        // The mode is on when register 144 reads 15.
        return BusRead(kRegAlternateMode, value) && value == 15 ? 1 : 0;
    case SpecialModePath::ReadoutMode: {
        int32_t readout = 0;
        // Readout modes 1 to 8 count as on.
        if (!m_sensor || !m_sensor->GetReadoutMode(&readout) || readout < 1 || readout > 8) return 0;
        uint8_t stored = 0;
        // Remember the mode the head runs in, so switching back on restores it.
        if (ReadUserByte(&stored) && (stored == 0 || stored > 8)) WriteUserByte(static_cast<uint8_t>(readout));
        return 1;
    }
    case SpecialModePath::Register209:
        return BusRead(kRegCoolingMode, value) && (value & 1) ? 1 : 0;
    case SpecialModePath::None:
        break;
    }
    return 0;
}

int32_t COrvicaVexaBase::SetSpecialMode(int32_t on) {
    if (!HasSpecialMode()) return 0;
    const int32_t want = on ? 1 : 0;
    // Already being in the wanted state returns 1 without writing.
    if (GetSpecialMode() == want) return 1;
    switch (Traits().specialMode) {
    case SpecialModePath::Register144:
        return BusWrite(kRegAlternateMode, want ? 15 : 8);
    case SpecialModePath::ReadoutMode: {
        uint8_t stored = 0;
        // Switching on restores the readout mode kept in the user byte, and switching off sets
        // readout mode 0.
        if (want && !ReadUserByte(&stored)) return 0;
        return m_sensor && m_sensor->SetReadoutMode(want ? stored : 0) ? 1 : 0;
    }
    case SpecialModePath::Register209: {
        uint8_t value = 0;
        if (!BusRead(kRegCoolingMode, value)) return 0;
        // Only bit 0 changes; the other bits are written back as read.
        value = static_cast<uint8_t>(want ? (value | 1) : (value & ~1));
        return BusWrite(kRegCoolingMode, value);
    }
    case SpecialModePath::None:
        break;
    }
    return 0;
}

int32_t COrvicaVexaBase::ReceiveText(char* buffer, int32_t length) {
    // Returns the number of bytes copied, at most length; the text is not terminated unless a zero
    // falls within that count.
    if (!Traits().textChannel || !m_sensor || !buffer || length <= 0) return 0;
    char text[256] = {};
    // The driver's count is clamped to the 256-byte local buffer before copying.
    const int32_t received = std::clamp(m_sensor->ReceiveText(text, sizeof(text)), 0, 256);
    const int32_t n = std::min(received, length);
    std::memcpy(buffer, text, static_cast<size_t>(n));
    return n;
}

int32_t COrvicaVexaBase::SendText(const char* text, int32_t length) {
    if (!Traits().textChannel || !m_sensor || !text || length < 0) return 0;
    // A zero-filled copy one byte longer gives the driver terminated text, whatever the caller
    // passed.
    std::vector<char> copy(static_cast<size_t>(length) + 1, 0);
    std::memcpy(copy.data(), text, static_cast<size_t>(length));
    return m_sensor->SendText(copy.data(), length);
}

// ---- pass-through rows ----------------------------------------------------------------
// Four shapes: forward the sensor's result; value (a zeroed variable, whatever
// the call answers); guarded value (the variable only when the call succeeded);
// field (a member of the sensor state).

#define ORVICA_FORWARD(op, call) \
    int32_t COrvicaVexaBase::op { return m_sensor ? m_sensor->call : 0; }
#define ORVICA_VALUE(op, call)                          \
    int32_t COrvicaVexaBase::op() {                     \
        if (!m_sensor) return 0;                        \
        int32_t value = 0;                              \
        m_sensor->call(&value);                         \
        return value;                                   \
    }
#define ORVICA_GUARDED(op, call)                         \
    int32_t COrvicaVexaBase::op() {                      \
        if (!m_sensor) return 0;                         \
        int32_t value = 0;                               \
        return m_sensor->call(&value) ? value : 0;       \
    }
// Fields are read from the driver's current state, not from the geometry the ring was sized for.
#define ORVICA_FIELD(op, field) \
    int32_t COrvicaVexaBase::op() { return m_sensor ? m_sensor->State().field : 0; }

// Each row below defines one table entry, and without a sensor every row returns 0.
ORVICA_FORWARD(SetMirrorH(int32_t on), SetMirrorH(on))
ORVICA_FORWARD(SetMirrorV(int32_t on), SetMirrorV(on))
ORVICA_GUARDED(GetMirrorH, GetMirrorH)
ORVICA_GUARDED(GetMirrorV, GetMirrorV)
ORVICA_FORWARD(GetMirrorVDefault(), GetMirrorVDefault())
ORVICA_FORWARD(GetMirrorHDefault(), GetMirrorHDefault())
ORVICA_FORWARD(IsMirrorVSupported(), IsMirrorVSupported())
ORVICA_FORWARD(IsMirrorHSupported(), IsMirrorHSupported())
ORVICA_FIELD(GetStateField7, reserved7)
ORVICA_FIELD(GetStateField8, reserved8)
ORVICA_FIELD(GetMaxWidth, maxWidth)
ORVICA_FIELD(GetMaxHeight, maxHeight)
ORVICA_FIELD(GetDefaultWidth, defaultWidth)
ORVICA_FIELD(GetDefaultHeight, defaultHeight)
ORVICA_FIELD(GetDefaultX, defaultX)
ORVICA_FIELD(GetDefaultY, defaultY)
ORVICA_FORWARD(SetGlobalGain(int32_t gain), SetGlobalGain(gain))
ORVICA_VALUE(GetGlobalGain, GetGlobalGain)
ORVICA_VALUE(GetGlobalGainMin, GetGlobalGainMin)
ORVICA_VALUE(GetGlobalGainMax, GetGlobalGainMax)
ORVICA_VALUE(GetGlobalGainDefault, GetGlobalGainDefault)
ORVICA_VALUE(GetExposureTime, GetExposureTime)
ORVICA_VALUE(GetExposureTimeMin, GetExposureTimeMin)
ORVICA_VALUE(GetExposureTimeMax, GetExposureTimeMax)
ORVICA_VALUE(GetExposureTimeDefault, GetExposureTimeDefault)
ORVICA_FORWARD(SetExposureLines(int32_t lines), SetExposureLines(lines))
ORVICA_VALUE(GetExposureLines, GetExposureLines)
ORVICA_VALUE(GetExposureLinesMin, GetExposureLinesMin)
ORVICA_VALUE(GetExposureLinesMax, GetExposureLinesMax)
ORVICA_VALUE(GetExposureLinesDefault, GetExposureLinesDefault)
ORVICA_FORWARD(IsExposureSecondsSupported(), IsExposureSecondsSupported())
ORVICA_FORWARD(GetExposureSeconds(double* seconds), GetExposureSeconds(seconds))
ORVICA_FORWARD(GetExposureSecondsMin(double* seconds), GetExposureSecondsMin(seconds))
ORVICA_FORWARD(GetExposureSecondsMax(double* seconds), GetExposureSecondsMax(seconds))
ORVICA_FORWARD(GetExposureSecondsDefault(double* seconds), GetExposureSecondsDefault(seconds))
ORVICA_FORWARD(SetChannelGain(int32_t channel, int32_t value), SetChannelGain(channel, value))
ORVICA_VALUE(GetChannelGainMin, GetChannelGainMin)
ORVICA_VALUE(GetChannelGainMax, GetChannelGainMax)
ORVICA_VALUE(GetChannelGainDefault, GetChannelGainDefault)
ORVICA_FORWARD(SetChannelOffset(int32_t channel, int32_t value), SetChannelOffset(channel, value))
ORVICA_VALUE(GetChannelOffsetMin, GetChannelOffsetMin)
ORVICA_VALUE(GetChannelOffsetMax, GetChannelOffsetMax)
ORVICA_VALUE(GetChannelOffsetDefault, GetChannelOffsetDefault)
ORVICA_FORWARD(SetColorGainRed(int32_t gain), SetColorGainRed(gain))
ORVICA_VALUE(GetColorGainRed, GetColorGainRed)
ORVICA_FORWARD(SetColorGainGreen1(int32_t gain), SetColorGainGreen1(gain))
ORVICA_VALUE(GetColorGainGreen1, GetColorGainGreen1)
ORVICA_FORWARD(SetColorGainGreen2(int32_t gain), SetColorGainGreen2(gain))
ORVICA_VALUE(GetColorGainGreen2, GetColorGainGreen2)
ORVICA_FORWARD(SetColorGainBlue(int32_t gain), SetColorGainBlue(gain))
ORVICA_VALUE(GetColorGainBlue, GetColorGainBlue)
ORVICA_VALUE(GetColorGainMin, GetColorGainMin)
ORVICA_VALUE(GetColorGainMax, GetColorGainMax)
ORVICA_VALUE(GetColorGainDefault, GetColorGainDefault)
ORVICA_FORWARD(IsBlackLevelSupported(), IsBlackLevelSupported())
ORVICA_FORWARD(SetBlackLevel(int32_t level), SetBlackLevel(level))
ORVICA_VALUE(GetBlackLevel, GetBlackLevel)
ORVICA_VALUE(GetBlackLevelMin, GetBlackLevelMin)
ORVICA_VALUE(GetBlackLevelMax, GetBlackLevelMax)
ORVICA_VALUE(GetBlackLevelDefault, GetBlackLevelDefault)
ORVICA_FORWARD(IsAuxOutputSupported(), IsAuxOutputSupported())
ORVICA_FORWARD(SetAuxOutput(int32_t on), SetAuxOutput(on))
ORVICA_FORWARD(IsCoolerSupported(), IsCoolerSupported())
ORVICA_FORWARD(GetPeltier(int32_t* on), GetPeltier(on))
ORVICA_FORWARD(SetPeltier(int32_t on), SetPeltier(on))
ORVICA_FORWARD(IsTemperatureSupported(), IsTemperatureSupported())
ORVICA_FORWARD(GetTemperature(double* celsius), GetTemperature(celsius))
ORVICA_FORWARD(IsSwitchSupported(), IsSwitchSupported())
ORVICA_FORWARD(GetSwitch(int32_t* on), GetSwitch(on))
ORVICA_FORWARD(SetSwitch(int32_t on), SetSwitch(on))
ORVICA_FORWARD(IsFirmwareCurrent(), IsFirmwareCurrent())
ORVICA_FORWARD(GetHeadStatus(int32_t* flag), GetHeadStatus(flag))
ORVICA_FORWARD(SetHeadMode(int32_t mode), SetHeadMode(mode))
ORVICA_FORWARD(IsTargetTemperatureSupported(), IsTargetTemperatureSupported())
ORVICA_FORWARD(SensorReserved1(), Reserved108())
ORVICA_FORWARD(SensorReserved2(), Reserved109())
ORVICA_FORWARD(GetTargetTemperature(int32_t* celsius), GetTargetTemperature(celsius))
ORVICA_FORWARD(SetTargetTemperature(int32_t celsius), SetTargetTemperature(celsius))
ORVICA_FORWARD(IsVersionInfoSupported(), IsVersionInfoSupported())
ORVICA_FORWARD(GetVersionInfo(int32_t* a, int16_t* b, uint8_t* c, uint8_t* d), GetVersionInfo(a, b, c, d))
ORVICA_FORWARD(SetSensorOption(int32_t option), SetSensorOption(option))
ORVICA_FORWARD(PollSensorStatus(), PollSensorStatus())
ORVICA_FORWARD(HasExtendedFirmware(), HasExtendedFirmware())
ORVICA_FORWARD(IsTimingModeSupported(), IsTimingModeSupported())
ORVICA_FORWARD(GetTimingMode(int32_t* mode), GetTimingMode(mode))
ORVICA_FORWARD(SetTimingMode(int32_t mode), SetTimingMode(mode))
ORVICA_FORWARD(IsGainStepSupported(), IsGainStepSupported())
ORVICA_GUARDED(GetGainStepMin, GetGainStepMin)
ORVICA_GUARDED(GetGainStepMax, GetGainStepMax)
ORVICA_GUARDED(GetGainStepDefault, GetGainStepDefault)
ORVICA_FORWARD(SetGainStep(int32_t step), SetGainStep(step))
ORVICA_FORWARD(GetGainStepLabel(int32_t step, const char** label), GetGainStepLabel(step, label))
ORVICA_FORWARD(IsAuxModeSupported(), IsAuxModeSupported())
ORVICA_FORWARD(SetAuxMode(int32_t on), SetAuxMode(on))

#undef ORVICA_FORWARD
#undef ORVICA_VALUE
#undef ORVICA_GUARDED
#undef ORVICA_FIELD

int32_t COrvicaVexaBase::GetChannelGain(int32_t channel) {
    if (!m_sensor) return 0;
    int32_t value = 0;
    // The call's success is ignored, so a failing read returns whatever the call left in the
    // zeroed value.
    m_sensor->GetChannelGain(channel, &value);
    return value;
}

int32_t COrvicaVexaBase::GetChannelOffset(int32_t channel) {
    if (!m_sensor) return 0;
    int32_t value = 0;
    m_sensor->GetChannelOffset(channel, &value);
    return value;
}

// Without a sensor these two report -1, unlike the 0 of the macro rows.
int32_t COrvicaVexaBase::GetAuxOutput() { return m_sensor ? m_sensor->GetAuxOutput() : -1; }

int32_t COrvicaVexaBase::GetAuxMode() { return m_sensor ? m_sensor->GetAuxMode() : -1; }

// Returns 1 whenever a sensor exists, and writes 0 through step when the read fails.
int32_t COrvicaVexaBase::GetGainStep(int32_t* step) {
    if (!m_sensor) return 0;
    int32_t value = 0;
    const int32_t got = m_sensor->GetGainStep(&value) ? value : 0;
    if (step) *step = got;
    return 1;
}

}  // namespace orvica
