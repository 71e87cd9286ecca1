#pragma once

#include <cstdint>
#include <memory>

#include "instance/orvica.h"

namespace orvica {

// One registry entry: a handle number and the camera instance it names.
struct CSDKDATA {
    // The signed 32-bit handle number, kept in a pointer-sized slot.
    intptr_t handle = 0;
    // Owned; null while the entry is being released, which every export
    // treats as an unregistered handle.
    std::unique_ptr<COrvica> instance;
    // Exports currently working on the instance. Release waits for them, so
    // an instance is never destroyed under a running call.
    int32_t activeCalls = 0;
    // An instance released by a thread that is itself inside a call on it
    // (a nested event loop of that call): the last call to end destroys it.
    std::unique_ptr<COrvica> retired;
};

}  // namespace orvica
