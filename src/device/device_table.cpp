#include "device/device_table.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/log.h"
#include "platform/named_shared_memory.h"

namespace orvica {

namespace {

struct NameRow {
    uint16_t productId;
    const char* format;
};

// The model names, "%02d" standing for the camera's number within its model.
constexpr NameRow kDeviceNames[] = {
    {0x3020, "Orvica-Tavrel-Vexa_%02d"}, {0x3030, "Orvica-Cendal-Vexa_%02d"},
    {0x3040, "Orvica-Brisko-Vexa_%02d"}, {0x3042, "Orvica-Eskol-Vexa_%02d"},
    {0x3050, "Orvica-Dovrin-Vexa_%02d"}, {0x3090, "Orvica-Hesko-Vexa_%02d"},
    {0x30B0, "Orvica-Jostel-Vexa_%02d"}, {0x30C0, "Orvica-Ilvar-Vexa_%02d"},
    {0x30F0, "Orvica-Firnel-Vexa_%02d"}, {0x3100, "Orvica-Gavrin-Vexa_%02d"},
    {0x3110, "Orvica-Lurnel-Vexa_%02d"}, {0x3120, "Orvica-Kavrin-Vexa_%02d"},
    {0x3130, "Pontiq-Nadrel_%02d"},      {0x3140, "Orvica-Morvel-Vexa_%02d"},
};

constexpr const char* kSharedBlockName = "Vexa-MemMap";

// Serialises this process's threads around the cross-process update lock,
// which only excludes other processes.
std::mutex& ProcessTableMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

uint16_t ParseHex4(const char* text) {
    unsigned value = 0;
    int digits = 0;
    for (; digits < 4; ++digits) {
        char c = text[digits];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * 16 + d;
    }
    return digits ? static_cast<uint16_t>(value) : 0;
}

// Blocks of simulated lines used only through the companion API are named
// after their creating process. A process that died without detaching (a
// crash, a forked child that exits at once) leaves its name behind; the
// first attach of a later process removes such names when no live process
// uses them any more.
void RemoveAbandonedBlocks() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const std::string prefix = std::string(kSharedBlockName) + ".api-";
    std::vector<std::string> names;
    if (DIR* dir = ::opendir("/dev/shm")) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        }
        ::closedir(dir);
    }
    for (const auto& name : names) {
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (!end || *end || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;  // its creator still runs
        auto memory = platform::NamedSharedMemory::Open(name, sizeof(SharedDeviceBlock));
        if (!memory)
            continue;
        memory->LockUpdates();
        if (memory->StillNamed() && !memory->OtherProcessLive())
            memory->Unlink();
        memory->UnlockUpdates();
    }
}

void ClearEntry(DeviceEntry& entry) {
    std::memset(&entry, 0, sizeof(entry));
    entry.number = -1;
}

}  // namespace

namespace platform_detail {

// This process's attachment to the shared block. One per name and process,
// shared by every table of the process: the record locks that mark the
// process as live belong to the process, not to a descriptor.
class SharedTableBlock {
public:
    static std::shared_ptr<SharedTableBlock> Attach(const std::string& name);

    explicit SharedTableBlock(std::unique_ptr<platform::NamedSharedMemory> memory)
        : m_memory(std::move(memory)), m_pid(::getpid()) {}
    ~SharedTableBlock();
    SharedTableBlock(const SharedTableBlock&) = delete;
    SharedTableBlock& operator=(const SharedTableBlock&) = delete;

    SharedDeviceBlock& Block() { return *static_cast<SharedDeviceBlock*>(m_memory->Data()); }
    std::atomic_ref<uint32_t> Counter() { return std::atomic_ref<uint32_t>(Block().openCounter); }
    void Lock() { m_memory->LockUpdates(); }
    void Unlock() { m_memory->UnlockUpdates(); }
    int Pid() const { return m_pid; }
    // This process stops using the block; the last process removes its name.
    void Detach();

private:
    std::unique_ptr<platform::NamedSharedMemory> m_memory;
    const int m_pid;
    bool m_detached = false;
};

std::shared_ptr<SharedTableBlock> SharedTableBlock::Attach(const std::string& name) {
    // Caller holds ProcessTableMutex.
    static auto* attached = new std::map<std::string, std::weak_ptr<SharedTableBlock>>();
    static auto* inherited = new std::vector<std::shared_ptr<SharedTableBlock>>();
    static bool exitHook = [] {
        // Objects the program never destroys would otherwise keep the name
        // alive after the last process ended.
        std::atexit([] {
            std::lock_guard processLock(ProcessTableMutex());
            for (auto& [unused, weak] : *attached)
                if (auto block = weak.lock())
                    block->Detach();
        });
        return true;
    }();
    (void)exitHook;
    RemoveAbandonedBlocks();
    auto& slot = (*attached)[name];
    if (auto block = slot.lock()) {
        if (block->Pid() == ::getpid())
            return block;
        // Inherited across a fork: the child holds none of the parent's
        // record locks. Keep the parent's attachment out of the way untouched
        // and attach afresh.
        inherited->push_back(block);
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto memory = platform::NamedSharedMemory::Open(name, sizeof(SharedDeviceBlock));
        if (!memory)
            return nullptr;
        memory->LockUpdates();
        // The last user may have removed the name between our open and our
        // lock; then this block is orphaned and we start over.
        if (!memory->StillNamed()) {
            memory->UnlockUpdates();
            continue;
        }
        auto block = std::make_shared<SharedTableBlock>(std::move(memory));
        if (!block->m_memory->OtherProcessLive()) {
            // Nobody lives: whatever the counter says was left by processes
            // that ended without detaching.
            block->Counter().store(0);
        }
        block->m_memory->MarkLive();
        block->Unlock();
        slot = block;
        return block;
    }
    return nullptr;
}

SharedTableBlock::~SharedTableBlock() { Detach(); }

void SharedTableBlock::Detach() {
    if (m_pid != ::getpid() || m_detached)
        return;  // a forked child's copy: the parent still owns the marks
    m_detached = true;
    Lock();
    m_memory->UnmarkLive();
    if (!m_memory->OtherProcessLive()) {
        // The last process goes: the block goes with it, as a mapping does
        // when its last handle closes.
        Counter().store(0);
        m_memory->Unlink();
    }
    Unlock();
}

}  // namespace platform_detail

using platform_detail::SharedTableBlock;

const char* DeviceNameFormat(uint16_t productId) {
    for (const auto& row : kDeviceNames)
        if (row.productId == productId)
            return row.format;
    return nullptr;
}

void ParseInterfacePath(const char* path, uint16_t& vendorId, uint16_t& productId) {
    vendorId = 0;
    productId = 0;
    if (!path)
        return;
    size_t length = std::strlen(path);
    if (length >= 12)
        vendorId = ParseHex4(path + 12);
    if (length >= 21)
        productId = ParseHex4(path + 21);
}

std::string DeviceTable::SharedBlockName() {
    if (!platform::SimulatedLineInUse())
        return kSharedBlockName;
    return std::string(kSharedBlockName) + "." + platform::SimulatedConfigurationTag();
}

DeviceTable::DeviceTable() {
    ResetLocal();
    m_ownerPid = ::getpid();
    std::lock_guard processLock(ProcessTableMutex());
    m_block = SharedTableBlock::Attach(SharedBlockName());
    if (!m_block) {
        ORVICA_LOG(Device, "device table: shared block unavailable, table is private");
        return;
    }
    m_block->Lock();
    if (m_block->Counter().load() != 0)
        LoadFromBlock();
    else
        StoreToBlock();  // nobody uses the table: start it empty
    m_block->Counter().fetch_add(1);
    m_attached = true;
    m_block->Unlock();
}

DeviceTable::~DeviceTable() {
    std::lock_guard processLock(ProcessTableMutex());
    if (!m_block)
        return;
    if (m_attached && m_ownerPid == ::getpid()) {
        m_block->Lock();
        // Read back and lower the shared count; never below zero, so a
        // count already repaired after a crash stays sane.
        auto counter = m_block->Counter();
        uint32_t value = counter.load();
        while (value > 0 && !counter.compare_exchange_weak(value, value - 1)) {
        }
        m_block->Unlock();
    }
    m_block.reset();
}

void DeviceTable::ResetLocal() {
    for (auto& entry : m_entries)
        ClearEntry(entry);
    m_entryCount.store(0, std::memory_order_relaxed);
}

void DeviceTable::LoadFromBlock() {
    const SharedDeviceBlock& block = m_block->Block();
    uint32_t local = m_entryCount.load(std::memory_order_relaxed);
    uint32_t shared = std::min<uint32_t>(block.entryCount, kMaxEntries);
    for (uint32_t i = local; i < shared; ++i) {
        m_entries[i] = block.entries[i];
        m_entries[i].path[sizeof(m_entries[i].path) - 1] = '\0';
    }
    if (shared > local)
        m_entryCount.store(shared, std::memory_order_release);
}

void DeviceTable::StoreToBlock() {
    SharedDeviceBlock& block = m_block->Block();
    std::memcpy(block.entries, m_entries, sizeof(m_entries));
    block.entryCount = m_entryCount.load(std::memory_order_relaxed);
}

const DeviceEntry& DeviceTable::Entry(int32_t index) const {
    static const DeviceEntry kEmpty = [] {
        DeviceEntry entry;
        ClearEntry(entry);
        return entry;
    }();
    if (index < 0 || index >= kMaxEntries)
        return kEmpty;
    return m_entries[index];
}

bool DeviceTable::Record(const char* path) {
    if (!path)
        return false;
    size_t length = std::strlen(path);
    // A path the entry cannot hold whole is never recorded: a cut path would
    // open nothing or, worse, another device.
    if (length == 0 || length >= sizeof(DeviceEntry::path))
        return false;
    uint16_t vendorId, productId;
    ParseInterfacePath(path, vendorId, productId);

    int32_t number = 0;
    for (const auto& entry : m_entries) {
        if (entry.vendorId != vendorId || entry.productId != productId || entry.number < 0)
            continue;
        if (std::strcmp(entry.path, path) == 0)
            return true;  // known already: keeps its number
        ++number;
    }
    uint32_t count = m_entryCount.load(std::memory_order_relaxed);
    if (count >= kMaxEntries)
        return false;
    DeviceEntry& slot = m_entries[count];
    if (slot.number != -1 || slot.path[0] != '\0')
        ORVICA_LOG(Device, "ここには入ってこないはず");
    slot.vendorId = vendorId;
    slot.productId = productId;
    slot.number = number;
    std::memset(slot.path, 0, sizeof(slot.path));
    std::memcpy(slot.path, path, length);
    m_entryCount.store(count + 1, std::memory_order_release);
    return true;
}

int32_t DeviceTable::Enumerate(const platform::InterfaceClassId& interfaceClass) {
    auto paths = platform::ListDeviceInterfaces(interfaceClass);
    std::lock_guard processLock(ProcessTableMutex());
    if (m_block && m_attached)
        m_block->Lock();
    // Start from what the other processes recorded, so every process numbers
    // the cameras the same way.
    if (m_block && m_attached)
        LoadFromBlock();
    int32_t member = 0;
    for (const auto& path : paths) {
        if (member++ >= kMaxEntries)
            break;
        // Only an interface that opens is recorded.
        auto handle = platform::OpenDevicePath(path, platform::OpenMode::Overlapped);
        if (!handle)
            continue;
        handle.Close();
        if (!Record(path.c_str()))
            ORVICA_LOG(Device, "device table full or path unusable, %s dropped", path.c_str());
    }
    if (m_block && m_attached) {
        StoreToBlock();
        m_block->Unlock();
    }
    return Count();
}

bool DeviceTable::CanOpen(int32_t index) const {
    if (index < 0 || index >= kMaxEntries || index >= Count())
        return false;
    auto handle = platform::OpenDevicePath(m_entries[index].path, platform::OpenMode::ShortRequest);
    return handle.Valid();
}

int32_t DeviceTable::CountDevices(uint16_t productId,
                                  const platform::InterfaceClassId& interfaceClass) {
    int32_t count = Enumerate(interfaceClass);
    if (productId == 0)
        return count;
    int32_t matching = 0;
    for (int32_t i = 0; i < count && i < kMaxEntries; ++i)
        if (m_entries[i].productId == productId && CanOpen(i))
            ++matching;
    return matching;
}

int32_t DeviceTable::FindNumber(uint16_t productId, int32_t number) const {
    for (int32_t i = 0; i < kMaxEntries; ++i)
        if (m_entries[i].productId == productId && m_entries[i].number == number && CanOpen(i))
            return i;
    return -1;
}

bool DeviceTable::GetDeviceName(int32_t index, char* buffer, size_t size) const {
    if (!buffer || size == 0 || !CanOpen(index))
        return false;
    const char* format = DeviceNameFormat(m_entries[index].productId);
    if (!format)
        return false;
    int written = std::snprintf(buffer, size, format, m_entries[index].number);
    if (written < 0 || static_cast<size_t>(written) >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

uint32_t DeviceTable::SharedOpenCounter() const {
    if (!m_block)
        return 0;
    return m_block->Counter().load();
}

}  // namespace orvica
