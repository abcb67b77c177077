#pragma once

#include <QString>

#include <memory>

namespace vorlith {

// The lock a running instance holds beside its socket: an flock(2) on a file of its own. The
// kernel lets it go when the process ends, however it ends, so a crashed instance leaves no
// lock to take over. Nothing is written to the file or synced to disk: QLockFile's fdatasync
// made a start whose runtime folder lies on a disk wait for that disk before its tray icon.
// The file stays when the lock goes: removing it could let a starting instance lock a file
// that another has just replaced.
class InstanceLock {
public:
    // The lock at `path` (made when missing), or null when another open file holds it (another
    // instance, or another lock of this process) or the file cannot be opened.
    static std::unique_ptr<InstanceLock> tryTake(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int descriptor) : m_descriptor(descriptor) {}

    int m_descriptor;
};

} // namespace vorlith
