/*
 * Routes the driver port's free functions over the backend table. Listing concatenates the paths
 * of every backend. Opening a path and the path queries stop at the first backend that claims the
 * path. Each call builds the table again from DriverBackends(), so the order there decides which
 * backend wins if two claim the same path.
 */
#include "platform/driver_port.h"

#include "sim/sim_driver_backend.h"

namespace orvica::platform {

// ---- backend table -------------------------------------------------------------

// Every driver backend, in the order their interfaces are listed. The
// simulated camera line lists nothing until cameras are plugged into it.
std::vector<DriverBackend*> DriverBackends() {
    return {&sim::SimulatedLineBackend()};
}

std::vector<std::string> ListDeviceInterfaces(const InterfaceClassId& interfaceClass) {
    std::vector<std::string> paths;
    for (DriverBackend* backend : DriverBackends()) {
        auto listed = backend->ListInterfaces(interfaceClass);
        paths.insert(paths.end(), listed.begin(), listed.end());
    }
    return paths;
}

DeviceHandle OpenDevicePath(const std::string& path, OpenMode mode, uint32_t* error) {
    for (DriverBackend* backend : DriverBackends()) {
        if (!backend->OwnsPath(path))
            continue;
        uint32_t code = kErrorSuccess;
        auto connection = backend->Open(path, mode, &code);
        // A failed open whose backend reported no code still gets kErrorFileNotFound, so an
        // invalid handle never comes with a zero error.
        if (error)
            *error = connection ? kErrorSuccess : (code ? code : kErrorFileNotFound);
        return connection ? DeviceHandle(std::move(connection), mode) : DeviceHandle();
    }
    if (error)
        *error = kErrorFileNotFound;
    return {};
}

// A path that no backend claims counts as real hardware.
bool IsSimulatedPath(const std::string& path) {
    for (DriverBackend* backend : DriverBackends())
        if (backend->OwnsPath(path))
            return backend->Simulated();
    return false;
}

bool SimulatedLineInUse() {
    for (DriverBackend* backend : DriverBackends())
        if (backend->Simulated() && backend->InUse())
            return true;
    return false;
}

// The first simulated backend in use supplies the tag; with none in use the tag is empty.
std::string SimulatedConfigurationTag() {
    for (DriverBackend* backend : DriverBackends())
        if (backend->Simulated() && backend->InUse())
            return backend->ConfigurationTag();
    return {};
}

}  // namespace orvica::platform
