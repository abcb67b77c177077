#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace vorlith {

class InstanceLock;
class LocalStreamConnection;
class LocalStreamListener;

// The program's one single-instance server: later starts of the program connect to it and
// hand over their request (see InstanceChannel). Only the same user's processes are heard; a
// request is read as it arrives, never by waiting, and a client that has not sent one whole
// line within the deadline, or sends more than the size limit, is dropped. Malformed and
// unknown requests are refused and logged. The socket is the user's alone (0600); it is
// removed when the server that made it goes. Main thread only.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    enum class Start { listening, otherInstance, failed };
    // Answers a request of one kind with InstanceChannel::accepted() or refused(…).
    using Handler = std::function<QJsonObject(const QJsonObject& request)>;

    explicit InstanceServer(QString socketPath, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens; a socket left by an instance that no longer runs is replaced, a live
    // instance's is left alone (`otherInstance`).
    Start listen();
    void setHandler(const QString& kind, Handler handler);
    const QString& socketPath() const { return m_socketPath; }
    // Connections held open: waiting for their request or sending its answer.
    int connectionCount() const { return int(m_connections.size()); }

private:
    using ConnectionId = quint64;
    struct Connection {
        LocalStreamConnection* stream = nullptr;
        QByteArray request; // what has come of the request line
        bool answering = false;
    };

    void accept(int descriptor);
    void read(ConnectionId id);
    void answer(ConnectionId id, const QByteArray& line);
    void reply(ConnectionId id, const QJsonObject& message);
    void expire(ConnectionId id, bool answering);
    void drop(ConnectionId id, const char* reason);
    void forget(ConnectionId id);

    QString m_socketPath;
    std::unique_ptr<LocalStreamListener> m_listener;
    std::unique_ptr<InstanceLock> m_lock; // held while listening
    std::map<QString, Handler> m_handlers;
    std::map<ConnectionId, Connection> m_connections;
    ConnectionId m_lastId = 0;
};

} // namespace vorlith
