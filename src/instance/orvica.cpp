/*
 * Implements the COrvica instance behind the application API: it owns one device object and a set
 * of image buffers, keeps errors on a small stack that is also posted to the notification window,
 * and drives acquisition. Initialize creates the device and buffers; later calls mostly begin with
 * RequireDevice and record kErrorNoDevice when there is no device. Prepare sizes the buffers for
 * the chosen output type and pushes geometry and analog values to the device. StartPreview then
 * runs AcquisitionLoop on its own thread, which reads, processes and hands over each frame under
 * m_frameLock, while SnapShot takes single frames on the caller's thread. Filter values are routed
 * through a table of rules either to instance fields or to the device.
 */
#include "instance/orvica.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "OrvicaSdk.h"
#include "device/orvica_vexa_simple_sdk.h"
#include "imaging/image_buffer.h"
#include "imaging/image_file_writer.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/utf_convert.h"

namespace orvica {

// The records handed to the application are its own structures, byte for byte.
static_assert(sizeof(FrameInfoRecord) == sizeof(::FrameInfo));
// AcquisitionLoop writes frameRate and buffer on every frame, so their offsets must match the
// application's structure.
static_assert(offsetof(FrameInfoRecord, frameRate) == offsetof(::FrameInfo, frameRate));
static_assert(offsetof(FrameInfoRecord, buffer) == offsetof(::FrameInfo, buffer));
static_assert(sizeof(CameraInfoRecord) == sizeof(::OrvicaCameraInfo));
// The exposure seconds must sit at the same offset so the partial copy in GetCameraInfo lands
// where the application reads them.
static_assert(offsetof(CameraInfoRecord, exposureSecondsMin) == offsetof(::OrvicaCameraInfo, exposureSecondsMin));

namespace {

// Bits per pixel of each output type (the colour-mode index).
constexpr std::array<int32_t, 6> kOutputBits = {8, 16, 24, 32, 48, 64};

// A configuration file is a short list of integer pairs; anything larger is
// not one, and reading it whole would only exhaust memory.
constexpr long long kMaxConfigFileBytes = 16 * 1024 * 1024;

// Where a filter value lives and how it is checked.
enum class FilterKind {
    // SetFilterValue range-checks only Instance rules; Switch folds any non-zero value to 1, and
    // BayerRgb takes the low three bytes without a range check.
    Instance,     // a plain value of the instance, range-checked on set
    BayerRgb,     // the three Bayer gains packed as bytes
    Switch,       // stored as 0/1
    Device,       // read from / written to the device
    Temperature,  // the get side reports not supported
};

// Closes the descriptor on every way out.
struct ReadOnlyFile {
    // O_NONBLOCK keeps the open of a FIFO with no writer from hanging; fd is -1 when the open
    // fails, and both the destructor and LoadConfigFile test for that.
    explicit ReadOnlyFile(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ReadOnlyFile() {
        if (fd >= 0)
            ::close(fd);
    }
    // Copying is deleted so that no two objects close the same descriptor.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    const int fd;
};

}  // namespace

// One row of the filter table. member is a pointer-to-member of COrvica used by Instance and
// Switch rules and null for the others; minimum and maximum are checked only for Instance;
// settable and gettable gate SetFilterValue and GetFilterValue.
struct COrvica::FilterRule {
    int32_t id;
    FilterKind kind;
    int32_t COrvica::* member;
    int32_t minimum;
    int32_t maximum;
    bool settable;
    bool gettable;
};

// m_rateStamp starts at the creation time, so the frame-rate arithmetic has a defined base even
// before StartPreview resets it.
COrvica::COrvica() : m_createdTime(platform::MultimediaTime()) { m_rateStamp = m_createdTime; }

// Order matters here: settings are saved and Close stops any transfer while the device object
// still exists; the device's Release comes before the owning pointer is reset.
COrvica::~COrvica() {
    SaveSettings();
    Close();
    if (m_device) {
        m_device->Release();
        m_device.reset();
    }
    for (auto& buffer : m_buffers)
        buffer.reset();
    // The registration names this instance's window; another instance may
    // still have its own registration of the same window.
    if (m_notificationRegistered)
        platform::UnregisterDeviceNotification(m_notifyWindow.load());
}

// ---------------------------------------------------------------------------
// Error reporting

void COrvica::PushError(int32_t code) {
    {
        // The stack holds kErrorStackDepth codes with the newest at index 0. A push shifts every
        // entry down one place and drops the oldest; with a depth of 3 and [5,2,0], pushing 7
        // gives [7,5,2].
        std::lock_guard lock(m_errorLock);
        for (size_t i = kErrorStackDepth - 1; i > 0; --i)
            m_errors[i] = m_errors[i - 1];
        m_errors[0] = code;
    }
    // The log and the window message happen after m_errorLock is released; the code travels in the
    // message's lParam.
    ORVICA_LOG(Api, "error %d recorded", code);
    PostError(code);
}

// Returns the newest code, shifts the rest up and fills the deepest slot with 0, so popping an
// empty stack keeps returning 0.
int32_t COrvica::PopError() {
    std::lock_guard lock(m_errorLock);
    const int32_t code = m_errors[0];
    for (size_t i = 0; i + 1 < kErrorStackDepth; ++i)
        m_errors[i] = m_errors[i + 1];
    m_errors[kErrorStackDepth - 1] = 0;
    return code;
}

// Posts only and puts nothing on the stack; with no notification window the code goes nowhere.
void COrvica::PostError(int32_t code) const {
    if (platform::WindowHandle window = NotifyWindow())
        platform::PostWindowMessage(window, kMessageError, 0, code);
}

// With no device object, because Initialize was not called or failed, this pushes, and so also
// posts, kErrorNoDevice and returns null, which every caller tests.
COrvicaVexaSimpleSdk* COrvica::RequireDevice() {
    if (m_device == nullptr)
        PushError(kErrorNoDevice);
    return m_device.get();
}

// Serves entry points that have nothing to do: it records the missing-device error when there is
// no device, and it returns 0 either way.
int32_t COrvica::FailWithoutDevice() {
    RequireDevice();
    return 0;
}

// The const form only posts the missing-device error and never pushes it, so PopError will not
// return it.
COrvicaVexaSimpleSdk* COrvica::RequireDeviceQuietly() const {
    if (m_device == nullptr)
        PostError(kErrorNoDevice);
    return m_device.get();
}

// ---------------------------------------------------------------------------
// Lifecycle

int32_t COrvica::Initialize(platform::WindowHandle notifyWindow) {
    // A second initialisation starts over with a fresh device object.
    if (m_device) {
        // Close runs while the old device still exists, so any transfer stops before the object is
        // released.
        Close();
        m_device->Release();
        m_device.reset();
    }
    // The buffers are dropped as well, and every one of them is made anew below.
    for (auto& buffer : m_buffers)
        buffer.reset();
    // With m_deviceSelected at 0, the next SetDeviceNumber skips SaveSettings.
    m_deviceSelected = 0;

    // No exception may leave the library: a refused allocation is error 5.
    m_device.reset(new (std::nothrow) COrvicaVexaSimpleSdk());
    // complete gathers the result of every allocation; the remaining buffers are still attempted
    // after one fails.
    bool complete = m_device != nullptr;
    for (auto& buffer : m_buffers) {
        buffer.reset(new (std::nothrow) ImageBuffer());
        complete &= buffer != nullptr;
    }

    // An earlier registration is undone before the window changes, so the instance holds at most
    // one registration.
    if (m_notificationRegistered) {
        platform::UnregisterDeviceNotification(m_notifyWindow.load());
        m_notificationRegistered = false;
    }
    // The release store pairs with readers of m_notifyWindow on other threads, such as the
    // acquisition thread when it posts errors.
    m_notifyWindow.store(notifyWindow, std::memory_order_release);
    if (notifyWindow != nullptr) {
        platform::RegisterDeviceNotification(notifyWindow);
        m_notificationRegistered = true;
    }

    if (!complete) {
        // Without all of them the instance stays as before Initialize.
        m_device.reset();
        PushError(kErrorBuffer);
        return 0;
    }

    // LoadSettings runs once before any camera is chosen and again at the end; an automatic
    // selection in between also loads settings inside SetDeviceNumber.
    LoadSettings();
    m_device->CreateController(notifyWindow);
    m_device->SetModel(kModelProductId);
    // A camera is opened automatically only when exactly one is attached; with none or several,
    // the application must call SetDeviceNumber.
    if (m_device->CountDevices(kModelProductId) == 1)
        SetDeviceNumber(0);
    LoadSettings();
    return 1;
}

// The ten buffers of the defect processing take some 230 MB at the full
// sensor size; they are made when the corrections first need them rather than
// with every instance, most of which never correct anything.
ImageBuffer* COrvica::DefectBuffer(size_t index) {
    // Bit depths of the ten defect buffers, which occupy m_buffers from slot 8 on: index 0 to 9
    // maps to slots 8 to 17.
    static constexpr std::array<uint16_t, 10> kBits = {8, 8, 16, 16, 8, 8, 16, 16, 8, 16};
    // An out-of-range index, or a slot that Initialize could not fill, gives null.
    if (index >= kBits.size() || !m_buffers[8 + index])
        return nullptr;
    ImageBuffer& buffer = *m_buffers[8 + index];
    // Allocation happens only once; a buffer that already holds data is returned as it is, with
    // its contents kept.
    if (buffer.Empty()) {
        if (!buffer.Allocate(kSensorWidth, kSensorHeight, kBits[index]))
            return nullptr;
        // The white references start at full scale (the 12-bit maximum for
        // the 16-bit one), the others at zero.
        const uint16_t fill = index == 1 ? 255 : (index == 3 ? 4095 : 0);
        buffer.FillSamples(fill);
    }
    return &buffer;
}

// ---------------------------------------------------------------------------
// Device selection

namespace {

// Names are this base, an underscore and a position padded to two digits; position 3 gives
// OrvicaTavrel-Vexa_03.
constexpr const char* kInstanceNameBase = "OrvicaTavrel-Vexa";
// Each entry in the application's name array is 256 units wide: bytes for EnumDevice and char16_t
// for EnumDeviceW.
constexpr size_t kNameEntryBytes = 256;
// The name array has room for at most ten entries.
constexpr int32_t kListedNames = 10;
// The shortest name buffer the caller may offer, in bytes.
constexpr int32_t kMinNameBuffer = 18;

// snprintf into the fixed 256-byte array bounds the text, and the string returned is the text up
// to its terminator.
std::string InstanceDeviceName(int32_t position) {
    char text[kNameEntryBytes];
    std::snprintf(text, sizeof text, "%s_%02d", kInstanceNameBase, position);
    return text;
}

}  // namespace

// Device numbers are scanned from 0 upward, and those CheckDeviceNumber rejects are skipped. Each
// accepted number gets the next list position, counted from 1, so a name shows the list position
// and not the device number: with devices 0 and 2 valid, the entries are _01 and _02.
int32_t COrvica::EnumDevice(char* names) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    if (names == nullptr) {
        PushError(kErrorParameter);
        return 0;
    }
    const int32_t attached = device->CountDevices(kModelProductId);
    int32_t listed = 0;
    // The scan stops at whichever comes first: every attached camera counted, ten names listed, or
    // every number below kMaxDevices tried.
    for (int32_t number = 0; number < COrvicaVexaBase::kMaxDevices && listed < attached && listed < kListedNames;
         ++number) {
        if (!device->CheckDeviceNumber(number))
            continue;
        const std::string name = InstanceDeviceName(listed + 1);
        // The whole entry is zeroed before the name is copied, so the byte after the name is its
        // terminator.
        std::memset(names + listed * kNameEntryBytes, 0, kNameEntryBytes);
        std::memcpy(names + listed * kNameEntryBytes, name.c_str(), name.size());
        ++listed;
    }
    // An unused entry gets an empty string in its first byte only; the rest of it stays as the
    // caller left it.
    for (int32_t entry = listed; entry < kListedNames; ++entry)
        names[entry * kNameEntryBytes] = '\0';
    return listed;
}

// Builds the byte names with EnumDevice in a local array, then converts each one to UTF-16 into
// entries of 256 units.
int32_t COrvica::EnumDeviceW(char16_t* names) {
    if (!RequireDevice())
        return 0;
    if (names == nullptr) {
        PushError(kErrorParameter);
        return 0;
    }
    // The local array is zero-initialised, so entries EnumDevice does not fill read as empty.
    std::array<char, kListedNames * kNameEntryBytes> narrow{};
    const int32_t listed = EnumDevice(narrow.data());
    for (int32_t entry = 0; entry < kListedNames; ++entry) {
        char16_t* out = names + entry * kNameEntryBytes;
        // Each entry is emptied just before its conversion; when a conversion fails the call
        // returns 0 and later entries are left untouched.
        out[0] = u'\0';
        if (entry >= listed)
            continue;
        std::u16string wide;
        // A name that will not convert, or that would not fit with its terminator, fails the whole
        // call with kErrorConversion.
        if (!platform::Utf8ToUtf16(narrow.data() + entry * kNameEntryBytes, wide) ||
            wide.size() + 1 > kNameEntryBytes) {
            PushError(kErrorConversion);
            return 0;
        }
        std::copy(wide.begin(), wide.end(), out);
        out[wide.size()] = u'\0';
    }
    return listed;
}

// index must be below the attached count and pass CheckDeviceNumber; the name is built with
// index+1 as its position.
int32_t COrvica::GetDeviceName(int32_t index, char* name, int32_t size) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    // Buffers smaller than kMinNameBuffer bytes are refused before the device is asked anything.
    if (name == nullptr || size < kMinNameBuffer) {
        PushError(kErrorParameter);
        return 0;
    }
    const int32_t attached = device->CountDevices(kModelProductId);
    if (index < 0 || index >= attached || !device->CheckDeviceNumber(index)) {
        PushError(kErrorOpen);
        return 0;
    }
    const std::string text = InstanceDeviceName(index + 1);
    // Positions from 100 on make the name longer than the smallest buffer
    // the size rule lets through; the name is refused, not cut or overrun.
    if (text.size() + 1 > static_cast<size_t>(size)) {
        PushError(kErrorParameter);
        return 0;
    }
    // Copies the terminator along with the text.
    std::memcpy(name, text.c_str(), text.size() + 1);
    return 1;
}

// Goes through GetDeviceName with a 256-byte local buffer, so any error reported there concerns
// the index rather than the size. The UTF-16 form must then fit in sizeChars units including its
// terminator.
int32_t COrvica::GetDeviceNameW(int32_t index, char16_t* name, int32_t sizeChars) {
    if (!RequireDevice())
        return 0;
    if (name == nullptr) {
        PushError(kErrorParameter);
        return 0;
    }
    char narrow[kNameEntryBytes] = {};
    if (!GetDeviceName(index, narrow, sizeof narrow))
        return 0;
    std::u16string wide;
    // A negative sizeChars is caught before the cast to size_t, which would otherwise turn it into
    // a huge size.
    if (!platform::Utf8ToUtf16(narrow, wide) || sizeChars < 0 ||
        wide.size() + 1 > static_cast<size_t>(sizeChars)) {
        PushError(kErrorConversion);
        return 0;
    }
    std::copy(wide.begin(), wide.end(), name);
    name[wide.size()] = u'\0';
    return 1;
}

// Steps in order: stop any running preview, save the previous camera's settings if one was
// selected, open the new number, load its settings, then push the analog values to it.
int32_t COrvica::SetDeviceNumber(int32_t number) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    // The running transfer belongs to the camera being left.
    if (AcquisitionState() != 0)
        StopPreview();
    if (m_deviceSelected)
        SaveSettings();
    // m_deviceSelected is set before the open is tried, while m_deviceNumber changes only after a
    // successful open.
    m_deviceSelected = 1;
    if (!device->CheckDeviceNumber(number) || !device->OpenDevice(number)) {
        PushError(kErrorOpen);
        return 0;
    }
    LoadSettings();
    // Device defaults are adopted only while no analog value has been set or adopted.
    // m_analogFromDevice then stays true, so cameras selected later receive the instance's values.
    if (!m_analogFromDevice)
        AdoptDeviceDefaults();
    PushAnalogValues();
    m_deviceNumber = number;
    return 1;
}

// Copies the device's default gains, exposure and mirror flags into the instance; all four
// colour-gain slots take the single colour default.
void COrvica::AdoptDeviceDefaults() {
    COrvicaVexaSimpleSdk& device = *m_device;
    m_globalGain = device.GetGlobalGainDefault();
    m_colorGains.fill(device.GetColorGainDefault());
    m_exposureSetting = device.GetExposureTimeDefault();
    double seconds = 0.0;
    // When no seconds value is available, the seconds follow from the integer setting in 0.1 ms
    // units, so a setting of 250 gives 0.025 s.
    if (device.IsExposureSecondsSupported() && device.GetExposureSecondsDefault(&seconds))
        m_exposureSeconds = seconds;
    else
        m_exposureSeconds = m_exposureSetting / 10000.0;
    // Mirror flags are normalised to 0 or 1, the same form SetMirrorH and SetMirrorV store.
    m_mirrorV = device.GetMirrorVDefault() != 0 ? 1 : 0;
    m_mirrorH = device.GetMirrorHDefault() != 0 ? 1 : 0;
    m_analogFromDevice = true;
}

// Only one form of the exposure reaches the device: seconds when the device supports them,
// otherwise the integer setting.
void COrvica::PushExposure() {
    if (m_device->IsExposureSecondsSupported())
        m_device->SetExposureSeconds(m_exposureSeconds);
    else
        m_device->SetExposureTime(m_exposureSetting);
}

// Each optional switch is written only when the device reports it. Slots 0, 1 and 2 are special
// mode, switch and auxiliary mode, the same order as filter ids 104 to 106.
void COrvica::PushSwitches() {
    COrvicaVexaSimpleSdk& device = *m_device;
    if (device.HasSpecialMode())
        device.SetSpecialMode(m_sensorSwitches[0]);
    if (device.IsSwitchSupported())
        device.SetSwitch(m_sensorSwitches[1]);
    if (device.IsAuxModeSupported())
        device.SetAuxMode(m_sensorSwitches[2]);
}

// Colour-gain slots 0 to 3 are red, green 1, green 2 and blue, the order filter ids 14 to 17 use.
void COrvica::PushAnalogValues() {
    COrvicaVexaSimpleSdk& device = *m_device;
    device.SetGlobalGain(m_globalGain);
    device.SetColorGainRed(m_colorGains[0]);
    device.SetColorGainGreen1(m_colorGains[1]);
    device.SetColorGainGreen2(m_colorGains[2]);
    device.SetColorGainBlue(m_colorGains[3]);
    PushExposure();
    device.SetMirrorV(m_mirrorV);
    device.SetMirrorH(m_mirrorH);
    PushSwitches();
}

// The caller's record begins with its own size. At least 36 bytes must be offered, and the
// exposure range in seconds is written only when all 56 are.
int32_t COrvica::GetCameraInfo(void* record) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    if (record == nullptr) {
        PushError(kErrorParameter);
        return 0;
    }
    CameraInfoRecord info{};
    // Reading the size with memcpy makes no assumption about the alignment of the caller's
    // pointer.
    std::memcpy(&info.size, record, sizeof info.size);
    if (info.size < kCameraInfoBaseSize) {
        PushError(kErrorBuffer);
        return 0;
    }
    info.maxWidth = kSensorWidth;
    info.maxHeight = kSensorHeight;
    info.globalGainMin = device->GetGlobalGainMin();
    info.globalGainMax = device->GetGlobalGainMax();
    info.colorGainMin = device->GetColorGainMin();
    info.colorGainMax = device->GetColorGainMax();
    info.exposureMin = device->GetExposureTimeMin();
    info.exposureMax = device->GetExposureTimeMax();
    // Bytes 36..39 are the caller's; only the part the record offers is written.
    std::memcpy(record, &info, offsetof(CameraInfoRecord, reserved));
    if (info.size >= kCameraInfoFullSize) {
        device->GetExposureSecondsMin(&info.exposureSecondsMin);
        device->GetExposureSecondsMax(&info.exposureSecondsMax);
        // exposureSecondsMin and exposureSecondsMax are adjacent doubles, so they go out as one
        // 16-byte copy at offset 40.
        std::memcpy(static_cast<char*>(record) + offsetof(CameraInfoRecord, exposureSecondsMin),
                    &info.exposureSecondsMin, 2 * sizeof(double));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Acquisition and display

namespace {

// Device acquisition modes.
constexpr int32_t kContinuousTransfer = 0;
constexpr int32_t kSingleFrameTransfer = 1;
// SnapShot calls SingleFrame up to this many times before it gives up.
constexpr int kSnapShotAttempts = 5;
// Status word of the camera; non-zero after a frame when the transfer needs
// re-arming.
constexpr uint32_t kCameraStatusRegister = 0x8011;
// The frame rate is recomputed each time more than this many milliseconds have passed since the
// last update.
constexpr uint32_t kRateIntervalMs = 1000;

// Output types 1, 4 and 5 (16, 48 and 64 bits) use the 16-bit raw buffer and device data width 1;
// every other type reads 8-bit data.
constexpr bool SixteenBitRaw(int32_t outputType) { return outputType == 1 || outputType == 4 || outputType == 5; }

}  // namespace

// Rejects negative values, any start or size beyond the sensor, and windows whose start plus size
// passes the sensor edge. The separate checks on size and start keep that sum far from int32
// overflow. Sub-sample mode 3 is refused; SetSubSample accepts only 0 to 2.
bool COrvica::GeometryInBounds() const {
    const int32_t width = m_effectiveWidth, height = m_effectiveHeight;
    if (width < 0 || height < 0 || m_startX < 0 || m_startY < 0)
        return false;
    if (width > kSensorWidth || m_startX > kSensorWidth || height > kSensorHeight || m_startY > kSensorHeight)
        return false;
    if (m_startX + width > kSensorWidth || m_startY + height > kSensorHeight)
        return false;
    return m_subSample != 3;
}

// The buffer for the current output type is m_buffers[outputType]; it reads as null until Prepare
// has allocated it.
ImageBuffer* COrvica::OutputBuffer() {
    ImageBuffer* buffer = m_buffers[static_cast<size_t>(m_outputType)].get();
    return (buffer && !buffer->Empty()) ? buffer : nullptr;
}

// Slots 0 to 5 are handed over by output type and slot 6 as work space, all as raw pointers into
// the buffers the instance owns.
FrameBuffers COrvica::PipelineBuffers() {
    FrameBuffers buffers;
    for (size_t type = 0; type < buffers.byType.size(); ++type)
        buffers.byType[type] = m_buffers[type].get();
    buffers.work = m_buffers[6].get();
    return buffers;
}

// Needs a selected camera and geometry within bounds. Only the buffers the output type uses are
// sized: slot 0 for types up to 3, slot 1 for 16-bit raw, the 24-bit slot 2 for every type but 1,
// the type's own slot from type 3 on, and slot 6 at the output depth.
int32_t COrvica::Prepare() {
    COrvicaVexaSimpleSdk& device = *m_device;
    if (!m_deviceSelected || !device.CheckDeviceNumber(m_deviceNumber)) {
        PushError(kErrorOpen);
        return 0;
    }
    if (!GeometryInBounds()) {
        PushError(kErrorGeometry);
        return 0;
    }
    // Each sub-sample step halves the size; a window 1280 wide in mode 2 gives buffers 320 wide.
    const int32_t width = m_effectiveWidth >> m_subSample;
    const int32_t height = m_effectiveHeight >> m_subSample;
    const int32_t type = m_outputType;
    {
        // Allocation happens under m_frameLock so the acquisition thread never reads a buffer
        // while it is being resized.
        platform::CriticalSectionLock lock(m_frameLock);
        bool allocated = true;
        if (type <= 3)
            allocated &= m_buffers[0]->Allocate(width, height, 8);
        if (SixteenBitRaw(type))
            allocated &= m_buffers[1]->Allocate(width, height, 16);
        if (type != 1)
            allocated &= m_buffers[2]->Allocate(width, height, 24);
        if (type >= 3)
            allocated &= m_buffers[static_cast<size_t>(type)]->Allocate(width, height, kOutputBits[type]);
        allocated &= m_buffers[6]->Allocate(width, height, static_cast<uint16_t>(kOutputBits[type]));
        if (!allocated) {
            PushError(kErrorBuffer);
            return 0;
        }
    }
    // Data width and window go to the device before gains and exposure; a refusal of either is
    // reported as a geometry error.
    if (!device.SetDataWidth(SixteenBitRaw(type) ? 1 : 0) ||
        !device.SetWindow(m_startX, m_startY, m_effectiveWidth, m_effectiveHeight, m_subSample)) {
        PushError(kErrorGeometry);
        return 0;
    }
    device.SetMirrorV(m_mirrorV);
    device.SetMirrorH(m_mirrorH);
    device.SetGlobalGain(m_globalGain);
    device.SetColorGainRed(m_colorGains[0]);
    device.SetColorGainGreen1(m_colorGains[1]);
    device.SetColorGainGreen2(m_colorGains[2]);
    device.SetColorGainBlue(m_colorGains[3]);
    PushExposure();
    PushSwitches();
    // Hardware mirror support is recorded for ProcessFrame, which hands it to the processor
    // through hardwareMirrors.
    m_hardwareMirrorH = device.IsMirrorHSupported() != 0;
    m_hardwareMirrorV = device.IsMirrorVSupported() != 0;
    return 1;
}

// Readies the instance for single frames: state 2 means prepared, with no running transfer.
// Calling it again is a no-op; during a preview (state 1) it fails with kErrorNoDevice.
int32_t COrvica::Capture() {
    if (!RequireDevice())
        return 0;
    // m_controlLock serialises Capture, StartPreview and StopPreview against each other.
    platform::CriticalSectionLock control(m_controlLock);
    switch (AcquisitionState()) {
    case 2:
        return 1;
    case 1:
        PushError(kErrorNoDevice);
        return 0;
    default:
        break;
    }
    if (!Prepare())
        return 0;
    m_acquisitionState.store(2, std::memory_order_release);
    return 1;
}

// From state 0 this prepares the device, starts the continuous transfer, resets the rate counters
// and starts the thread; calling it while a preview already runs returns 1.
int32_t COrvica::StartPreview() {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    platform::CriticalSectionLock control(m_controlLock);
    switch (AcquisitionState()) {
    case 1:
        return 1;
    case 2:
        PushError(kErrorNoDevice);
        return 0;
    default:
        break;
    }
    if (!Prepare())
        return 0;
    if (!device->StartAcquisition(kContinuousTransfer)) {
        StopPreview();
        PushError(kErrorRegister);
        return 0;
    }
    {
        // The rate counters are reset under the frame lock, which the loop also holds while it
        // updates them.
        platform::CriticalSectionLock lock(m_frameLock);
        m_frameCount = 0;
        m_rateStamp = platform::MultimediaTime();
        m_frameRate = 0;
    }
    // State and run flag are set before the thread starts, because AcquisitionLoop ends at once
    // when it finds a run flag of 0.
    m_acquisitionState.store(1, std::memory_order_release);
    m_runFlag.store(1, std::memory_order_release);
    // A manual-reset event stays signalled after the loop's Set, so StopPreview's wait returns no
    // matter how late it begins.
    m_acquisitionDone = std::make_unique<platform::Event>(platform::Event::Reset::Manual);
    if (!m_acquisitionThread.Start([this] { AcquisitionLoop(); })) {
        StopPreview();
        PushError(kErrorThread);
        return 0;
    }
    return 1;
}

// The run flag is cleared first so the loop ends after its current wait. The device transfer is
// stopped only when the state was not 0, and the atomic exchange makes that happen once per start.
int32_t COrvica::StopPreview() {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    platform::CriticalSectionLock control(m_controlLock);
    m_runFlag.store(0, std::memory_order_release);
    if (m_acquisitionState.exchange(0, std::memory_order_acq_rel) != 0)
        device->StopAcquisition();
    // The thread's wait for a frame ends with the device's stop (which
    // signals the frame event) or its own time-out, whichever comes first.
    if (m_acquisitionDone)
        m_acquisitionDone->Wait(platform::kInfinite);
    m_acquisitionThread.Join(platform::kInfinite);
    // The event is dropped after the join, so a later StopPreview finds no event and does not
    // wait.
    m_acquisitionDone.reset();
    return 1;
}

// Returns true only when neither a parent window nor a positive preview size has been set.
bool COrvica::OpenPreviewWindow() {
    const bool wanted = m_previewParent != nullptr || (m_previewWidth > 0 && m_previewHeight > 0);
    return !wanted;
}

// A failed start closes the instance, which stops any transfer, and records kErrorAcquisition on
// top of whatever error the start recorded.
int32_t COrvica::StartPreviewAfterWindow() {
    if (!OpenPreviewWindow()) {
        PushError(kErrorWindow);
        return 0;
    }
    if (!StartPreview()) {
        Close();
        PushError(kErrorAcquisition);
        return 0;
    }
    return 1;
}

// Clearing the callback window and the application buffer means the loop posts no frame messages
// and copies nothing; errors still reach the notification window.
int32_t COrvica::Preview() {
    if (!RequireDevice())
        return 0;
    {
        platform::CriticalSectionLock lock(m_frameLock);
        m_callbackWindow = nullptr;
        m_appBuffer = nullptr;
        m_appBufferSize = 0;
    }
    return StartPreviewAfterWindow();
}

// The window receives kMessageFrame with the address of the frame record for each frame. A
// non-null buffer with a positive size receives a copy of each output frame, with flag passed
// through to CopyToApplication.
int32_t COrvica::CallBackPreview(platform::WindowHandle window, void* buffer, int32_t size, int32_t flag) {
    if (!RequireDevice())
        return 0;
    // The running thread reads these under the frame lock.
    {
        platform::CriticalSectionLock lock(m_frameLock);
        m_callbackWindow = window;
        m_appBuffer = buffer;
        m_appBufferSize = size;
        m_appBufferFlag = flag;
    }
    return StartPreviewAfterWindow();
}

// Error messages go with wParam 0 and the code in lParam; AcquisitionLoop posts a good frame
// itself, with the record's address in wParam.
void COrvica::PostFrameMessage(uintptr_t wParam, intptr_t lParam) const {
    if (m_callbackWindow != nullptr)
        platform::PostWindowMessage(m_callbackWindow, kMessageFrame, wParam, lParam);
}

// Called with m_frameLock held. The device's frame goes into the raw buffer of the current output
// type as packed rows, which are then spread to the buffer's own row layout.
bool COrvica::ReadFrame() {
    ImageBuffer* raw = PipelineBuffers().Raw(m_outputType);
    if (raw == nullptr || raw->Empty())
        return false;
    // The device's frame must be exactly the raw image packed; a window
    // changed while streaming takes effect only with the next start.
    if (m_device->FrameBytes() == 0 || m_device->FrameBytes() != raw->PackedSizeBytes())
        return false;
    // The device writes FrameBytes bytes, which was just checked to equal the packed size of the
    // raw buffer.
    m_device->GetFrame(raw->Data(), 1);
    raw->SpreadPackedRows();
    return true;
}

// The processor settings are built from the current filter values on every frame, so a filter
// change takes effect with the next frame.
void COrvica::ProcessFrame() {
    FrameSettings settings;
    settings.outputType = m_outputType;
    settings.bayerPhase = m_bayerMode;
    settings.mirrorHorizontal = m_mirrorH != 0;
    settings.mirrorVertical = m_mirrorV != 0;
    const bool hardwareH = m_hardwareMirrorH, hardwareV = m_hardwareMirrorV;
    // The lambda captures copies rather than this, so the processor sees the mirror support
    // recorded when the frame began.
    settings.hardwareMirrors = [hardwareH, hardwareV](bool horizontal) { return horizontal ? hardwareH : hardwareV; };
    settings.gains = BayerGains{m_bayerGainRed, m_bayerGainGreen, m_bayerGainBlue};
    settings.autoWhiteBalance = m_bayerGainAuto != 0;
    settings.subSampleMode = m_subSample;
    settings.maskFilter = m_maskFilter != 0;
    settings.dotFilter = m_dotFilter != 0;
    settings.grayMode = m_grayMode;
    // When the outcome reports measured gains, the gains read back from settings are stored as
    // filter values 7 to 9, and the next frame starts from them.
    const FrameOutcome outcome = m_processor.ProcessFrame(settings, PipelineBuffers());
    if (outcome.gainsMeasured) {
        m_bayerGainRed = settings.gains.red;
        m_bayerGainGreen = settings.gains.green;
        m_bayerGainBlue = settings.gains.blue;
    }
}

// Runs on the acquisition thread until the run flag is 0: it sleeps for the wait time, waits for a
// frame, and then reads, processes, copies and announces the frame. A WaitFrame result of 1 ends
// the loop, 3 means a frame, and any other result starts another round.
void COrvica::AcquisitionLoop() {
    while (m_runFlag.load(std::memory_order_acquire) != 0) {
        platform::SleepMs(static_cast<uint32_t>(m_waitTime.load(std::memory_order_relaxed)));
        // The flag is checked again after the sleep so a stop during the sleep skips the frame
        // wait; the outer test then ends the loop.
        if (m_runFlag.load(std::memory_order_acquire) != 1)
            continue;
        const int32_t result = m_device->WaitFrame(static_cast<uint32_t>(m_timeoutMs));
        if (result == 1) {
            // The device gave up on the stream (or the camera went): the
            // state stays continuous until the application stops it.
            m_runFlag.store(0, std::memory_order_release);
            PostFrameMessage(0, kErrorTransfer);
            PushError(kErrorTransfer);
            // Leaving by break still reaches the Set of the done event below, which StopPreview
            // waits for.
            break;
        }
        if (result != 3)
            continue;

        bool delivered = false;
        platform::WindowHandle callbackWindow = nullptr;
        {
            platform::CriticalSectionLock lock(m_frameLock);
            if (!ReadFrame()) {
                PostFrameMessage(0, kErrorAcquisition);
                PushError(kErrorAcquisition);
                // continue leaves this scope, which releases the frame lock before the next round.
                continue;
            }
            const ImageBuffer* raw = PipelineBuffers().Raw(m_outputType);
            m_frameInfo.reserved0 = 0;
            m_frameInfo.width = raw->Width();
            m_frameInfo.height = raw->Height();
            m_frameInfo.bitsPerPixel = kOutputBits[static_cast<size_t>(m_outputType)];
            m_frameInfo.buffer = m_appBuffer;

            ++m_frameCount;
            const uint32_t now = platform::MultimediaTime();
            // Unsigned subtraction gives the right interval even across a wrap of the millisecond
            // counter.
            const uint32_t elapsed = now - m_rateStamp;
            if (elapsed > kRateIntervalMs) {
                // The rate is in tenths of a frame per second: 35 frames over 1250 ms gives
                // 35*10000/1250 = 280, which is 28.0 fps. The 64-bit product keeps large counts
                // from overflowing.
                m_frameRate = static_cast<int32_t>(static_cast<uint64_t>(m_frameCount) * 10000u / elapsed);
                m_frameCount = 0;
                m_rateStamp = now;
            }
            // Between updates the record carries the last rate computed.
            m_frameInfo.frameRate = m_frameRate;

            ProcessFrame();
            // m_newFrame and m_frameAvailable signal that a processed frame is now in the output
            // buffer.
            m_newFrame.store(1, std::memory_order_release);
            m_frameAvailable.store(1, std::memory_order_release);

            delivered = true;
            // The window is copied under the lock, so the message posted after the lock is
            // released goes to the window that was current for this frame.
            callbackWindow = m_callbackWindow;
            if (m_appBuffer != nullptr && m_appBufferSize > 0) {
                ImageBuffer* output = OutputBuffer();
                // A failed copy is reported, but the frame still counts as delivered and is
                // announced.
                if (output == nullptr ||
                    !output->CopyToApplication(m_appBuffer, static_cast<size_t>(m_appBufferSize), m_appBufferFlag)) {
                    PostFrameMessage(0, kErrorBuffer);
                    PushError(kErrorBuffer);
                }
            }
        }
        // A stop that arrives during processing suppresses the frame message.
        if (delivered && callbackWindow != nullptr && m_runFlag.load(std::memory_order_acquire) == 1)
            platform::PostWindowMessage(callbackWindow, kMessageFrame, reinterpret_cast<uintptr_t>(&m_frameInfo), 0);
    }
    m_acquisitionDone->Set();
}

// One attempt for SnapShot, on the caller's thread. It is refused during a preview, prepares the
// device unless Capture already did, and takes one frame in single-frame mode under m_frameLock.
bool COrvica::SingleFrame(void* buffer, int32_t size, int32_t flag) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return false;
    if (AcquisitionState() == 1) {
        PushError(kErrorNoDevice);
        return false;
    }
    if (AcquisitionState() != 2 && !Prepare())
        return false;

    platform::CriticalSectionLock lock(m_frameLock);
    // WaitFrame must return 3, a frame, within m_timeoutMs; any other result stops the transfer
    // and fails the attempt.
    if (!device->StartAcquisition(kSingleFrameTransfer) || device->WaitFrame(static_cast<uint32_t>(m_timeoutMs)) != 3) {
        device->StopAcquisition();
        PushError(kErrorAcquisition);
        return false;
    }
    if (!ReadFrame()) {
        PostFrameMessage(0, kErrorAcquisition);
        device->StopAcquisition();
        PushError(kErrorAcquisition);
        return false;
    }
    uint32_t status = 0;
    // A non-zero camera status after the frame restarts the stream and counts as a failed attempt,
    // so SnapShot tries again.
    if (device->ReadRegister(kCameraStatusRegister, &status) && status != 0) {
        device->RestartStream();
        return false;
    }
    // The frame is processed before the copy, so the application receives it in the output format.
    ProcessFrame();
    if (buffer != nullptr && size > 0) {
        ImageBuffer* output = OutputBuffer();
        if (output == nullptr || !output->CopyToApplication(buffer, static_cast<size_t>(size), flag)) {
            device->StopAcquisition();
            PushError(kErrorBuffer);
            return false;
        }
    }
    device->StopAcquisition();
    m_frameAvailable.store(1, std::memory_order_release);
    return true;
}

int32_t COrvica::SnapShot(void* buffer, int32_t size, int32_t flag) {
    // Without a device object no attempt can succeed.
    if (!RequireDevice())
        return 0;
    // Up to five attempts are made, and each one prepares the device again unless Capture has set
    // state 2.
    for (int attempt = 0; attempt < kSnapShotAttempts; ++attempt)
        if (SingleFrame(buffer, size, flag))
            return 1;
    // A running preview keeps its transfer: stopping it here would starve
    // the acquisition thread while the state still says continuous.
    if (m_device && AcquisitionState() == 0)
        m_device->StopAcquisition();
    PushError(kErrorAcquisition);
    return 0;
}

// Copies the last processed output frame under m_frameLock, so the loop cannot overwrite it during
// the copy; when no output buffer has been allocated yet it fails with kErrorNoDevice.
int32_t COrvica::GetImage(void* buffer, int32_t size, int32_t flag) {
    if (!RequireDevice())
        return 0;
    platform::CriticalSectionLock lock(m_frameLock);
    ImageBuffer* output = OutputBuffer();
    if (output == nullptr) {
        PushError(kErrorNoDevice);
        return 0;
    }
    if (buffer == nullptr || size <= 0 || !output->CopyToApplication(buffer, static_cast<size_t>(size), flag)) {
        PushError(kErrorBuffer);
        return 0;
    }
    return 1;
}

// Without a device there is nothing to stop, and Close reports success. Otherwise it stops the
// preview, marks no frame as available and calls StopAcquisition whatever the state was.
int32_t COrvica::Close() {
    if (!m_device)
        return 1;
    StopPreview();
    m_frameAvailable.store(0, std::memory_order_release);
    m_device->StopAcquisition();
    m_windowClassName.clear();
    return 1;
}

// Only stores the values; OpenPreviewWindow reads them when a preview starts.
int32_t COrvica::SetPreviewWindow(platform::WindowHandle parent, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
    if (!RequireDevice())
        return 0;
    m_previewParent = parent;
    m_previewX = x;
    m_previewY = y;
    m_previewWidth = width;
    m_previewHeight = height;
    return 1;
}

// The path is checked before the device, so an empty path gives kErrorParameter even when there is
// no device.
int32_t COrvica::Record(const char* path, int32_t, int32_t) {
    if (path == nullptr || path[0] == '\0') {
        PushError(kErrorParameter);
        return 0;
    }
    if (!RequireDevice())
        return 0;
    // The recorder is not part of this build.
    PushError(kErrorNotSupported);
    return 0;
}

// ---------------------------------------------------------------------------
// Geometry and format

namespace {

// A start, size and total the frame can be cut as.
bool TripleFits(int32_t total, int32_t start, int32_t effective) {
    // The 64-bit sum keeps a start near INT32_MAX from wrapping below the total during the check.
    return total > 0 && start >= 0 && effective > 0 && static_cast<int64_t>(start) + effective <= total;
}

}  // namespace

int32_t COrvica::SetCaptureWindowEx(int32_t hTotal, int32_t hStart, int32_t hEffective, int32_t vTotal,
                                    int32_t vStart, int32_t vEffective) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    // An effective size equal to the full sensor dimension passes whatever the total and start
    // are; GeometryInBounds below still checks start plus size against the sensor.
    if ((!TripleFits(hTotal, hStart, hEffective) && hEffective != kSensorWidth) ||
        (!TripleFits(vTotal, vStart, vEffective) && vEffective != kSensorHeight)) {
        PushError(kErrorParameter);
        return 0;
    }
    m_totalWidth = hTotal;
    m_startX = hStart;
    m_effectiveWidth = hEffective;
    m_totalHeight = vTotal;
    m_startY = vStart;
    m_effectiveHeight = vEffective;
    if (!GeometryInBounds()) {
        PushError(kErrorGeometry);
        return 0;
    }
    // A running transfer keeps its geometry until the next start.
    device->SetWindow(m_startX, m_startY, m_effectiveWidth, m_effectiveHeight, m_subSample);
    return 1;
}

int32_t COrvica::GetCaptureWindowEx(int32_t* hTotal, int32_t* hStart, int32_t* hEffective, int32_t* vTotal,
                                    int32_t* vStart, int32_t* vEffective) const {
    // Callers may ask for part of the geometry only.
    if (hTotal)
        *hTotal = m_totalWidth;
    if (hStart)
        *hStart = m_startX;
    if (hEffective)
        *hEffective = m_effectiveWidth;
    if (vTotal)
        *vTotal = m_totalHeight;
    if (vStart)
        *vStart = m_startY;
    if (vEffective)
        *vEffective = m_effectiveHeight;
    return 1;
}

// Not offered: it records only the missing-device case and always returns 0.
int32_t COrvica::SetCaptureWindow(int32_t, int32_t) { return FailWithoutDevice(); }

int32_t COrvica::SetSubSample(int32_t mode) {
    // An out-of-range mode returns 0 without recording an error.
    if (mode < 0 || mode > 2)
        return 0;
    m_subSample = mode;
    return 1;
}

// Takes bits per pixel, not an index, so 24 selects type 2; the buffers keep their old size until
// the next Prepare.
int32_t COrvica::SetColorMode(int32_t bitsPerPixel) {
    for (size_t type = 0; type < kOutputBits.size(); ++type) {
        if (kOutputBits[type] == bitsPerPixel) {
            m_outputType = static_cast<int32_t>(type);
            return 1;
        }
    }
    PushError(kErrorParameter);
    return 0;
}

int32_t COrvica::GetColorMode() const { return kOutputBits[static_cast<size_t>(m_outputType)]; }

int32_t COrvica::SetMirrorH(int32_t flag) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    // The stored flag is normalised to 0 or 1 and sent to the device at once; Prepare sends it
    // again at the next start.
    m_mirrorH = flag != 0 ? 1 : 0;
    device->SetMirrorH(m_mirrorH);
    return 1;
}

int32_t COrvica::SetMirrorV(int32_t flag) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    m_mirrorV = flag != 0 ? 1 : 0;
    device->SetMirrorV(m_mirrorV);
    return 1;
}

int32_t COrvica::GetMirrorH() {
    if (!RequireDevice())
        return 0;
    return m_mirrorH;
}

// Unlike GetMirrorH, this only posts the missing-device error and does not push it.
int32_t COrvica::GetMirrorV() {
    if (!RequireDeviceQuietly())
        return 0;
    return m_mirrorV;
}

// The loop reads this before every frame wait; 0 means no pause.
int32_t COrvica::SetWaitTime(int32_t milliseconds) {
    if (milliseconds < 0)
        return 0;
    m_waitTime.store(milliseconds, std::memory_order_relaxed);
    return 1;
}

// ---------------------------------------------------------------------------
// Exposure and temperature

int32_t COrvica::SetExposureTimeEx(double seconds) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    if (!device->IsExposureSecondsSupported()) {
        PushError(kErrorNotSupported);
        return 0;
    }
    // The test !(seconds >= 0.0) also rejects NaN.
    if (!(seconds >= 0.0) || !device->SetExposureSeconds(seconds)) {
        PushError(kErrorParameter);
        return 0;
    }
    m_exposureSeconds = seconds;
    // The integer setting follows in 0.1 ms units, fractions of a second
    // included, so the exposure read back by its id matches.
    const double units = seconds * 10000.0;
    // Values at or above INT32_MAX are clamped, the rest rounded to the nearest unit: 0.01234 s
    // gives 123.4 + 0.5 = 123.9, stored as 123.
    m_exposureSetting = units >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(units + 0.5);
    return 1;
}

// Reads the device on every call and caches the result in m_exposureSeconds; *success starts at 0
// so every early return reports failure.
double COrvica::GetExposureTimeEx(int32_t* success) {
    if (success)
        *success = 0;
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return -1.0;
    if (!device->IsExposureSecondsSupported()) {
        PushError(kErrorNotSupported);
        return -1.0;
    }
    double seconds = -1.0;
    device->GetExposureSeconds(&seconds);
    m_exposureSeconds = seconds;
    if (success)
        *success = 1;
    return seconds;
}

int32_t COrvica::SetRealExposureTime(int32_t value) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    // The value is 100 times finer than the device setting, and integer division drops the
    // remainder: 12345 becomes 123, which GetRealExposureTime then reports as 12300.
    const int32_t setting = value / 100;
    if (setting < device->GetExposureTimeMin() || setting > device->GetExposureTimeMax()) {
        PushError(kErrorParameter);
        return 0;
    }
    m_realExposure = setting;
    m_exposureSetting = setting;
    device->SetExposureTime(setting);
    if (device->IsExposureSecondsSupported()) {
        double seconds = 0.0;
        if (device->GetExposureSeconds(&seconds))
            m_exposureSeconds = seconds;
    }
    return 1;
}

int32_t COrvica::GetRealExposureTime(int32_t* success) const {
    if (success)
        *success = 1;
    return m_realExposure * 100;
}

double COrvica::GetTemperatureEx(int32_t* success) {
    if (success)
        *success = 0;
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0.0;
    if (!device->IsTemperatureSupported()) {
        PushError(kErrorNotSupported);
        return 0.0;
    }
    double celsius = 0.0;
    if (!device->GetTemperature(&celsius)) {
        PushError(kErrorConversion);
        return 0.0;
    }
    // kErrorNone is pushed on success, so the top of the error stack and the posted message both
    // show a cleared state.
    PushError(kErrorNone);
    if (success)
        *success = 1;
    return celsius;
}

// ---------------------------------------------------------------------------
// Register access

namespace {

constexpr uint8_t kIoPortRegister = 7;
// EEPROM addresses keep their low 12 bits, 0 to 4095; higher bits are dropped, not rejected.
constexpr uint32_t kEepromAddressMask = 0xFFF;
// At most ten read-backs follow a write.
constexpr int kEepromVerifyReads = 10;

}  // namespace

// The register value comes back as int32_t; *success is what tells a value of 0 apart from a
// failed read.
int32_t COrvica::ReadRegister(uint32_t address, int32_t* success) {
    if (success)
        *success = 0;
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    uint32_t value = 0;
    if (!device->ReadRegister(address, &value)) {
        PushError(kErrorRegister);
        return 0;
    }
    if (success)
        *success = 1;
    return static_cast<int32_t>(value);
}

int32_t COrvica::WriteRegister(uint32_t address, uint32_t value) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    if (!device->WriteRegister(address, value)) {
        PushError(kErrorRegister);
        return 0;
    }
    return 1;
}

int32_t COrvica::FpgaReadRegister(uint32_t address, int32_t* success) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device) {
        if (success)
            *success = 0;
        return 0;
    }
    int32_t ok = 0;
    // Bus registers take an 8-bit address, so the higher bits of address are dropped.
    const int32_t value = device->ReadBusRegister(static_cast<uint8_t>(address), &ok);
    if (!ok) {
        if (success)
            *success = 0;
        PushError(kErrorRegister);
        return 0;
    }
    return value;
}

int32_t COrvica::FpgaWriteRegister(uint32_t address, uint32_t value) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    // The value is cut to one byte as well.
    if (!device->WriteBusRegister(static_cast<uint8_t>(address), static_cast<uint8_t>(value))) {
        PushError(kErrorRegister);
        return 0;
    }
    return 1;
}

int32_t COrvica::GetIOPort(uint8_t* value) {
    // Every error here is only posted; nothing goes on the stack.
    COrvicaVexaSimpleSdk* device = RequireDeviceQuietly();
    if (!device)
        return 0;
    if (value == nullptr) {
        PostError(kErrorParameter);
        return 0;
    }
    int32_t ok = 0;
    const int32_t port = device->ReadBusRegister(kIoPortRegister, &ok);
    if (!ok) {
        PostError(kErrorParameter);
        return 0;
    }
    *value = static_cast<uint8_t>(port);
    return 1;
}

// Goes through FpgaWriteRegister, so its errors, unlike those of GetIOPort, are pushed.
int32_t COrvica::SetIOPort(uint8_t value) { return FpgaWriteRegister(kIoPortRegister, value); }

int32_t COrvica::ReadSromID(uint32_t address, int32_t* success) {
    if (success)
        *success = 0;
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    uint8_t value = 0;
    if (!device->EepromRead(static_cast<uint16_t>(address & kEepromAddressMask), &value)) {
        PushError(kErrorRegister);
        return 0;
    }
    if (success)
        *success = 1;
    return value;
}

int32_t COrvica::WriteSromID(uint32_t address, uint32_t value) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    const auto where = static_cast<uint16_t>(address & kEepromAddressMask);
    const auto byte = static_cast<uint8_t>(value);
    if (!device->EepromWrite(where, byte)) {
        PushError(kErrorRegister);
        return 0;
    }
    // The configuration memory occasionally drops a write while it is busy
    // with the previous one; read back and write again until it holds.
    for (int read = 0; read < kEepromVerifyReads; ++read) {
        uint8_t back = 0;
        if (device->EepromRead(where, &back) && back == byte)
            break;
        device->EepromWrite(where, byte);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Filter values

// One row per identifier. Ranges are those the image pipeline is built for;
// the values the device holds are checked by the device.
const COrvica::FilterRule* COrvica::FindFilterRule(int32_t id) {
    using K = FilterKind;
    // Searched linearly by id; ids missing from the table, 29 to 99 among them, are parameter
    // errors.
    static const FilterRule kRules[] = {
        {1, K::Instance, &COrvica::m_brightness, -255, 255, true, true},
        {2, K::Instance, &COrvica::m_contrast, -127, 127, true, true},
        {3, K::Instance, &COrvica::m_hue, -360, 360, true, true},
        {4, K::Instance, &COrvica::m_saturation, -255, 255, true, true},
        {5, K::Instance, &COrvica::m_sharpness, 0, 30, true, true},
        {6, K::BayerRgb, nullptr, 0, 0, true, true},
        {7, K::Instance, &COrvica::m_bayerGainRed, 0, 400, true, true},
        {8, K::Instance, &COrvica::m_bayerGainGreen, 0, 400, true, true},
        {9, K::Instance, &COrvica::m_bayerGainBlue, 0, 400, true, true},
        {10, K::Switch, &COrvica::m_bayerGainAuto, 0, 1, true, true},
        {11, K::Instance, &COrvica::m_gamma, 0, 200, true, true},
        {12, K::Instance, &COrvica::m_bayerMode, 0, 3, true, true},
        {13, K::Device, nullptr, 0, 0, true, true},
        {14, K::Device, nullptr, 0, 0, true, true},
        {15, K::Device, nullptr, 0, 0, true, true},
        {16, K::Device, nullptr, 0, 0, true, true},
        {17, K::Device, nullptr, 0, 0, true, true},
        {18, K::Device, nullptr, 0, 0, true, true},
        {19, K::Instance, &COrvica::m_grayMode, 0, 2, true, true},
        {20, K::Instance, &COrvica::m_grayGainR, 0, 255, true, true},
        {21, K::Instance, &COrvica::m_grayGainG1, 0, 255, true, true},
        {22, K::Instance, &COrvica::m_grayGainG2, 0, 255, true, true},
        {23, K::Instance, &COrvica::m_grayGainB, 0, 255, true, true},
        {24, K::Instance, &COrvica::m_grayOffsetR, -255, 255, true, true},
        {25, K::Instance, &COrvica::m_grayOffsetG1, -255, 255, true, true},
        {26, K::Instance, &COrvica::m_grayOffsetG2, -255, 255, true, true},
        {27, K::Instance, &COrvica::m_grayOffsetB, -255, 255, true, true},
        // A request to measure on the next frame; nothing to read back.
        {28, K::Instance, &COrvica::m_grayGainMeasure, 0, 1, true, false},
        {100, K::Device, nullptr, 0, 0, true, true},
        {101, K::Temperature, nullptr, 0, 0, false, true},
        {102, K::Instance, &COrvica::m_dotFilter, 0, 1, true, true},
        {103, K::Instance, &COrvica::m_maskFilter, 0, 1, true, true},
        {104, K::Device, nullptr, 0, 0, true, true},
        {105, K::Device, nullptr, 0, 0, true, true},
        {106, K::Device, nullptr, 0, 0, true, true},
    };
    for (const FilterRule& rule : kRules)
        if (rule.id == id)
            return &rule;
    return nullptr;
}

// Device ids are handed on to GetDeviceFilterValue, which sets *success itself on success.
int32_t COrvica::GetFilterValue(int32_t id, int32_t* success) {
    if (success)
        *success = 0;
    const FilterRule* rule = FindFilterRule(id);
    if (rule == nullptr || !rule->gettable) {
        PushError(kErrorParameter);
        return 0;
    }
    int32_t value = 0;
    switch (rule->kind) {
    case FilterKind::Instance:
    case FilterKind::Switch:
        value = this->*(rule->member);
        break;
    case FilterKind::BayerRgb: {
        // Each gain goes into one byte; a gain above 255 % reads as 255
        // rather than spilling into its neighbour.
        auto byte = [](int32_t gain) { return gain < 0 ? 0 : (gain > 255 ? 255 : gain); };
        // Red 120, green 100 and blue 300 give 120 | 100<<8 | 255<<16 = 0xFF6478.
        value = byte(m_bayerGainRed) | byte(m_bayerGainGreen) << 8 | byte(m_bayerGainBlue) << 16;
        break;
    }
    case FilterKind::Temperature:
        PushError(kErrorNotSupported);
        return -1;
    case FilterKind::Device:
        return GetDeviceFilterValue(id, success);
    }
    if (success)
        *success = 1;
    return value;
}

int32_t COrvica::SetFilterValue(int32_t id, int32_t value) {
    const FilterRule* rule = FindFilterRule(id);
    if (rule == nullptr || !rule->settable) {
        PushError(kErrorParameter);
        return 0;
    }
    switch (rule->kind) {
    case FilterKind::Instance:
        if (value < rule->minimum || value > rule->maximum) {
            PushError(kErrorParameter);
            return 0;
        }
        this->*(rule->member) = value;
        return 1;
    case FilterKind::Switch:
        this->*(rule->member) = value != 0 ? 1 : 0;
        return 1;
    case FilterKind::BayerRgb:
        // Each byte is taken as it is: 0x0A1E64 sets red 100, green 30 and blue 10. Bits above 23
        // are ignored, and no 0 to 400 check applies.
        m_bayerGainRed = value & 0xFF;
        m_bayerGainGreen = (value >> 8) & 0xFF;
        m_bayerGainBlue = (value >> 16) & 0xFF;
        return 1;
    case FilterKind::Temperature:
        PushError(kErrorParameter);
        return 0;
    case FilterKind::Device:
        return SetDeviceFilterValue(id, value);
    }
    // Reached only for a kind outside the enumerators.
    return 0;
}

// The analog values live in the device; the instance keeps what it set so a
// newly selected camera gets them too. Ids 104 to 106 are the device's
// optional sensor switches: special mode, switch, auxiliary mode.
int32_t COrvica::GetDeviceFilterValue(int32_t id, int32_t* success) {
    // With no device it returns 0 and leaves *success at the 0 that GetFilterValue set.
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    int32_t value = 0;
    bool ok = true;
    switch (id) {
    case 13: value = device->GetGlobalGain(); break;
    case 14: value = device->GetColorGainRed(); break;
    case 15: value = device->GetColorGainGreen1(); break;
    case 16: value = device->GetColorGainGreen2(); break;
    case 17: value = device->GetColorGainBlue(); break;
    case 18: value = device->GetExposureTime(); break;
    case 100: ok = device->IsCoolerSupported() && device->GetPeltier(&value); break;
    // Special and auxiliary modes have a getter that cannot fail, so support alone decides the
    // result.
    case 104: ok = device->HasSpecialMode() != 0; value = ok ? device->GetSpecialMode() : 0; break;
    case 105: ok = device->IsSwitchSupported() && device->GetSwitch(&value); break;
    case 106: ok = device->IsAuxModeSupported() != 0; value = ok ? device->GetAuxMode() : 0; break;
    default: ok = false; break;
    }
    if (!ok) {
        PushError(kErrorNotSupported);
        return 0;
    }
    if (success)
        *success = 1;
    return value;
}

// The device must accept the value before the instance copy changes, so instance and device agree
// after a success.
int32_t COrvica::SetDeviceFilterValue(int32_t id, int32_t value) {
    COrvicaVexaSimpleSdk* device = RequireDevice();
    if (!device)
        return 0;
    int32_t accepted = 0;
    bool supported = true;
    switch (id) {
    case 13: accepted = device->SetGlobalGain(value); break;
    case 14: accepted = device->SetColorGainRed(value); break;
    case 15: accepted = device->SetColorGainGreen1(value); break;
    case 16: accepted = device->SetColorGainGreen2(value); break;
    case 17: accepted = device->SetColorGainBlue(value); break;
    case 18: accepted = device->SetExposureTime(value); break;
    // && skips the setter when the device lacks the feature.
    case 100: supported = device->IsCoolerSupported() != 0; accepted = supported && device->SetPeltier(value); break;
    case 104: supported = device->HasSpecialMode() != 0; accepted = supported && device->SetSpecialMode(value); break;
    case 105: supported = device->IsSwitchSupported() != 0; accepted = supported && device->SetSwitch(value); break;
    case 106: supported = device->IsAuxModeSupported() != 0; accepted = supported && device->SetAuxMode(value); break;
    default: supported = false; break;
    }
    if (!supported) {
        PushError(kErrorNotSupported);
        return 0;
    }
    if (!accepted) {
        PushError(kErrorParameter);
        return 0;
    }
    // Any accepted device value, the cooler's included even though it is not kept, marks the
    // analog values as set, so no later selection adopts device defaults.
    m_analogFromDevice = true;
    switch (id) {
    case 13: m_globalGain = value; break;
    // Ids 14 to 17 map to colour-gain slots 0 to 3.
    case 14: case 15: case 16: case 17: m_colorGains[static_cast<size_t>(id - 14)] = value; break;
    case 18:
        m_exposureSetting = value;
        // The seconds follow in 0.1 ms units: 500 gives 0.05 s.
        m_exposureSeconds = value / 10000.0;
        break;
    case 104: m_sensorSwitches[0] = value; break;
    case 105: m_sensorSwitches[1] = value; break;
    case 106: m_sensorSwitches[2] = value; break;
    default: break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Automatic exposure and gain

int32_t COrvica::SetAutoIris(int32_t mode) {
    // Errors are only posted; a mode from 0 to 2 is stored, and nothing goes to the device here.
    if (mode < 0 || mode > 2) {
        PostError(kErrorParameter);
        return 0;
    }
    m_autoIrisMode = mode;
    return 1;
}

int32_t COrvica::GetAutoIris(int32_t* success) const {
    if (success)
        *success = 1;
    return m_autoIrisMode;
}

// ---------------------------------------------------------------------------
// Files

int32_t COrvica::SaveImage(const char* path, int32_t format) {
    if (!RequireDevice())
        return 0;
    // The frame must not change while it is written.
    platform::CriticalSectionLock lock(m_frameLock);
    // Without an output buffer, an empty image goes to the writer, which decides the outcome.
    ImageBuffer empty;
    const ImageBuffer* output = OutputBuffer();
    const ImageSaveStatus status = ImageFileWriter::Save(output ? *output : empty, path, format);
    // The writer's status maps both to an error code, pushed only when it is non-zero, and to the
    // return value.
    if (const int32_t code = ImageFileWriter::ErrorCodeOf(status))
        PushError(code);
    return ImageFileWriter::ResultOf(status);
}

int32_t COrvica::LoadConfigFile(const char* path) {
    // Every failure in this function returns 0 without recording an error.
    if (path == nullptr || path[0] == '\0')
        return 0;
    // Opened without blocking and read only when it is a regular file: a
    // pipe would block the open until a writer came, and a device node such
    // as /dev/zero would never end.
    const ReadOnlyFile file(path);
    const int fd = file.fd;
    if (fd < 0)
        return 0;
    struct stat info {};
    // The size limit is checked against fstat before anything is allocated.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxConfigFileBytes)
        return 0;
    std::vector<unsigned char> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 means end of file and a negative one any other error; both end the read
        // with what has arrived so far.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    // A file that shrank while being read counts with what it still held.
    bytes.resize(done);

    // Each pair takes eight bytes, two 32-bit integers in the machine's byte order; a remainder
    // under eight bytes is ignored, so a 20-byte file gives two pairs.
    std::vector<std::pair<int32_t, int32_t>> pairs(bytes.size() / 8);
    for (size_t i = 0; i < pairs.size(); ++i) {
        std::memcpy(&pairs[i].first, &bytes[i * 8], 4);
        std::memcpy(&pairs[i].second, &bytes[i * 8 + 4], 4);
    }
    // The list is replaced as a whole under m_maskLock; a file too short for one pair leaves the
    // list empty.
    platform::CriticalSectionLock lock(m_maskLock);
    m_configList = std::move(pairs);
    return 1;
}

// Returns a copy taken under the lock, so a concurrent LoadConfigFile cannot change the list while
// the caller uses it.
std::vector<std::pair<int32_t, int32_t>> COrvica::ConfigList() {
    platform::CriticalSectionLock lock(m_maskLock);
    return m_configList;
}

// Mask files are not offered; these three calls record only a missing device and always return 0.
int32_t COrvica::LoadMaskFile(const char*) { return FailWithoutDevice(); }
int32_t COrvica::SaveMaskFile(const char*) { return FailWithoutDevice(); }
int32_t COrvica::UpdateMaskData(int32_t) { return FailWithoutDevice(); }

// ---------------------------------------------------------------------------
// Dialogs

int32_t COrvica::SetCameraDlg(platform::WindowHandle) { return FailWithoutDevice(); }
// Like the other dialog entry points, this records only a missing device and always returns 0.
int32_t COrvica::SetAnalogDlg(platform::WindowHandle) { return FailWithoutDevice(); }
int32_t COrvica::SetImageDlg(platform::WindowHandle) { return FailWithoutDevice(); }

// ---------------------------------------------------------------------------
// Functions the camera line does not offer

// Without a device there is nothing to ask and nothing is recorded.
int32_t COrvica::SetSamplingRate(int32_t) { return 0; }

// Reports a rate of 0 and returns failure, whether or not rate is null.
int32_t COrvica::GetSamplingRate(int32_t* rate) const {
    if (rate)
        *rate = 0;
    return 0;
}

int32_t COrvica::TextNotSupported() {
    PushError(kErrorNotSupported);
    return 0;
}

// Returns -1, the same value GetFilterValue returns for the unsupported temperature id.
int32_t COrvica::ConfigFilterNotSupported() {
    PushError(kErrorNotSupported);
    return -1;
}

// Being const, it only posts the error and does not push it.
int32_t COrvica::PostNotSupported() const {
    PostError(kErrorNotSupported);
    return 0;
}

}  // namespace orvica
