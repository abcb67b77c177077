/*
 * Thin wrappers over the AF_UNIX system calls. transferOf maps each send or recv result onto a
 * Transfer kind, so callers branch on moved, wouldBlock, ended or failed rather than on errno.
 */
#include "platform/sockets/LocalStreamSocket.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace vorlith::LocalStreamSocket {

namespace {

Transfer transferOf(ssize_t result)
{
    if (result > 0)
        return {Transfer::Kind::moved, qint64(result)};
    if (result == 0)
        return {Transfer::Kind::ended, 0};
    // Both names are checked because POSIX allows them to differ.
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return {Transfer::Kind::wouldBlock, 0};
    return {Transfer::Kind::failed, 0};
}

} // namespace

std::optional<sockaddr_un> addressOf(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    // The size must stay below sun_path's length so the zeroed last byte remains the terminator:
    // with a 108-byte sun_path, a 107-byte name fits and a 108-byte one does not.
    if (encoded.isEmpty() || encoded.contains('\0') || size_t(encoded.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

int open()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

void close(int descriptor)
{
    // Not retried on EINTR: Linux has let the descriptor go either way.
    if (descriptor >= 0)
        ::close(descriptor);
}

Transfer send(int descriptor, const char* data, qint64 size)
{
    ssize_t result;
    do
        result = ::send(descriptor, data, size_t(size), MSG_NOSIGNAL);
    while (result < 0 && errno == EINTR);
    // A send of nothing moves nothing; it is no end.
    if (result == 0)
        return {Transfer::Kind::moved, 0};
    return transferOf(result);
}

Transfer receive(int descriptor, char* data, qint64 size)
{
    ssize_t result;
    do
        result = ::recv(descriptor, data, size_t(size), 0);
    while (result < 0 && errno == EINTR);
    return transferOf(result);
}

} // namespace vorlith::LocalStreamSocket
