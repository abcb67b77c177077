#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/un.h>

namespace vorlith {

// The system calls under the program's local stream sockets (AF_UNIX, SOCK_STREAM): every
// descriptor close-on-exec and non-blocking, interrupted calls retried, and no SIGPIPE when a
// peer has gone.
namespace LocalStreamSocket {

// What one send or receive did.
struct Transfer {
    enum class Kind { moved, wouldBlock, ended, failed };
    Kind kind = Kind::failed;
    qint64 bytes = 0; // moved: how many
};

// The address of the socket file at `path`; absent when the path is empty, holds a NUL, or does
// not fit in sun_path with its terminator (it would otherwise be cut and name another file).
[[nodiscard]] std::optional<sockaddr_un> addressOf(const QString& path);
// A new unconnected socket, or -1.
[[nodiscard]] int open();
void close(int descriptor);

// Sends what the socket takes now of `size` bytes.
[[nodiscard]] Transfer send(int descriptor, const char* data, qint64 size);
// Receives at most `size` bytes that have arrived; `ended` once the peer has closed.
[[nodiscard]] Transfer receive(int descriptor, char* data, qint64 size);

} // namespace LocalStreamSocket

} // namespace vorlith
