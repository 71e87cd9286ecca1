#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace orvica::platform {

// A named block of memory shared by every process that opens the same name
// (POSIX shared memory, mode 0600), with the two cross-process facilities a
// shared table needs: an update lock, and a liveness mark that lets a
// process see whether any other process still uses the block. Both are
// record locks on the block's file, so a process that dies drops them and
// cannot wedge the others.
class NamedSharedMemory {
public:
    // Opens the block, creating it with size zero bytes when it does not
    // exist. Null when the system refuses.
    static std::unique_ptr<NamedSharedMemory> Open(const std::string& name, size_t size);

    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    void* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    const std::string& Name() const { return m_name; }

    // Exclusive among processes (the caller serialises its own threads).
    void LockUpdates();
    void UnlockUpdates();

    // True while the name still refers to this block (it was not removed
    // and recreated by another process in between).
    bool StillNamed() const;

    // Marks this process as a user of the block until UnmarkLive or exit.
    bool MarkLive();
    void UnmarkLive();
    // True when another process holds a live mark.
    bool OtherProcessLive() const;

    // Removes the name; the memory stays valid for those who mapped it.
    void Unlink();

private:
    NamedSharedMemory(std::string name, int fd, void* data, size_t size);

    const std::string m_name;
    int m_fd;
    void* m_data;
    size_t m_size;
};

}  // namespace orvica::platform
