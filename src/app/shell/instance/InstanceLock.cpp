/*
 * Takes an exclusive, non-blocking flock on a lock file of this user's and keeps the open
 * descriptor inside an InstanceLock. Destroying the InstanceLock closes the descriptor, and
 * closing it releases the lock.
 */
#include "app/shell/instance/InstanceLock.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlith {

namespace {

std::unique_ptr<InstanceLock> refuse(int descriptor, int reason, int* error)
{
    if (descriptor >= 0)
        ::close(descriptor);
    if (error)
        *error = reason;
    return nullptr;
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::tryTake(const QString& path, int* error)
{
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0)
        return refuse(-1, errno, error);
    struct stat status {};
    // The check runs on the descriptor just opened, so the file examined is the one that gets
    // locked, and O_NOFOLLOW has already refused a link in its place.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid())
        return refuse(descriptor, EPERM, error);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        return refuse(descriptor, errno, error);
    return std::unique_ptr<InstanceLock>(new InstanceLock(descriptor));
}

InstanceLock::~InstanceLock()
{
    ::close(m_descriptor);
}

} // namespace vorlith
