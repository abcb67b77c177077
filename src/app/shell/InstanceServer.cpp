#include "app/shell/InstanceServer.h"

#include "app/base/Diagnostics.h"
#include "app/shell/InstanceChannel.h"
#include "app/shell/InstanceLock.h"
#include "app/shell/LocalStreamConnection.h"
#include "app/shell/LocalStreamListener.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <unistd.h>

namespace vorlith {

InstanceServer::InstanceServer(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_listener(std::make_unique<LocalStreamListener>([this](int descriptor) { accept(descriptor); }))
{
}

InstanceServer::~InstanceServer()
{
    // The socket file goes while the lock is still held, so it never removes a successor's.
    m_listener->close();
    for (auto& [id, connection] : m_connections)
        delete connection.stream;
    m_connections.clear();
}

InstanceServer::Start InstanceServer::listen()
{
    // Only the holder of the lock beside the socket touches the socket file (the kernel lets a
    // dead process's lock go): a second start never takes a live instance's socket away.
    m_lock = InstanceLock::tryTake(m_socketPath + QStringLiteral(".lock"));
    if (!m_lock)
        return Start::otherInstance;
    if (QFileInfo::exists(m_socketPath)) {
        // Left by a run that ended without closing it.
        Diagnostics::event(QStringLiteral("instance.socket.stale"));
        QFile::remove(m_socketPath);
    }
    if (m_listener->listen(m_socketPath))
        return Start::listening;
    m_lock.reset();
    return Start::failed;
}

void InstanceServer::setHandler(const QString& kind, Handler handler)
{
    m_handlers[kind] = std::move(handler);
}

void InstanceServer::accept(int descriptor)
{
    auto* stream = new LocalStreamConnection(descriptor, this);
    const std::optional<uint> uid = InstanceChannel::peerUid(descriptor);
    if (!uid || *uid != uint(::getuid())) {
        Diagnostics::event(QStringLiteral("instance.request.dropped reason=peer"));
        delete stream;
        return;
    }
    const ConnectionId id = ++m_lastId;
    m_connections[id] = Connection{stream, {}, false};
    connect(stream, &LocalStreamConnection::readable, this, [this, id] { read(id); });
    connect(stream, &LocalStreamConnection::finished, this, [this, id] { forget(id); });
    // Precise: a coarse timer of two seconds may fire a tenth of a second early.
    QTimer::singleShot(InstanceChannel::requestDeadline, Qt::PreciseTimer, this, [this, id] { expire(id, false); });
}

void InstanceServer::read(ConnectionId id)
{
    const auto connection = m_connections.find(id);
    if (connection == m_connections.end() || connection->second.answering)
        return;
    QByteArray& buffer = connection->second.request;
    const LocalStreamConnection::Received state =
        connection->second.stream->receive(buffer, InstanceChannel::maxRequestBytes + 1);
    const qsizetype end = buffer.indexOf('\n');
    if (end >= 0) {
        const QByteArray line = buffer.left(end);
        buffer.clear();
        connection->second.answering = true;
        connection->second.stream->stopReading();
        answer(id, line);
    } else if (buffer.size() > InstanceChannel::maxRequestBytes) {
        drop(id, "size");
    } else if (state == LocalStreamConnection::Received::ended) {
        forget(id); // the peer went without a request
    }
}

void InstanceServer::answer(ConnectionId id, const QByteArray& line)
{
    const std::optional<QJsonObject> request = InstanceChannel::decode(line);
    const QString kind = request ? request->value(QStringLiteral("request")).toString() : QString();
    const auto handler = m_handlers.find(kind);
    if (!request || handler == m_handlers.end()) {
        Diagnostics::event(request ? QStringLiteral("instance.request.refused reason=unknown")
                                   : QStringLiteral("instance.request.refused reason=malformed"));
        reply(id, InstanceChannel::refused({}));
        return;
    }
    Diagnostics::event(QStringLiteral("instance.request.received kind=%1").arg(kind));
    reply(id, handler->second(*request));
}

void InstanceServer::reply(ConnectionId id, const QJsonObject& message)
{
    const auto connection = m_connections.find(id);
    if (connection == m_connections.end())
        return; // a handler's own loop has seen it go
    // `finished` (and so forget) may come before this returns.
    connection->second.stream->sendThenClose(InstanceChannel::encode(message));
    // An answer the peer does not take gets a deadline of its own.
    if (m_connections.count(id))
        QTimer::singleShot(InstanceChannel::requestDeadline, Qt::PreciseTimer, this, [this, id] { expire(id, true); });
}

void InstanceServer::expire(ConnectionId id, bool answering)
{
    const auto connection = m_connections.find(id);
    if (connection != m_connections.end() && connection->second.answering == answering)
        drop(id, "deadline");
}

void InstanceServer::drop(ConnectionId id, const char* reason)
{
    Diagnostics::event(QStringLiteral("instance.request.dropped reason=%1").arg(QLatin1String(reason)));
    forget(id);
}

void InstanceServer::forget(ConnectionId id)
{
    const auto connection = m_connections.find(id);
    if (connection == m_connections.end())
        return;
    // Its signal may be the one running: the object goes once the loop is back.
    connection->second.stream->close();
    connection->second.stream->deleteLater();
    m_connections.erase(connection);
}

} // namespace vorlith
