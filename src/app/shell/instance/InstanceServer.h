#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vorlith {

class InstanceLock;
class LocalStreamConnection;
class LocalStreamListener;

// The program's one single-instance server: later starts of the program connect to it and
// hand over their request (see InstanceChannel). Only the same user's processes are heard; a
// request is read as it arrives, never by waiting; a client that has not sent one whole line
// within the deadline is dropped, and so is one that has hung up by the time its request is
// read. Every refusal (a request over the size limit, malformed, of an unknown kind) says why,
// and is logged. A request held to be carried out later (InstanceChannel::held()) keeps its
// connection, without a deadline, until its handler gives the last answer or the server stops.
// The socket is the user's alone (0600); it is removed when the server that made it goes. Main
// thread only.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    enum class Start { listening, otherInstance, failed };
    // Answers a request of one kind with InstanceChannel::accepted() or refused(…).
    using Handler = std::function<QJsonObject(const QJsonObject& request)>;
    // The last answer to a request held: once, when its outcome is known. Nothing happens when
    // the start has gone or the server has stopped meanwhile.
    using LaterAnswer = std::function<void(const QJsonObject& answer)>;
    // A handler that may also answer InstanceChannel::held(…) and give the last answer later.
    using HoldingHandler = std::function<QJsonObject(const QJsonObject& request, const LaterAnswer& later)>;

    explicit InstanceServer(QString socketPath, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens; a socket left by an instance that no longer runs is replaced, a live
    // instance's is left alone (`otherInstance`), and anything else in the socket's place makes
    // the start fail. The lock is held for as long as the server listens.
    Start listen();
    // Why the last listen() did not listen: a sentence for stderr.
    const QString& failure() const { return m_failure; }
    // Takes no more requests: the socket goes, connections not yet answered close unanswered (a
    // start whose request they held looks at the display's claim again), and the lock goes.
    void stop();
    void setHandler(const QString& kind, Handler handler);
    void setHoldingHandler(const QString& kind, HoldingHandler handler);
    const QString& socketPath() const { return m_socketPath; }
    // Connections held open: waiting for their request, held, or sending the answer.
    int connectionCount() const { return int(m_connections.size()); }

private:
    using ConnectionId = quint64;
    struct Connection {
        LocalStreamConnection* stream = nullptr;
        QByteArray request; // what has come of the request line
        bool answering = false;
        bool held = false;                    // told it is held; the last answer is still to come
        std::optional<QJsonObject> lastAnswer; // given while its handler still ran
    };

    Start fail(QString failure);
    bool removeStaleSocket();
    void accept(int descriptor);
    void read(ConnectionId id);
    void startAnswering(ConnectionId id);
    void answer(ConnectionId id, const QByteArray& line);
    void refuse(ConnectionId id, const char* reason, const QString& message);
    void reply(ConnectionId id, const QJsonObject& message);
    void holdOpen(ConnectionId id, const QJsonObject& held);
    void answerLater(ConnectionId id, const QJsonObject& answer);
    void expire(ConnectionId id, bool answering);
    void drop(ConnectionId id, const char* reason);
    void forget(ConnectionId id);

    QString m_socketPath;
    std::unique_ptr<LocalStreamListener> m_listener;
    std::unique_ptr<InstanceLock> m_lock; // held while listening
    std::map<QString, HoldingHandler> m_handlers;
    std::map<ConnectionId, Connection> m_connections;
    ConnectionId m_lastId = 0;
    QString m_failure;
};

} // namespace vorlith
