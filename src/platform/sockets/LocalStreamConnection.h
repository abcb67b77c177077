#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace vorlith {

// One accepted local stream connection, driven by the event loop: `readable` says that data
// (or the peer's end) can be received, receive() takes what has arrived without waiting, send()
// hands over a message and keeps the connection open, and sendThenClose() hands over a last
// message and closes once it has gone out. What the socket
// does not take at once is sent as it drains. The receiver of `finished` may deleteLater() the
// connection; its descriptor is closed by then. Main thread only.
class LocalStreamConnection : public QObject {
    Q_OBJECT
public:
    enum class Received { open, ended };

    // Takes over `descriptor`, a connected non-blocking socket.
    explicit LocalStreamConnection(int descriptor, QObject* parent = nullptr);
    ~LocalStreamConnection() override;

    [[nodiscard]] int descriptor() const { return m_descriptor; }
    [[nodiscard]] bool isOpen() const { return m_descriptor >= 0; }

    // Appends what has arrived to `buffer` until it holds `limit` bytes; `ended` when the peer
    // has closed its end or the connection failed.
    Received receive(QByteArray& buffer, qint64 limit);
    // The peer has closed its end for good (not only its sending half): an answer would reach
    // no one.
    [[nodiscard]] bool peerHasHungUp() const;
    // No more `readable`.
    void stopReading();
    // Sends `message` and stays open; a peer that has gone ends it with `finished`.
    void send(const QByteArray& message);
    // Sends `message`, then closes; `finished` follows once it has gone out or could not go
    // (possibly before this returns).
    void sendThenClose(const QByteArray& message);
    // Closes at once, dropping what was not sent. No `finished`.
    void close();

signals:
    void readable();
    void finished();

private:
    void sendPending();

    int m_descriptor;
    QSocketNotifier* m_reading;
    QSocketNotifier* m_writing = nullptr;
    QByteArray m_pending;
    bool m_closeWhenSent = false;
};

} // namespace vorlith
