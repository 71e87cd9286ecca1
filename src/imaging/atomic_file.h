#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct iovec;

namespace orvica {

// A file that appears under its final name only once it is complete. It is
// written under a temporary name in the target's own folder (so the final
// rename stays on one file system) and renamed over the target on Commit; a
// save that fails part-way, or an object destroyed without Commit, removes
// the temporary file and leaves whatever was under the target name untouched.
//
// An existing target that is not a regular file (a device node such as
// /dev/null, a pipe) cannot be replaced by a rename; it is opened and
// written in place.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside `target`. False when the folder is
    // missing or not writable, `target` names a folder, or `target` exists
    // and may not be written.
    bool Open(const char* target);

    // Writes all bytes (short writes and interrupted calls are resumed).
    bool Write(const void* data, size_t size);
    // Writes all the given pieces in order, gathering them in few calls.
    bool WriteGather(const iovec* pieces, size_t count);

    // The file as a C stream for encoders that write through one. The
    // stream belongs to this object; Commit flushes and closes it.
    FILE* Stream();
    // A descriptor of its own for encoders that close what they are given.
    // -1 on failure.
    int DuplicateDescriptor() const;

    // Flushes, closes and renames the file to its target name. False (and
    // the temporary file removed) when any of these fails or a write failed
    // before.
    bool Commit();
    // Closes and removes the temporary file.
    void Discard();

    // Marks the file as failed, for encoders that report errors of their own.
    void SetFailed() { m_failed = true; }
    bool Failed() const { return m_failed; }

    const std::string& TemporaryPath() const { return m_tempPath; }

private:
    bool CloseAll();

    int m_fd = -1;
    FILE* m_stream = nullptr;
    std::string m_target;
    std::string m_tempPath;
    bool m_inPlace = false;
    bool m_failed = false;
};

}  // namespace orvica
