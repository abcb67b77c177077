#include "app/output/PreparedFile.h"

#include "app/base/Diagnostics.h"
#include "app/output/FileAccessLease.h"
#include "app/output/FileWriteError.h"
#include "app/output/StagingFileSweep.h"
#include "core/CancellationError.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorlith {

namespace {

constexpr qsizetype writeChunk = qsizetype(4) << 20;

QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path);
}

// The descriptor is closed on every path; a failed close after a write is an error.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    void close()
    {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0 && errno != EINTR)
            throw FileWriteError::fromErrno(errno);
    }

private:
    int m_fd;
};

// A folder that exists can still refuse every new name (/proc and /sys answer ENOENT): that is
// not a missing folder.
FileWriteError creationError(int error, const QString& folder)
{
    struct stat status {};
    if (error == ENOENT && ::stat(encodedPath(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return FileWriteError(FileWriteError::cannotCreateIn(), error);
    return FileWriteError::fromErrno(error);
}

} // namespace

PreparedFile::PreparedFile(const QByteArray& data, QString destination, std::shared_ptr<FileAccessLease> access,
                           std::stop_token stop)
    : m_destination(std::move(destination)), m_access(std::move(access))
{
    throwIfStopped(stop);
    // What a save that died on the way left in this folder goes first.
    StagingFileSweep::sweep(encodedPath(QFileInfo(m_destination).absolutePath()));
    Descriptor fd(createTemporary());
    try {
        write(fd.get(), data, stop);
        fd.close();
        throwIfStopped(stop);
    } catch (...) {
        removeTemporary();
        throw;
    }
}

PreparedFile::~PreparedFile()
{
    if (!m_placed)
        removeTemporary();
}

void PreparedFile::holdLock(int fd)
{
    // The lock lives on the open file, which a second descriptor keeps open after the write's
    // own is closed (its close reports late write errors): the sweep never takes a staging file
    // whose save is alive, and the kernel lets the lock go with a dead one.
    int taken;
    do
        taken = ::flock(fd, LOCK_EX);
    while (taken != 0 && errno == EINTR);
    if (taken == 0)
        m_lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // Where no lock can be had (a network folder without a lock service: ENOLCK) the save goes
    // on, as a sweep cannot lock the file either and so leaves it; but the file is unguarded,
    // and the log says so.
    if (m_lock < 0)
        Diagnostics::event(QStringLiteral("output.staging.unlocked error=%1").arg(QString::fromLatin1(::strerrorname_np(errno))));
}

void PreparedFile::releaseLock()
{
    if (m_lock >= 0)
        ::close(std::exchange(m_lock, -1));
}

int PreparedFile::createTemporary()
{
    const QString folder = QFileInfo(m_destination).absolutePath();
    // The file it replaces gives its permissions; a new file gets what the umask leaves of 0666,
    // which the kernel applies to the mode given to open().
    struct stat existing {};
    const bool replacing = ::stat(encodedPath(m_destination).constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QString::fromLatin1(stagingPrefix) +
                             QString::number(QRandomGenerator::system()->generate64(), 36);
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = ::open(encodedPath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw creationError(errno, folder);
        }
        m_temporary = path;
        holdLock(fd);
        if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0) {
            const int error = errno;
            ::close(fd);
            removeTemporary();
            throw FileWriteError::fromErrno(error);
        }
        return fd;
    }
    throw FileWriteError::fromErrno(EEXIST);
}

void PreparedFile::write(int fd, const QByteArray& data, const std::stop_token& stop)
{
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        throwIfStopped(stop);
        const ssize_t written = ::write(fd, next, size_t(qMin(left, writeChunk)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FileWriteError::fromErrno(errno);
        }
        next += written;
        left -= written;
    }
    if (::fsync(fd) != 0)
        throw FileWriteError::fromErrno(errno);
}

void PreparedFile::place()
{
    if (m_placed || m_temporary.isEmpty())
        throw FileWriteError::fromErrno(ENOENT);
    if (::rename(encodedPath(m_temporary).constData(), encodedPath(m_destination).constData()) != 0)
        throw FileWriteError::fromErrno(errno);
    m_placed = true;
    releaseLock();
}

void PreparedFile::removeTemporary()
{
    if (!m_temporary.isEmpty())
        ::unlink(encodedPath(m_temporary).constData());
    releaseLock(); // after the name is gone: no sweep finds the file unlocked
}

} // namespace vorlith
