#include "app/shell/instance/InstanceServer.h"

#include "app/base/Diagnostics.h"
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/instance/InstanceFolder.h"
#include "app/shell/instance/InstanceLock.h"
#include "app/base/SystemErrorText.h"
#include "platform/sockets/LocalStreamConnection.h"
#include "platform/sockets/LocalStreamListener.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cerrno>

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
    stop();
}

void InstanceServer::stop()
{
    // The socket file goes while the lock is still held, so it never removes a successor's.
    m_listener->close();
    for (auto& [id, connection] : m_connections)
        delete connection.stream;
    m_connections.clear();
    m_lock.reset();
}

InstanceServer::Start InstanceServer::listen()
{
    m_failure.clear();
    // Only the holder of the lock beside the socket touches the socket file (the kernel lets a
    // dead process's lock go): a second start never takes a live instance's socket away.
    const QString lockPath = m_socketPath + QStringLiteral(".lock");
    int error = 0;
    m_lock = InstanceLock::tryTake(lockPath, &error);
    if (!m_lock) {
        if (error == EWOULDBLOCK) {
            m_failure = QStringLiteral("Vorlith 无法启动：另一个 Vorlith 进程正在使用 %1。").arg(lockPath);
            return Start::otherInstance;
        }
        return fail(QStringLiteral("Vorlith 无法启动：无法使用锁文件 %1（%2）。").arg(lockPath, systemErrorText::of(error)));
    }
    if (!removeStaleSocket())
        return fail(QStringLiteral("Vorlith 无法启动：%1 已被其他文件占用。").arg(m_socketPath));
    if (m_listener->listen(m_socketPath))
        return Start::listening;
    error = errno;
    if (error == ENAMETOOLONG)
        return fail(QStringLiteral("Vorlith 无法启动：通信套接字的路径过长（%1）。").arg(m_socketPath));
    return fail(QStringLiteral("Vorlith 无法启动：无法建立通信套接字 %1（%2）。").arg(m_socketPath, systemErrorText::of(error)));
}

InstanceServer::Start InstanceServer::fail(QString failure)
{
    m_lock.reset();
    m_failure = std::move(failure);
    return Start::failed;
}

bool InstanceServer::removeStaleSocket()
{
    // Only a socket of ours is a run's leftover; anything else in its place is left alone.
    const QByteArray native = QFile::encodeName(m_socketPath);
    switch (InstanceFolder::socketFile(native)) {
    case InstanceFolder::SocketFile::absent:
        return true;
    case InstanceFolder::SocketFile::other:
        return false;
    case InstanceFolder::SocketFile::ours:
        break;
    }
    Diagnostics::event(QStringLiteral("instance.socket.stale"));
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

void InstanceServer::setHandler(const QString& kind, Handler handler)
{
    m_handlers[kind] = [handler = std::move(handler)](const QJsonObject& request, const LaterAnswer&) {
        return handler(request);
    };
}

void InstanceServer::setHoldingHandler(const QString& kind, HoldingHandler handler)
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
        startAnswering(id);
        answer(id, line);
    } else if (buffer.size() > InstanceChannel::maxRequestBytes) {
        // Asking again will not help: the client is told why.
        buffer.clear();
        startAnswering(id);
        refuse(id, "size", InstanceChannel::tooManyFilesMessage());
    } else if (state == LocalStreamConnection::Received::ended) {
        forget(id); // the peer went without a request
    }
}

void InstanceServer::startAnswering(ConnectionId id)
{
    Connection& connection = m_connections.at(id);
    connection.answering = true;
    connection.stream->stopReading();
}

void InstanceServer::answer(ConnectionId id, const QByteArray& line)
{
    // A client that gave up waiting (its instance was stopped, say) has hung up: what it asked
    // is no longer wanted, and doing it now would surprise its user, or do it twice on a retry.
    if (m_connections.at(id).stream->peerHasHungUp()) {
        drop(id, "peer");
        return;
    }
    const std::optional<QJsonObject> request = InstanceChannel::decode(line);
    if (!request) {
        refuse(id, "malformed", InstanceChannel::malformedMessage());
        return;
    }
    const QString kind = request->value(QStringLiteral("request")).toString();
    const auto handler = m_handlers.find(kind);
    if (handler == m_handlers.end()) {
        refuse(id, "unknown", InstanceChannel::unknownKindMessage());
        return;
    }
    Diagnostics::event(QStringLiteral("instance.request.received kind=%1").arg(kind));
    const LaterAnswer later = [self = QPointer<InstanceServer>(this), id](const QJsonObject& last) {
        if (self)
            self->answerLater(id, last);
    };
    const QJsonObject first = handler->second(*request, later);
    if (InstanceChannel::isHeld(first))
        holdOpen(id, first);
    else
        reply(id, first);
}

void InstanceServer::holdOpen(ConnectionId id, const QJsonObject& held)
{
    const auto connection = m_connections.find(id);
    if (connection == m_connections.end())
        return;
    Diagnostics::event(QStringLiteral("instance.request.held"));
    connection->second.held = true;
    connection->second.stream->send(InstanceChannel::encode(held));
    // `finished` (and so forget) may have come: a start that has gone is answered no more.
    const auto still = m_connections.find(id);
    if (still != m_connections.end() && still->second.lastAnswer)
        reply(id, *std::exchange(still->second.lastAnswer, std::nullopt));
}

void InstanceServer::answerLater(ConnectionId id, const QJsonObject& answer)
{
    const auto connection = m_connections.find(id);
    if (connection == m_connections.end())
        return;
    if (!connection->second.held) {
        connection->second.lastAnswer = answer; // its handler has not returned yet
        return;
    }
    connection->second.held = false;
    reply(id, answer);
}

void InstanceServer::refuse(ConnectionId id, const char* reason, const QString& message)
{
    Diagnostics::event(QStringLiteral("instance.request.refused reason=%1").arg(QLatin1String(reason)));
    reply(id, InstanceChannel::refused(message));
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
