/*
 * Finds and removes the staging files that dead saves left in one folder. sweep walks the folder's
 * entries, and for each name with the staging prefix removeIfAbandoned checks that it is a regular
 * file owned by this user, unchanged for settled seconds and lockable without waiting. sweepLater
 * runs the same sweep on the output-file queue.
 */
#include "app/output/StagingFileSweep.h"

#include "app/base/Diagnostics.h"
#include "app/output/PreparedFile.h"
#include "core/SharedWorkQueues.h"

#include <QFile>

#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlith {

namespace {

bool isStagingName(const char* name)
{
    return std::strncmp(name, PreparedFile::stagingPrefix, std::strlen(PreparedFile::stagingPrefix)) == 0;
}

// Removes the entry when it is a dead save's file; `folder` is the open folder.
bool removeIfAbandoned(int folder, const char* name)
{
    // O_NOFOLLOW stops a symbolic link with a staging name from being followed, and O_NONBLOCK
    // keeps the open from waiting on a FIFO or device under that name.
    const int file = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return false;
    bool removed = false;
    struct stat status {};
    const time_t now = std::time(nullptr);
    // The non-blocking flock succeeds only when no process holds the file's lock; the lock is
    // dropped again when the file is closed below.
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid()
        && now - status.st_mtime >= StagingFileSweep::settled.count() && ::flock(file, LOCK_EX | LOCK_NB) == 0) {
        // Still the file we hold under that name, not one made since.
        struct stat named {};
        // Comparing device and inode guards against the name having been replaced between the open
        // and the unlink.
        if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == status.st_dev
            && named.st_ino == status.st_ino)
            removed = ::unlinkat(folder, name, 0) == 0;
    }
    ::close(file);
    return removed;
}

} // namespace

int StagingFileSweep::sweep(const QByteArray& folder)
{
    DIR* entries = ::opendir(folder.constData());
    if (!entries)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        if (isStagingName(entry->d_name) && removeIfAbandoned(::dirfd(entries), entry->d_name))
            ++removed;
    }
    ::closedir(entries);
    if (removed > 0)
        Diagnostics::event(QStringLiteral("output.staging.removed count=%1").arg(removed));
    return removed;
}

TaskHandle StagingFileSweep::sweepLater(const QString& folder)
{
    return TaskHandle::spawn([folder = QFile::encodeName(folder)](std::stop_token stop) -> QCoro::Task<> {
        auto job = SharedWorkQueues::outputFiles().run(stop, [folder] { return sweep(folder); });
        co_await job;
    });
}

} // namespace vorlith
