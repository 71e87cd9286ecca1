/*
 * Keeps the process's single list of simulated cameras and serves it as a driver backend. The list
 * is filled from ORVICA_SIM when the singleton is built and can grow later through Plug. Cameras
 * are only appended, so an index or path stays valid for the life of the process, and each
 * camera's serial and path come from its product id and position. Lookups copy the shared camera
 * pointer under the mutex and use it after releasing the lock. Enumeration lists only present
 * cameras, and Open ties each connection to the camera's current generation.
 */
#include "sim/sim_camera_line.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/window_messages.h"
#include "sim/sim_connection.h"
#include "sim/sim_driver_backend.h"

namespace orvica::sim {

// Every caller gets the same singleton, so all users of the backend share one list.
platform::DriverBackend& SimulatedLineBackend() { return SimCameraLine::Instance(); }

SimCameraLine& SimCameraLine::Instance() {
    // Never destroyed: handles and cameras may be in use from static
    // destructors of other objects at process exit.
    static SimCameraLine* line = new SimCameraLine();
    return *line;
}

// Fills m_cameras without taking the lock. That holds only while no other thread can see the
// object, as during Instance's first call. m_configured is set whenever ORVICA_SIM is non-empty,
// even if none of its items parse.
SimCameraLine::SimCameraLine() {
    const char* config = std::getenv("ORVICA_SIM");
    if (!config || !*config)
        return;
    for (uint16_t productId : ParseConfiguration(config)) {
        int32_t position = static_cast<int32_t>(m_cameras.size());
        m_cameras.push_back(std::make_shared<SimCamera>(productId, SerialFor(productId, position),
                                                        PathFor(productId, position),
                                                        SimCameraOptions{}));
    }
    m_configured = true;
}

// Items are split on commas. Separators and whitespace are skipped, trailing blanks are trimmed
// and an optional 0x prefix is dropped before a hexadecimal parse. An item is kept only if all of
// it parses to 1..0xFFFF: " 1a2b, 0x10,,zz,0" gives {0x1a2b, 0x10}.
std::vector<uint16_t> SimCameraLine::ParseConfiguration(const char* text) {
    std::vector<uint16_t> ids;
    if (!text)
        return ids;
    const char* p = text;
    while (*p) {
        while (*p == ',' || std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != ',')
            ++p;
        std::string item(start, p);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
            item.pop_back();
        if (item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X'))
            item.erase(0, 2);
        char* end = nullptr;
        unsigned long value = std::strtoul(item.c_str(), &end, 16);
        if (!item.empty() && end && *end == '\0' && value > 0 && value <= 0xFFFF)
            ids.push_back(static_cast<uint16_t>(value));
    }
    return ids;
}

std::string SimCameraLine::SerialFor(uint16_t productId, int32_t position) {
    char serial[32];
    // Product id 0x1a2b at position 3 gives "sim1a2b0003". The position keeps serials distinct
    // among cameras of the same product.
    std::snprintf(serial, sizeof(serial), "sim%04x%04d", productId, position);
    return serial;
}

std::string SimCameraLine::PathFor(uint16_t productId, int32_t position) {
    // Shaped like a USB device-interface path: vendor id at character 12,
    // product id at character 21.
    char path[160];
    // The path embeds the serial. It is therefore unique per position and identical in every
    // process that builds the line in the same order.
    std::snprintf(path, sizeof(path), "\\\\?\\usb#vid_%04x&pid_%04x#%s#%s", kVendorId, productId,
                  SerialFor(productId, position).c_str(),
                  platform::InterfaceClassText(platform::kCameraInterfaceClass).c_str());
    return path;
}

int32_t SimCameraLine::Plug(uint16_t productId, const SimCameraOptions& options) {
    int32_t index;
    {
        // Logging and the arrival broadcast run after this scope releases the mutex, so code they
        // reach can call the line's locking methods.
        std::lock_guard lock(m_mutex);
        m_used = true;
        index = static_cast<int32_t>(m_cameras.size());
        m_cameras.push_back(std::make_shared<SimCamera>(productId, SerialFor(productId, index),
                                                        PathFor(productId, index), options));
    }
    ORVICA_LOG(Sim, "camera %d (product id %04x) plugged in", index, productId);
    platform::BroadcastDeviceChange(platform::kDeviceArrival);
    return index;
}

bool SimCameraLine::Unplug(int32_t index) {
    auto camera = Camera(index);
    return camera && camera->Unplug();
}

bool SimCameraLine::Replug(int32_t index) {
    auto camera = Camera(index);
    return camera && camera->Replug();
}

// Returns a copy of the shared pointer, so the camera outlives the lock. A negative or too-large
// index gives null.
std::shared_ptr<SimCamera> SimCameraLine::Camera(int32_t index) const {
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= static_cast<int32_t>(m_cameras.size()))
        return nullptr;
    return m_cameras[index];
}

std::shared_ptr<SimCamera> SimCameraLine::CameraByPath(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    for (const auto& camera : m_cameras)
        if (camera->Path() == path)
            return camera;
    return nullptr;
}

int32_t SimCameraLine::CameraCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_cameras.size());
}

void SimCameraLine::MarkUsed() {
    std::lock_guard lock(m_mutex);
    m_used = true;
}

std::vector<std::string> SimCameraLine::ListInterfaces(
    const platform::InterfaceClassId& interfaceClass) {
    std::vector<std::string> paths;
    // Any other interface class gets an empty list. Unplugged cameras are left out here, yet
    // OwnsPath and CameraByPath still find them.
    if (interfaceClass != platform::kCameraInterfaceClass)
        return paths;
    std::lock_guard lock(m_mutex);
    for (const auto& camera : m_cameras)
        if (camera->Present())
            paths.push_back(camera->Path());
    return paths;
}

bool SimCameraLine::OwnsPath(const std::string& path) const {
    return CameraByPath(path) != nullptr;
}

std::unique_ptr<platform::DeviceConnection> SimCameraLine::Open(const std::string& path,
                                                                platform::OpenMode,
                                                                uint32_t* error) {
    auto camera = CameraByPath(path);
    // An unknown path and an unplugged camera both report file-not-found. The open mode is
    // ignored.
    if (!camera || !camera->Present()) {
        if (error)
            *error = platform::kErrorFileNotFound;
        return nullptr;
    }
    if (error)
        *error = platform::kErrorSuccess;
    // The connection keeps the generation current at open time, which binds it to this plug-in.
    return std::make_unique<SimConnection>(camera, camera->Generation());
}

bool SimCameraLine::InUse() const {
    std::lock_guard lock(m_mutex);
    return m_configured || m_used;
}

std::string SimCameraLine::ConfigurationTag() const {
    std::lock_guard lock(m_mutex);
    if (!m_tag.empty())
        return m_tag;
    // Fixed at first use: a forked child keeps its parent's tag and so its
    // shared table.
    std::string raw;
    // Precedence is ORVICA_SIM_NAMESPACE, then ORVICA_SIM, then "api-" plus the process id.
    // Processes with the same configuration share a tag, while unconfigured API users each get
    // their own. Every branch gives a non-empty string, so the cache check above always hits after
    // the first call.
    if (const char* ns = std::getenv("ORVICA_SIM_NAMESPACE"); ns && *ns)
        raw = ns;
    else if (const char* config = std::getenv("ORVICA_SIM"); config && *config)
        raw = config;
    else
        raw = "api-" + std::to_string(::getpid());
    // Characters other than letters, digits, comma, hyphen, underscore and dot become underscores,
    // so "1a2b; 10" turns into "1a2b__10".
    for (char& c : raw)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ',' && c != '-' && c != '_' &&
            c != '.')
            c = '_';
    if (raw.size() > 200)
        raw.resize(200);
    m_tag = raw;
    return m_tag;
}

}  // namespace orvica::sim
