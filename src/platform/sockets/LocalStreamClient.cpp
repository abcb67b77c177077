/*
 * Runs a client's blocking exchange over a non-blocking local socket. connectTo opens and
 * connects; sendAll and readLine then move bytes through LocalStreamSocket, and whenever the
 * socket would block they wait in waitFor until it is ready or m_deadline passes. Every wait reads
 * the same deadline, so one budget covers the whole exchange unless setDeadline replaces it.
 */
#include "platform/sockets/LocalStreamClient.h"

#include "platform/sockets/LocalStreamSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <poll.h>
#include <sys/socket.h>

namespace vorlith {

namespace {

// How long a connect waits before trying again when the listener's queue is full.
constexpr qint64 retryMilliseconds = 5;

// poll()'s timeout for what is left of `deadline`, at most `cap`.
int pollTimeout(const QDeadlineTimer& deadline, qint64 cap = INT_MAX)
{
    // A forever deadline with no cap gives -1, poll()'s endless wait. With a cap it waits the cap,
    // so the connect retry still wakes every few milliseconds.
    if (deadline.isForever())
        return cap == INT_MAX ? -1 : int(cap);
    // The clamp has a floor of 1, so a deadline with no time left still waits 1 ms. With 800 ms
    // left and a cap of 5 it gives 5; with 3 ms left it gives 3.
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, cap));
}

} // namespace

LocalStreamClient::~LocalStreamClient()
{
    LocalStreamSocket::close(m_descriptor);
}

bool LocalStreamClient::connectTo(const QString& path)
{
    const std::optional<sockaddr_un> address = LocalStreamSocket::addressOf(path);
    // This also fails when the client already holds a descriptor: each client makes one
    // connection.
    if (!address || m_descriptor >= 0)
        return false;
    m_descriptor = LocalStreamSocket::open();
    if (m_descriptor < 0)
        return false;
    int error = 0;
    for (;;) {
        // EISCONN counts as connected, because a connect that EINTR interrupted may have completed
        // before it is called again.
        if (::connect(m_descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0
            || errno == EISCONN)
            return true;
        error = errno;
        // A full queue says EAGAIN on a local socket, and it cannot be polled for.
        if ((error != EINTR && error != EAGAIN) || m_deadline.hasExpired())
            break;
        // EINTR retries at once. EAGAIN rests in a poll over no descriptors, for at most
        // retryMilliseconds and never past the deadline.
        if (error == EAGAIN)
            ::poll(nullptr, 0, pollTimeout(m_deadline, retryMilliseconds));
    }
    m_listenerBusy = error == EAGAIN;
    LocalStreamSocket::close(m_descriptor);
    m_descriptor = -1;
    return false;
}

bool LocalStreamClient::sendAll(const QByteArray& bytes)
{
    qint64 sent = 0;
    while (sent < bytes.size()) {
        const LocalStreamSocket::Transfer step =
            LocalStreamSocket::send(m_descriptor, bytes.constData() + sent, bytes.size() - sent);
        if (step.kind == LocalStreamSocket::Transfer::Kind::moved)
            sent += step.bytes;
        else if (step.kind != LocalStreamSocket::Transfer::Kind::wouldBlock || !waitFor(POLLOUT))
            return false;
    }
    return true;
}

std::optional<QByteArray> LocalStreamClient::readLine(qint64 limit)
{
    char chunk[4096];
    for (;;) {
        const qsizetype end = m_received.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_received.left(end);
            m_received.remove(0, end + 1);
            return line;
        }
        // The limit is checked only after the scan for '\n'. With a limit of 100, one 4096-byte
        // chunk can take the buffer past it and still yield a line if the chunk holds one.
        if (m_received.size() > limit)
            return std::nullopt;
        const LocalStreamSocket::Transfer got = LocalStreamSocket::receive(m_descriptor, chunk, sizeof chunk);
        if (got.kind == LocalStreamSocket::Transfer::Kind::moved)
            m_received.append(chunk, got.bytes);
        else if (got.kind != LocalStreamSocket::Transfer::Kind::wouldBlock || !waitFor(POLLIN))
            return std::nullopt;
    }
}

bool LocalStreamClient::waitFor(short events)
{
    for (;;) {
        if (m_deadline.hasExpired())
            return false;
        pollfd entry{m_descriptor, events, 0};
        const int ready = ::poll(&entry, 1, pollTimeout(m_deadline));
        if (ready > 0)
            return true; // also on an error or hang-up: the next call says which
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace vorlith
