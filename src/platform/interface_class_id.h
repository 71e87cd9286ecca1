#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orvica::platform {

// 16-byte device-interface class identifier in its textual byte order.
struct InterfaceClassId {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    friend bool operator==(const InterfaceClassId&, const InterfaceClassId&) = default;
};
static_assert(sizeof(InterfaceClassId) == 16);

// {328184C5-93E6-49B7-94B8-2ADA13AABB39}: the camera line's interface class.
inline constexpr InterfaceClassId kCameraInterfaceClass = {
    0x328184C5u, 0x93E6u, 0x49B7u, {0x94, 0xB8, 0x2A, 0xDA, 0x13, 0xAA, 0xBB, 0x39}};

// Lower-case braced text of a class id, as it appears at the end of a path.
std::string InterfaceClassText(const InterfaceClassId& id);

}  // namespace orvica::platform
