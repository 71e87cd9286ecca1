#include "platform/named_shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvica::platform {

namespace {

// Byte 0 of the file guards updates, byte 1 carries the liveness marks.
constexpr off_t kUpdateByte = 0;
constexpr off_t kLiveByte = 1;

bool SetRecordLock(int fd, short type, off_t start, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    int rc;
    do {
        rc = ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::Open(const std::string& name, size_t size) {
    std::string posixName = "/" + name;
    int fd = ::shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    // A new block is zero-filled when it grows to its size.
    if (static_cast<size_t>(info.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<NamedSharedMemory>(new NamedSharedMemory(posixName, fd, data, size));
}

NamedSharedMemory::NamedSharedMemory(std::string name, int fd, void* data, size_t size)
    : m_name(std::move(name)), m_fd(fd), m_data(data), m_size(size) {}

NamedSharedMemory::~NamedSharedMemory() {
    ::munmap(m_data, m_size);
    ::close(m_fd);
}

void NamedSharedMemory::LockUpdates() { SetRecordLock(m_fd, F_WRLCK, kUpdateByte, true); }

void NamedSharedMemory::UnlockUpdates() { SetRecordLock(m_fd, F_UNLCK, kUpdateByte, false); }

bool NamedSharedMemory::StillNamed() const {
    // Looked up by path rather than by opening the name again: closing a
    // second descriptor of the same file would drop this process's record
    // locks.
    std::string path = "/dev/shm" + m_name;
    struct stat named {}, mine {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(m_fd, &mine) == 0 &&
           named.st_ino == mine.st_ino && named.st_dev == mine.st_dev;
}

bool NamedSharedMemory::MarkLive() { return SetRecordLock(m_fd, F_RDLCK, kLiveByte, true); }

void NamedSharedMemory::UnmarkLive() { SetRecordLock(m_fd, F_UNLCK, kLiveByte, false); }

bool NamedSharedMemory::OtherProcessLive() const {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kLiveByte;
    probe.l_len = 1;
    if (::fcntl(m_fd, F_GETLK, &probe) != 0)
        return true;  // cannot tell: assume someone lives rather than clear their table
    return probe.l_type != F_UNLCK;
}

void NamedSharedMemory::Unlink() { ::shm_unlink(m_name.c_str()); }

}  // namespace orvica::platform
