/*
 * Serves one accepted connection from the event loop. m_reading turns readiness into `readable`,
 * and receive drains what has arrived into the caller's buffer. Outgoing bytes collect in
 * m_pending, which sendPending writes until the socket would block; only then is a write notifier
 * made, which calls sendPending again as the socket drains. close ends everything silently;
 * `finished` comes only from sendPending.
 */
#include "platform/sockets/LocalStreamConnection.h"

#include "platform/sockets/LocalStreamSocket.h"

#include <QSocketNotifier>

#include <poll.h>

namespace vorlith {

namespace {

constexpr qint64 chunkBytes = 64 * 1024;

// A notifier may be the one whose signal is running: it goes once the loop is back.
void retire(QSocketNotifier*& notifier)
{
    // Disabling and disconnecting keep a queued activation from reaching this connection before
    // deleteLater frees the notifier. Nulling the caller's pointer makes a second retire do
    // nothing.
    if (!notifier)
        return;
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

LocalStreamConnection::LocalStreamConnection(int descriptor, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_reading(new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this))
{
    connect(m_reading, &QSocketNotifier::activated, this, &LocalStreamConnection::readable);
}

LocalStreamConnection::~LocalStreamConnection()
{
    close();
}

LocalStreamConnection::Received LocalStreamConnection::receive(QByteArray& buffer, qint64 limit)
{
    while (m_descriptor >= 0 && buffer.size() < limit) {
        // The buffer grows by at most one 64 KiB chunk and never past limit: with 10 bytes held
        // and a limit of 100, room is 90.
        const qint64 room = std::min(chunkBytes, limit - buffer.size());
        const qsizetype before = buffer.size();
        buffer.resize(before + room);
        const LocalStreamSocket::Transfer got = LocalStreamSocket::receive(m_descriptor, buffer.data() + before, room);
        // This shrinks the buffer back to what arrived, so on wouldBlock, ended or failed it is as
        // it was before.
        buffer.resize(before + got.bytes);
        switch (got.kind) {
        case LocalStreamSocket::Transfer::Kind::moved:
            continue;
        case LocalStreamSocket::Transfer::Kind::wouldBlock:
            return Received::open;
        case LocalStreamSocket::Transfer::Kind::ended:
        case LocalStreamSocket::Transfer::Kind::failed:
            return Received::ended;
        }
    }
    // This is reached either when the buffer is full, and the connection is still open, or when
    // the descriptor was already closed.
    return m_descriptor >= 0 ? Received::open : Received::ended;
}

bool LocalStreamConnection::peerHasHungUp() const
{
    if (m_descriptor < 0)
        return true;
    // A local socket reports a hang-up once both directions are shut: a client that only
    // ended its request with shutdown(SHUT_WR) still waits for the answer.
    pollfd entry{m_descriptor, 0, 0};
    // No events are asked for, yet poll still reports POLLHUP and POLLERR. The zero timeout makes
    // this a check rather than a wait.
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0;
}

void LocalStreamConnection::stopReading()
{
    retire(m_reading);
}

void LocalStreamConnection::send(const QByteArray& message)
{
    m_pending += message;
    sendPending();
}

void LocalStreamConnection::sendThenClose(const QByteArray& message)
{
    stopReading();
    m_closeWhenSent = true;
    send(message);
}

void LocalStreamConnection::sendPending()
{
    bool peerGone = false;
    while (m_descriptor >= 0 && !m_pending.isEmpty()) {
        const LocalStreamSocket::Transfer sent =
            LocalStreamSocket::send(m_descriptor, m_pending.constData(), m_pending.size());
        if (sent.kind == LocalStreamSocket::Transfer::Kind::wouldBlock) {
            if (!m_writing) {
                m_writing = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Write, this);
                connect(m_writing, &QSocketNotifier::activated, this, &LocalStreamConnection::sendPending);
            }
            return;
        }
        if (sent.kind != LocalStreamSocket::Transfer::Kind::moved) {
            peerGone = true; // nothing more will go
            break;
        }
        m_pending.remove(0, sent.bytes);
    }
    if (m_descriptor < 0)
        return;
    // Once everything is sent and no close is wanted, the write notifier is retired, since an idle
    // writable socket would keep firing it.
    if (!peerGone && !m_closeWhenSent) {
        retire(m_writing);
        return;
    }
    close();
    emit finished();
}

void LocalStreamConnection::close()
{
    retire(m_reading);
    retire(m_writing);
    m_pending.clear();
    LocalStreamSocket::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace vorlith
