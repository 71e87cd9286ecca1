/*
 * Exposes a C interface for driving the simulated camera line from tests: plugging and unplugging
 * cameras, injecting faults into requests, the bus, pipes and frames, tuning the synthetic stream,
 * and reading back the bus log and register state. Each per-camera call looks the camera up by
 * number in the line singleton, and that lookup also marks the line used. Plug, PlugEx and
 * CameraCount skip that marking. Most calls return 1 on success and 0 when the camera is absent or
 * an argument is rejected. The exceptions are PlugEx, which returns -1 on bad input, and
 * GetBusLogCount, which returns -1 for an absent camera.
 */
#include "OrvicaSim.h"

#include <algorithm>
#include <cstring>

#include "sim/sim_camera_line.h"

using orvica::sim::SimCamera;
using orvica::sim::SimCameraLine;

namespace {

// The line is marked used before the camera is fetched, so even a failed lookup counts as use; a
// null result means no camera is plugged under that number.
std::shared_ptr<SimCamera> Find(int32_t camera) {
    SimCameraLine::Instance().MarkUsed();
    return SimCameraLine::Instance().Camera(camera);
}

// Runs an action on a plugged-in camera: 1 when the camera exists, else 0.
template <typename Action>
int32_t WithCamera(int32_t camera, Action&& action) {
    // The shared_ptr held here keeps the camera object alive for the whole action, even if the
    // camera is unplugged meanwhile.
    auto found = Find(camera);
    if (!found)
        return 0;
    action(*found);
    return 1;
}

}  // namespace

extern "C" {

int32_t OrvicaSim_Plug(uint16_t productId) { return OrvicaSim_PlugEx(productId, nullptr); }

// Product id 0 is refused outright. A null options pointer plugs with default settings. When
// options are given, the caller's structSize must cover the whole struct before any field is read.
int32_t OrvicaSim_PlugEx(uint16_t productId, const OrvicaSimOptions* options) {
    if (productId == 0)
        return -1;
    orvica::sim::SimCameraOptions settings;
    if (options) {
        if (options->structSize < sizeof(OrvicaSimOptions))
            return -1;
        // Zero in these four fields means keep the default, so they cannot be set to zero through
        // this call; for example, boardBusyReads 0 leaves the default count in place.
        if (options->identityFirmware)
            settings.identityFirmware = options->identityFirmware;
        if (options->fpgaFirmware)
            settings.fpgaFirmware = options->fpgaFirmware;
        if (options->linkValue)
            settings.linkValue = options->linkValue;
        if (options->boardBusyReads)
            settings.boardBusyReads = options->boardBusyReads;
        // Unlike the fields above, chip version and silence are always copied, so a zero chip
        // version is applied as given.
        settings.sensor.chipVersion = options->sensorChipVersion;
        settings.sensor.silent = options->sensorSilent != 0;
    }
    return SimCameraLine::Instance().Plug(productId, settings);
}

int32_t OrvicaSim_Unplug(int32_t camera) {
    SimCameraLine::Instance().MarkUsed();
    return SimCameraLine::Instance().Unplug(camera) ? 1 : 0;
}

int32_t OrvicaSim_Replug(int32_t camera) {
    SimCameraLine::Instance().MarkUsed();
    return SimCameraLine::Instance().Replug(camera) ? 1 : 0;
}

int32_t OrvicaSim_CameraCount(void) { return SimCameraLine::Instance().CameraCount(); }

int32_t OrvicaSim_GetPath(int32_t camera, char* buffer, uint32_t size) {
    auto found = Find(camera);
    // The buffer must be strictly larger than the path length so the terminating NUL fits; a
    // 12-character path needs a size of at least 13, and 13 bytes are copied.
    if (!found || !buffer || size <= found->Path().size())
        return 0;
    std::memcpy(buffer, found->Path().c_str(), found->Path().size() + 1);
    return 1;
}

int32_t OrvicaSim_RefuseRequest(int32_t camera, uint32_t code, int32_t count) {
    return WithCamera(camera, [&](SimCamera& found) { found.RefuseRequest(code, count); });
}

int32_t OrvicaSim_NakBusAddress(int32_t camera, uint8_t address, int32_t count) {
    return WithCamera(camera, [&](SimCamera& found) { found.NakBusAddress(address, count); });
}

int32_t OrvicaSim_FailPipeReads(int32_t camera, uint8_t pipe, uint32_t count) {
    return WithCamera(camera, [&](SimCamera& found) { found.FailPipeReads(pipe, count); });
}

int32_t OrvicaSim_StallPipe(int32_t camera, uint8_t pipe, int32_t stalled) {
    return WithCamera(camera, [&](SimCamera& found) { found.StallPipe(pipe, stalled != 0); });
}

int32_t OrvicaSim_FailHeaderReads(int32_t camera, uint32_t count) {
    return WithCamera(camera, [&](SimCamera& found) { found.FailHeaderReads(count); });
}

int32_t OrvicaSim_FailDataReads(int32_t camera, uint32_t count) {
    return WithCamera(camera, [&](SimCamera& found) { found.FailDataReads(count); });
}

int32_t OrvicaSim_TruncateNextFrame(int32_t camera, uint32_t bytes) {
    return WithCamera(camera, [&](SimCamera& found) { found.TruncateNextFrame(bytes); });
}

int32_t OrvicaSim_UnplugDuringNextFrame(int32_t camera, uint32_t bytes) {
    return WithCamera(camera, [&](SimCamera& found) { found.UnplugDuringNextFrame(bytes); });
}

int32_t OrvicaSim_SetStreamOption(int32_t camera, int32_t option, uint32_t value) {
    auto found = Find(camera);
    if (!found)
        return 0;
    // One option is changed on a copy of the current options and the whole set is written back. An
    // unknown option or an out-of-range value returns 0 before the write-back, so the camera's
    // options stay untouched.
    orvica::sim::SimStreamOptions options = found->StreamOptions();
    switch (option) {
    case ORVICA_SIM_PACED:
        options.paced = value != 0;
        break;
    case ORVICA_SIM_RIGHT_ALIGNED:
        options.scene.alignment = value ? orvica::sim::SimSampleAlignment::Right
                                        : orvica::sim::SimSampleAlignment::Left;
        break;
    case ORVICA_SIM_NOISE:
        if (value > 4095)
            return 0;
        options.scene.noiseAmplitude = value;
        break;
    case ORVICA_SIM_VIGNETTING:
        options.scene.vignetting = value != 0;
        break;
    case ORVICA_SIM_HOT_PIXELS:
        if (value > 1000000)
            return 0;
        options.scene.hotPixels = value;
        break;
    case ORVICA_SIM_DEAD_PIXELS:
        if (value > 1000000)
            return 0;
        options.scene.deadPixels = value;
        break;
    case ORVICA_SIM_SEED:
        options.scene.seed = value;
        break;
    case ORVICA_SIM_DEFAULT_PERIOD_US:
        if (value == 0)
            return 0;
        options.defaultPeriodUs = value;
        break;
    default:
        return 0;
    }
    found->SetStreamOptions(options);
    return 1;
}

int32_t OrvicaSim_GetFramesSent(int32_t camera, uint32_t* frames) {
    auto found = Find(camera);
    if (!found || !frames)
        return 0;
    *frames = found->FramesSent();
    return 1;
}

int32_t OrvicaSim_GetBusLogCount(int32_t camera) {
    auto found = Find(camera);
    // Returning -1 for a missing camera keeps it distinct from an empty log, which returns 0.
    return found ? static_cast<int32_t>(found->Log().Size()) : -1;
}

int32_t OrvicaSim_GetBusLogEntry(int32_t camera, int32_t entry, OrvicaSimLogEntry* out) {
    auto found = Find(camera);
    if (!found || !out || entry < 0)
        return 0;
    // Each call takes a full snapshot and indexes into it, so reading N entries copies the log N
    // times; indices are only stable while nothing else logs or clears.
    auto entries = found->Log().Snapshot();
    if (entry >= static_cast<int32_t>(entries.size()))
        return 0;
    const auto& e = entries[entry];
    // Zeroing first leaves every data byte past dataSize at zero. dataSize is the number of bytes
    // copied, capped at the fixed buffer, not the payload's original length.
    std::memset(out, 0, sizeof(*out));
    out->ioControlCode = e.ioControlCode;
    out->requestType = e.requestType;
    out->request = e.request;
    out->value = e.value;
    out->index = e.index;
    out->endpoint = e.endpoint;
    out->ok = e.ok ? 1 : 0;
    out->length = e.length;
    out->dataSize = static_cast<uint32_t>(std::min<size_t>(e.data.size(), sizeof(out->data)));
    std::memcpy(out->data, e.data.data(), out->dataSize);
    return 1;
}

int32_t OrvicaSim_ClearBusLog(int32_t camera) {
    return WithCamera(camera, [&](SimCamera& found) { found.Log().Clear(); });
}

int32_t OrvicaSim_GetFpgaRegister(int32_t camera, uint8_t reg, uint16_t* value) {
    auto found = Find(camera);
    if (!found || !value)
        return 0;
    *value = found->Fpga().Get(reg);
    return 1;
}

int32_t OrvicaSim_SetFpgaRegister(int32_t camera, uint8_t reg, uint16_t value) {
    return WithCamera(camera, [&](SimCamera& found) { found.Fpga().Set(reg, value); });
}

int32_t OrvicaSim_GetBoardRegister(int32_t camera, uint8_t reg, uint8_t* value) {
    auto found = Find(camera);
    if (!found || !value)
        return 0;
    *value = found->Board().Get(reg);
    return 1;
}

int32_t OrvicaSim_SetBoardRegister(int32_t camera, uint8_t reg, uint8_t value) {
    return WithCamera(camera, [&](SimCamera& found) { found.Board().Set(reg, value); });
}

int32_t OrvicaSim_GetEepromByte(int32_t camera, uint32_t address, uint8_t* value) {
    auto found = Find(camera);
    // The address is bounds-checked against the EEPROM size before Get is called.
    if (!found || !value || address >= found->Eeprom().Size())
        return 0;
    *value = found->Eeprom().Get(address);
    return 1;
}

int32_t OrvicaSim_GetSensorRegister(int32_t camera, uint16_t address, uint16_t* value) {
    auto found = Find(camera);
    // A camera can exist without a sensor model; that case returns 0, like a missing camera.
    if (!found || !value || !found->Sensor())
        return 0;
    *value = found->Sensor()->PeekRegister(address);
    return 1;
}

}  // extern "C"
