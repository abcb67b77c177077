#pragma once

#include <QString>

#include <memory>

namespace vorlith {

// The lock a running instance holds beside its socket: an flock(2) on a file of its own. The
// kernel lets it go when the process ends, however it ends, so a crashed instance leaves no
// lock to take over. Nothing is written to the file or synced to disk: QLockFile's fdatasync
// made a start whose runtime folder lies on a disk wait for that disk before its tray icon.
// The file stays when the lock goes: removing it could let a starting instance lock a file
// that another has just replaced. A link in the file's place is never followed, and a file
// another user owns is never used.
class InstanceLock {
public:
    // The lock at `path` (made when missing), or null. `error` then says why: EWOULDBLOCK when
    // another open file holds it (another instance, or another lock of this process), ELOOP
    // for a link, EPERM for a file that is not this user's regular file, else what open(2) said.
    static std::unique_ptr<InstanceLock> tryTake(const QString& path, int* error = nullptr);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int descriptor) : m_descriptor(descriptor) {}

    int m_descriptor;
};

} // namespace vorlith
