/*
 * Opens one local file by the raw bytes of its path and checks with fstat that it is a non-empty
 * regular file of bounded size, keeping the descriptor, the size and the device/inode identity.
 * read() then fills a single buffer of exactly that size chunk by chunk, checking the stop token
 * between chunks. Afterwards it confirms that the file neither grew nor changed size while it was
 * read. The descriptor stays open from construction until destruction, so every check applies to
 * the same open file.
 */
#include "app/import/ImageFileInput.h"

#include "core/LocalFilePath.h"

#include "core/CancellationError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlith {

namespace {

// Sizes above this are refused as corruptFile in the constructor.
constexpr qint64 largestByteCount = std::numeric_limits<qint64>::max() - 1;

void closeQuietly(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor); // nothing was written: a failing close loses nothing
}

// One read(2) that is retried when a signal interrupts it; -1 only for a real failure.
ssize_t readRetrying(int descriptor, char* into, size_t bytes)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, into, bytes);
        // Only EINTR retries; any other failure returns -1 with errno left for throwReadFailure to
        // report.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

[[noreturn]] void throwReadFailure()
{
    // Reads errno, so it must run straight after the failed read, with no call in between.
    throw std::system_error(errno, std::generic_category(), "read");
}

} // namespace

const char* ImageFileInput::Error::what() const noexcept
{
    switch (m_code) {
    case noPermission:
        return "file cannot be opened";
    case corruptFile:
        return "not a readable regular file of stable size";
    case unsupportedScheme:
        return "not a file URL";
    case tooLarge:
        return "file grew while it was read";
    }
    return "file read error";
}

ImageFileInput::ImageFileInput(const QUrl& url)
{
    if (!url.isLocalFile())
        throw Error(Error::unsupportedScheme);
    // The name's own bytes (it need not be UTF-8); a path with a NUL opens nothing.
    const std::optional<QByteArray> path = localFilePath::of(url);
    if (!path)
        throw Error(Error::noPermission);
    // O_NONBLOCK keeps opening a FIFO from blocking until a writer appears; such a file is then
    // refused by the S_ISREG check below.
    const int descriptor = ::open(path->constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw Error(Error::noPermission);

    struct stat status {};
    // Empty files are refused as well, so read() always has at least one byte to fetch.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1 ||
        qint64(status.st_size) > largestByteCount) {
        closeQuietly(descriptor);
        throw Error(Error::corruptFile);
    }
    m_descriptor = descriptor;
    m_byteCount = status.st_size;
    // Lets a batch recognise one file reached through different paths, such as hard links.
    m_identity = {status.st_dev, quint64(status.st_ino)};
}

ImageFileInput::~ImageFileInput()
{
    closeQuietly(m_descriptor);
}

QByteArray ImageFileInput::read(std::stop_token stop)
{
    // Allocated once at the final size; chunks land in place.
    QByteArray bytes(m_byteCount, Qt::Uninitialized);
    qint64 held = 0;
    while (held < m_byteCount) {
        throwIfStopped(stop);
        // Reading at most chunkBytes at a time lets a stop request take effect between chunks.
        const size_t want = size_t(std::min(m_byteCount - held, chunkBytes));
        const ssize_t got = readRetrying(m_descriptor, bytes.data() + held, want);
        if (got < 0)
            throwReadFailure();
        // End of file came before the size recorded at open.
        if (got == 0)
            throw Error(Error::corruptFile); // shrank since it was opened
        held += got;
    }

    throwIfStopped(stop);
    char extra = 0;
    // A one-byte probe past the expected end; any byte here means the file grew.
    const ssize_t more = readRetrying(m_descriptor, &extra, 1);
    if (more < 0)
        throwReadFailure();
    if (more > 0)
        throw Error(Error::tooLarge);

    struct stat status {};
    // A second fstat catches a size change that the read itself could not see.
    if (::fstat(m_descriptor, &status) != 0 || qint64(status.st_size) != m_byteCount)
        throw Error(Error::corruptFile);
    return bytes;
}

} // namespace vorlith
