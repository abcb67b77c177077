#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <optional>

namespace vorlith {

// One blocking exchange over a local stream socket, bounded by one deadline: connect, send,
// read a line, and maybe more lines under a deadline set anew. Waits in poll(); the descriptor
// is non-blocking and closed with the client.
class LocalStreamClient {
public:
    explicit LocalStreamClient(QDeadlineTimer deadline) : m_deadline(deadline) {}
    ~LocalStreamClient();
    LocalStreamClient(const LocalStreamClient&) = delete;
    LocalStreamClient& operator=(const LocalStreamClient&) = delete;

    // False when nothing listens at `path` (or the path is too long for a socket address) or
    // the listener's queue stays full until the deadline.
    [[nodiscard]] bool connectTo(const QString& path);
    // The last connectTo found a listener, but its queue stayed full until the deadline: it is
    // there and does not keep up, which is not the same as nobody listening.
    [[nodiscard]] bool listenerWasBusy() const { return m_listenerBusy; }
    [[nodiscard]] int descriptor() const { return m_descriptor; }
    // Sends all of `bytes`; false when the peer has gone or the deadline passed first.
    bool sendAll(const QByteArray& bytes);
    // What arrives up to the first '\n', without it; absent when the peer closes or fails
    // before one, more than `limit` bytes come without one, or the deadline passes.
    // What came after that '\n' is kept for the next line.
    [[nodiscard]] std::optional<QByteArray> readLine(qint64 limit);
    // What is asked from now on waits until `deadline` (forever, say) instead.
    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }

private:
    bool waitFor(short events);

    QDeadlineTimer m_deadline;
    int m_descriptor = -1;
    bool m_listenerBusy = false;
    QByteArray m_received; // read past the last line's end
};

} // namespace vorlith
