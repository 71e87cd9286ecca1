#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/driver_port.h"

namespace orvica {

namespace platform_detail {
class SharedTableBlock;
}

// One attached camera as the device table records it.
#pragma pack(push, 1)
struct DeviceEntry {
    uint16_t vendorId;
    uint16_t productId;
    int32_t number;   // among entries of the same vendor and product id; -1 = empty
    char path[260];   // NUL-terminated device-interface path
};

// The block every process of the library shares under "Vexa-MemMap".
struct SharedDeviceBlock {
    uint32_t openCounter;   // live driver-access objects in all processes
    DeviceEntry entries[32];
    uint32_t entryCount;
};
#pragma pack(pop)

static_assert(sizeof(DeviceEntry) == 268);
static_assert(offsetof(DeviceEntry, vendorId) == 0);
static_assert(offsetof(DeviceEntry, productId) == 2);
static_assert(offsetof(DeviceEntry, number) == 4);
static_assert(offsetof(DeviceEntry, path) == 8);
static_assert(sizeof(SharedDeviceBlock) == 8584);
static_assert(offsetof(SharedDeviceBlock, openCounter) == 0);
static_assert(offsetof(SharedDeviceBlock, entries) == 4);
static_assert(offsetof(SharedDeviceBlock, entryCount) == 8580);

// Name of a model's cameras, "%02d" standing for the entry's number; null for
// a product id the line does not name.
const char* DeviceNameFormat(uint16_t productId);

// Vendor id (character 12) and product id (character 21) of an interface
// path, four hex digits each; a field that does not parse reads as 0.
void ParseInterfacePath(const char* path, uint16_t& vendorId, uint16_t& productId);

// The cameras found as device interfaces, at most 32, numbered per model in
// the order the system lists them. Entries are never removed while the table
// lives: a camera that goes keeps its entry and simply fails to open, and
// keeps its number if it comes back. The table is mirrored between processes
// through the shared block, so every process sees the same entries and
// numbers.
class DeviceTable {
public:
    static constexpr int32_t kMaxEntries = 32;

    // Attaches to (or creates) the shared block and counts this object as
    // live; a block no live object uses any more starts empty.
    DeviceTable();
    ~DeviceTable();
    DeviceTable(const DeviceTable&) = delete;
    DeviceTable& operator=(const DeviceTable&) = delete;

    // Refreshes the table from the present interfaces of the class and
    // stores it into the shared block. Returns the entry count.
    int32_t Enumerate(const platform::InterfaceClassId& interfaceClass);

    // Adds one interface path as enumeration does (for a path that opened).
    // Returns false when the table is full and the camera is dropped.
    bool Record(const char* path);

    int32_t Count() const { return static_cast<int32_t>(m_entryCount.load(std::memory_order_acquire)); }
    // The entry at an index; an empty entry for an index outside 0..31.
    const DeviceEntry& Entry(int32_t index) const;
    // True if the index is below the count (and 32) and its path opens.
    bool CanOpen(int32_t index) const;

    // Counting as the device base offers it: 0 = every entry (after an
    // enumeration), otherwise the entries of that product id that open.
    int32_t CountDevices(uint16_t productId, const platform::InterfaceClassId& interfaceClass);
    // Index of the first entry with that product id and number whose index
    // opens; -1 when none.
    int32_t FindNumber(uint16_t productId, int32_t number) const;
    // The model's name for the entry; false if the index does not open, the
    // product id has no name or the buffer is too small.
    bool GetDeviceName(int32_t index, char* buffer, size_t size) const;

    // The name of the shared block this process uses.
    static std::string SharedBlockName();
    // The live-object counter in the shared block (for diagnostics and tests).
    uint32_t SharedOpenCounter() const;

private:
    void ResetLocal();
    // Takes the entries other processes appended. Entries below the local
    // count never change, so threads that read them meanwhile see no write.
    void LoadFromBlock();
    void StoreToBlock();

    // Entries are appended only: an entry is complete before the count that
    // covers it is published.
    DeviceEntry m_entries[kMaxEntries];
    std::atomic<uint32_t> m_entryCount{0};
    std::shared_ptr<platform_detail::SharedTableBlock> m_block;
    bool m_attached = false;
    int m_ownerPid = 0;
};

}  // namespace orvica
