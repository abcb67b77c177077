#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vorlith {

// A listening local stream socket served by the event loop: each connection is accepted as
// the loop finds it pending and handed over as a descriptor (close-on-exec, non-blocking) that
// the receiver owns. The socket file is the user's alone (mode 0600) from the moment it exists.
// Main thread only; `accepted` must not close or destroy the listener.
class LocalStreamListener {
public:
    using Accepted = std::function<void(int descriptor)>;

    explicit LocalStreamListener(Accepted accepted);
    ~LocalStreamListener();
    LocalStreamListener(const LocalStreamListener&) = delete;
    LocalStreamListener& operator=(const LocalStreamListener&) = delete;

    // Binds and listens at `path`, which must not exist. False when it exists, cannot be made,
    // or is too long for a socket address (ENAMETOOLONG); errno says why.
    [[nodiscard]] bool listen(const QString& path);
    // Stops listening and removes the socket file that listen() made.
    void close();
    [[nodiscard]] bool isListening() const { return m_descriptor >= 0; }

private:
    void acceptPending();
    void pause();

    Accepted m_accepted;
    int m_descriptor = -1;
    QByteArray m_path;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vorlith
