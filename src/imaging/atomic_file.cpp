#include "imaging/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/log.h"

namespace orvica {

namespace {

// The largest count of pieces one gathering write accepts.
constexpr size_t kMaxGatherPieces = IOV_MAX;
// Stream buffer for the encoders: fewer, larger writes than the C library's
// default of a few KiB, which matters for frames of tens of megabytes.
constexpr size_t kStreamBufferBytes = 1u << 20;

std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link keeps pointing where it did: the file behind it is replaced.
std::string ResolveTarget(const char* target) {
    struct stat st{};
    if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(target, nullptr);
        if (real) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return target;
}

}  // namespace

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Open(const char* target) {
    Discard();
    m_failed = false;
    if (!target || !*target)
        return false;
    m_target = ResolveTarget(target);
    if (m_target.back() == '/')
        return false;

    struct stat existing{};
    bool exists = stat(m_target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return false;
    // A file its owner made read-only stays as it is, as it would if it
    // were opened for writing; the rename alone would not notice.
    if (exists && access(m_target.c_str(), W_OK) != 0)
        return false;
    if (exists && !S_ISREG(existing.st_mode)) {
        // Not waiting for a reader: a pipe nobody reads fails at once
        // instead of holding the save (and the caller's frame lock).
        m_fd = open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        int flags = fcntl(m_fd, F_GETFL);
        if (flags >= 0)
            (void)fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        m_inPlace = true;
        return true;
    }

    // The folder's creation mask decides the new file's permissions, as it
    // would for a file created under the target name directly.
    std::string prefix = Folder(m_target) + "/." + BaseName(m_target) + ".";
    static std::atomic<uint64_t> saves{0};
    auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 random(now ^ (static_cast<uint64_t>(getpid()) << 32) ^ saves.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = prefix;
        uint64_t value = random();
        for (int i = 0; i < 8; ++i, value /= 36)
            candidate += kDigits[value % 36];
        candidate += ".tmp";
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = std::move(candidate);
            // Replacing a file keeps its permission bits, as overwriting it would.
            if (exists)
                (void)fchmod(m_fd, existing.st_mode & 07777);
            return true;
        }
        if (errno == ENAMETOOLONG && attempt == 0) {
            // A target name near the length limit leaves no room for the
            // temporary suffix; a short name in the same folder serves.
            prefix = Folder(m_target) + "/.orvica-save.";
            continue;
        }
        if (errno != EEXIST) {
            ORVICA_LOG(Pipeline, "cannot create a file beside %s: %s", m_target.c_str(), std::strerror(errno));
            return false;
        }
    }
    return false;
}

bool AtomicFile::Write(const void* data, size_t size) {
    if (m_fd < 0 || m_failed)
        return false;
    if (m_stream && fflush(m_stream) != 0) {
        m_failed = true;
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ORVICA_LOG(Pipeline, "write failed: %s", written < 0 ? std::strerror(errno) : "no progress");
            m_failed = true;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFile::WriteGather(const iovec* pieces, size_t count) {
    if (m_fd < 0 || m_failed)
        return false;
    if (m_stream && fflush(m_stream) != 0) {
        m_failed = true;
        return false;
    }
    // A local copy of the current batch so a partial write can be resumed
    // by advancing the first unfinished piece.
    iovec batch[kMaxGatherPieces < 1024 ? kMaxGatherPieces : 1024];
    constexpr size_t kBatch = sizeof(batch) / sizeof(batch[0]);
    size_t next = 0;
    while (next < count) {
        size_t n = count - next < kBatch ? count - next : kBatch;
        std::memcpy(batch, pieces + next, n * sizeof(iovec));
        size_t first = 0;
        while (first < n) {
            ssize_t written = ::writev(m_fd, batch + first, static_cast<int>(n - first));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                ORVICA_LOG(Pipeline, "write failed: %s", written < 0 ? std::strerror(errno) : "no progress");
                m_failed = true;
                return false;
            }
            auto left = static_cast<size_t>(written);
            while (first < n && left >= batch[first].iov_len) {
                left -= batch[first].iov_len;
                ++first;
            }
            if (first < n && left > 0) {
                batch[first].iov_base = static_cast<uint8_t*>(batch[first].iov_base) + left;
                batch[first].iov_len -= left;
            }
        }
        next += n;
    }
    return true;
}

FILE* AtomicFile::Stream() {
    if (m_stream || m_fd < 0)
        return m_stream;
    int fd = dup(m_fd);
    if (fd < 0)
        return nullptr;
    m_stream = fdopen(fd, "wb");
    if (!m_stream) {
        close(fd);
        return nullptr;
    }
    setvbuf(m_stream, nullptr, _IOFBF, kStreamBufferBytes);
    return m_stream;
}

int AtomicFile::DuplicateDescriptor() const {
    return m_fd < 0 ? -1 : fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

bool AtomicFile::CloseAll() {
    bool ok = true;
    if (m_stream) {
        if (fflush(m_stream) != 0 || ferror(m_stream))
            ok = false;
        if (fclose(m_stream) != 0)
            ok = false;
        m_stream = nullptr;
    }
    if (m_fd >= 0) {
        if (close(m_fd) != 0 && errno != EINTR)
            ok = false;
        m_fd = -1;
    }
    return ok;
}

bool AtomicFile::Commit() {
    if (m_fd < 0)
        return false;
    bool ok = CloseAll() && !m_failed;
    if (m_inPlace) {
        m_inPlace = false;
        return ok;
    }
    if (ok && rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        ORVICA_LOG(Pipeline, "cannot rename to %s: %s", m_target.c_str(), std::strerror(errno));
        ok = false;
    }
    if (!ok)
        unlink(m_tempPath.c_str());
    m_tempPath.clear();
    return ok;
}

void AtomicFile::Discard() {
    CloseAll();
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_inPlace = false;
}

}  // namespace orvica
