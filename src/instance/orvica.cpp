#include "instance/orvica.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "imaging/image_buffer.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace orvica {

namespace {

// Bits per pixel of each output type (the colour-mode index).
constexpr std::array<int32_t, 6> kOutputBits = {8, 16, 24, 32, 48, 64};

// A configuration file is a short list of integer pairs; anything larger is
// not one, and reading it whole would only exhaust memory.
constexpr long long kMaxConfigFileBytes = 16 * 1024 * 1024;

// Where a filter value lives and how it is checked.
enum class FilterKind {
    Instance,     // a plain value of the instance, range-checked on set
    BayerRgb,     // the three Bayer gains packed as bytes
    Switch,       // stored as 0/1
    Device,       // read from / written to the device
    Temperature,  // the get side reports not supported
};

// Closes the descriptor on every way out.
struct ReadOnlyFile {
    explicit ReadOnlyFile(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ReadOnlyFile() {
        if (fd >= 0)
            ::close(fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    const int fd;
};

}  // namespace

struct COrvica::FilterRule {
    int32_t id;
    FilterKind kind;
    int32_t COrvica::* member;
    int32_t minimum;
    int32_t maximum;
    bool settable;
    bool gettable;
};

COrvica::COrvica() : m_createdTime(platform::MultimediaTime()) {}

COrvica::~COrvica() {
    // The registration names this instance's window; another instance may
    // still have its own registration of the same window.
    if (m_notificationRegistered)
        platform::UnregisterDeviceNotification(m_notifyWindow.load());
}

// ---------------------------------------------------------------------------
// Error reporting

void COrvica::PushError(int32_t code) {
    {
        std::lock_guard lock(m_errorLock);
        for (size_t i = kErrorStackDepth - 1; i > 0; --i)
            m_errors[i] = m_errors[i - 1];
        m_errors[0] = code;
    }
    ORVICA_LOG(Api, "error %d recorded", code);
    PostError(code);
}

int32_t COrvica::PopError() {
    std::lock_guard lock(m_errorLock);
    const int32_t code = m_errors[0];
    for (size_t i = 0; i + 1 < kErrorStackDepth; ++i)
        m_errors[i] = m_errors[i + 1];
    m_errors[kErrorStackDepth - 1] = 0;
    return code;
}

void COrvica::PostError(int32_t code) const {
    if (platform::WindowHandle window = NotifyWindow())
        platform::PostWindowMessage(window, kMessageError, 0, code);
}

COrvicaVexaSimpleSdk* COrvica::RequireDevice() {
    if (m_device == nullptr)
        PushError(kErrorNoDevice);
    return m_device;
}

int32_t COrvica::FailWithoutDevice() {
    RequireDevice();
    return 0;
}

COrvicaVexaSimpleSdk* COrvica::RequireDeviceQuietly() const {
    if (m_device == nullptr)
        PostError(kErrorNoDevice);
    return m_device;
}

// ---------------------------------------------------------------------------
// Lifecycle

int32_t COrvica::Initialize(platform::WindowHandle notifyWindow) {
    if (m_notificationRegistered) {
        platform::UnregisterDeviceNotification(m_notifyWindow.load());
        m_notificationRegistered = false;
    }
    m_notifyWindow.store(notifyWindow, std::memory_order_release);
    if (notifyWindow != nullptr) {
        platform::RegisterDeviceNotification(notifyWindow);
        m_notificationRegistered = true;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Device selection

int32_t COrvica::EnumDevice(char* /*names*/) { return FailWithoutDevice(); }
int32_t COrvica::EnumDeviceW(char16_t* /*names*/) { return FailWithoutDevice(); }
int32_t COrvica::GetDeviceName(int32_t, char*, int32_t) { return FailWithoutDevice(); }
int32_t COrvica::GetDeviceNameW(int32_t, char16_t*, int32_t) { return FailWithoutDevice(); }

int32_t COrvica::SetDeviceNumber(int32_t /*number*/) { return FailWithoutDevice(); }

int32_t COrvica::GetCameraInfo(void* record) {
    if (!RequireDevice())
        return 0;
    if (record == nullptr) {
        PushError(kErrorParameter);
        return 0;
    }
    uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    if (size < 36) {
        PushError(kErrorBuffer);
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Acquisition and display

int32_t COrvica::Preview() { return FailWithoutDevice(); }

int32_t COrvica::CallBackPreview(platform::WindowHandle, void*, int32_t, int32_t) {
    return FailWithoutDevice();
}

int32_t COrvica::Capture() { return FailWithoutDevice(); }
int32_t COrvica::SnapShot(void*, int32_t, int32_t) { return FailWithoutDevice(); }
int32_t COrvica::GetImage(void*, int32_t, int32_t) { return FailWithoutDevice(); }
int32_t COrvica::StartPreview() { return FailWithoutDevice(); }
int32_t COrvica::StopPreview() { return FailWithoutDevice(); }

// Nothing runs before a device exists, so there is nothing to stop yet.
int32_t COrvica::Close() { return 1; }

int32_t COrvica::SetPreviewWindow(platform::WindowHandle, int32_t, int32_t, int32_t, int32_t) {
    return FailWithoutDevice();
}

int32_t COrvica::Record(const char* path, int32_t, int32_t) {
    if (path == nullptr || path[0] == '\0') {
        PushError(kErrorParameter);
        return 0;
    }
    return FailWithoutDevice();
}

// ---------------------------------------------------------------------------
// Geometry and format

int32_t COrvica::SetCaptureWindowEx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return FailWithoutDevice();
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

int32_t COrvica::SetCaptureWindow(int32_t, int32_t) { return FailWithoutDevice(); }

int32_t COrvica::SetSubSample(int32_t mode) {
    if (mode < 0 || mode > 2)
        return 0;
    m_subSample = mode;
    return 1;
}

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

int32_t COrvica::SetMirrorH(int32_t) { return FailWithoutDevice(); }
int32_t COrvica::SetMirrorV(int32_t) { return FailWithoutDevice(); }

int32_t COrvica::GetMirrorH() {
    if (!RequireDevice())
        return 0;
    return m_mirrorH;
}

int32_t COrvica::GetMirrorV() {
    if (!RequireDeviceQuietly())
        return 0;
    return m_mirrorV;
}

int32_t COrvica::SetWaitTime(int32_t milliseconds) {
    if (milliseconds < 0)
        return 0;
    m_waitTime.store(milliseconds, std::memory_order_relaxed);
    return 1;
}

// ---------------------------------------------------------------------------
// Exposure and temperature

int32_t COrvica::SetExposureTimeEx(double) { return FailWithoutDevice(); }

double COrvica::GetExposureTimeEx(int32_t* success) {
    if (success)
        *success = 0;
    RequireDevice();
    return -1.0;
}

int32_t COrvica::SetRealExposureTime(int32_t) { return FailWithoutDevice(); }

int32_t COrvica::GetRealExposureTime(int32_t* success) const {
    if (success)
        *success = 1;
    return m_realExposure * 100;
}

double COrvica::GetTemperatureEx(int32_t* success) {
    if (success)
        *success = 0;
    RequireDevice();
    return 0.0;
}

// ---------------------------------------------------------------------------
// Register access

int32_t COrvica::ReadRegister(uint32_t, int32_t* success) {
    if (success)
        *success = 0;
    return FailWithoutDevice();
}

int32_t COrvica::WriteRegister(uint32_t, uint32_t) { return FailWithoutDevice(); }

int32_t COrvica::FpgaReadRegister(uint32_t, int32_t* success) {
    if (!RequireDevice()) {
        if (success)
            *success = 0;
        return 0;
    }
    return 0;
}

int32_t COrvica::FpgaWriteRegister(uint32_t, uint32_t) { return FailWithoutDevice(); }

int32_t COrvica::GetIOPort(uint8_t* value) {
    if (!RequireDeviceQuietly())
        return 0;
    if (value == nullptr) {
        PostError(kErrorParameter);
        return 0;
    }
    return 0;
}

int32_t COrvica::SetIOPort(uint8_t) { return FailWithoutDevice(); }

int32_t COrvica::ReadSromID(uint32_t, int32_t* success) {
    if (success)
        *success = 0;
    return FailWithoutDevice();
}

int32_t COrvica::WriteSromID(uint32_t, uint32_t) { return FailWithoutDevice(); }

// ---------------------------------------------------------------------------
// Filter values

// One row per identifier. Ranges are those the image pipeline is built for;
// the values the device holds are checked by the device.
const COrvica::FilterRule* COrvica::FindFilterRule(int32_t id) {
    using K = FilterKind;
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
        value = byte(m_bayerGainRed) | byte(m_bayerGainGreen) << 8 | byte(m_bayerGainBlue) << 16;
        break;
    }
    case FilterKind::Temperature:
        PushError(kErrorNotSupported);
        return -1;
    case FilterKind::Device:
        return FailWithoutDevice();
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
        m_bayerGainRed = value & 0xFF;
        m_bayerGainGreen = (value >> 8) & 0xFF;
        m_bayerGainBlue = (value >> 16) & 0xFF;
        return 1;
    case FilterKind::Temperature:
        PushError(kErrorParameter);
        return 0;
    case FilterKind::Device:
        return FailWithoutDevice();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Automatic exposure and gain

int32_t COrvica::SetAutoIris(int32_t mode) {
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

int32_t COrvica::SaveImage(const char*, int32_t) { return FailWithoutDevice(); }

int32_t COrvica::LoadConfigFile(const char* path) {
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
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxConfigFileBytes)
        return 0;
    std::vector<unsigned char> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    // A file that shrank while being read counts with what it still held.
    bytes.resize(done);

    std::vector<std::pair<int32_t, int32_t>> pairs(bytes.size() / 8);
    for (size_t i = 0; i < pairs.size(); ++i) {
        std::memcpy(&pairs[i].first, &bytes[i * 8], 4);
        std::memcpy(&pairs[i].second, &bytes[i * 8 + 4], 4);
    }
    platform::CriticalSectionLock lock(m_maskLock);
    m_configList = std::move(pairs);
    return 1;
}

std::vector<std::pair<int32_t, int32_t>> COrvica::ConfigList() {
    platform::CriticalSectionLock lock(m_maskLock);
    return m_configList;
}

int32_t COrvica::LoadMaskFile(const char*) { return FailWithoutDevice(); }
int32_t COrvica::SaveMaskFile(const char*) { return FailWithoutDevice(); }
int32_t COrvica::UpdateMaskData(int32_t) { return FailWithoutDevice(); }

// ---------------------------------------------------------------------------
// Dialogs

int32_t COrvica::SetCameraDlg(platform::WindowHandle) { return FailWithoutDevice(); }
int32_t COrvica::SetAnalogDlg(platform::WindowHandle) { return FailWithoutDevice(); }
int32_t COrvica::SetImageDlg(platform::WindowHandle) { return FailWithoutDevice(); }

// ---------------------------------------------------------------------------
// Functions the camera line does not offer

// Without a device there is nothing to ask and nothing is recorded.
int32_t COrvica::SetSamplingRate(int32_t) { return 0; }

int32_t COrvica::GetSamplingRate(int32_t* rate) const {
    if (rate)
        *rate = 0;
    return 0;
}

int32_t COrvica::TextNotSupported() {
    PushError(kErrorNotSupported);
    return 0;
}

int32_t COrvica::ConfigFilterNotSupported() {
    PushError(kErrorNotSupported);
    return -1;
}

int32_t COrvica::PostNotSupported() const {
    PostError(kErrorNotSupported);
    return 0;
}

}  // namespace orvica
