/*
 * Holds an exclusive, non-blocking flock on a file for the object's lifetime; closing the
 * descriptor in the destructor releases the lock.
 */
#include "app/shell/InstanceLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorlith {

std::unique_ptr<InstanceLock> InstanceLock::tryTake(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    // LOCK_NB makes a lock that is already held fail at once instead of waiting.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(descriptor));
}

InstanceLock::~InstanceLock()
{
    ::close(m_descriptor);
}

} // namespace vorlith
