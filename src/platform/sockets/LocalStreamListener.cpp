#include "platform/sockets/LocalStreamListener.h"

#include "platform/sockets/LocalStreamSocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlith {

namespace {

// Room the kernel keeps for connections the loop has not taken yet.
constexpr int backlog = 50;
// How long accepting rests when the process is out of descriptors: the pending connection
// stays readable, and taking it again at once would spin.
constexpr std::chrono::milliseconds restWhenExhausted{100};

} // namespace

LocalStreamListener::LocalStreamListener(Accepted accepted)
    : m_accepted(std::move(accepted))
{
}

LocalStreamListener::~LocalStreamListener()
{
    close();
}

bool LocalStreamListener::listen(const QString& path)
{
    close();
    const std::optional<sockaddr_un> address = LocalStreamSocket::addressOf(path);
    if (!address) {
        errno = ENAMETOOLONG; // the one way a path from our folder fails to be an address
        return false;
    }
    const int descriptor = LocalStreamSocket::open();
    if (descriptor < 0)
        return false;
    // bind() gives the file the socket's own mode (less the umask): set before, it is never wider.
    if (::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0
        || ::bind(descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int error = errno;
        LocalStreamSocket::close(descriptor);
        errno = error;
        return false;
    }
    if (::listen(descriptor, backlog) != 0) {
        const int error = errno;
        ::unlink(address->sun_path);
        LocalStreamSocket::close(descriptor);
        errno = error;
        return false;
    }
    m_descriptor = descriptor;
    m_path = QByteArray(address->sun_path);
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(descriptor), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { acceptPending(); });
    return true;
}

void LocalStreamListener::close()
{
    if (m_descriptor < 0)
        return;
    m_notifier.reset();
    LocalStreamSocket::close(m_descriptor);
    m_descriptor = -1;
    ::unlink(m_path.constData());
    m_path.clear();
}

void LocalStreamListener::acceptPending()
{
    while (m_descriptor >= 0) {
        const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) {
            m_accepted(connection);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            pause();
            return;
        default: // EAGAIN: none left
            return;
        }
    }
}

void LocalStreamListener::pause()
{
    m_notifier->setEnabled(false);
    QSocketNotifier* notifier = m_notifier.get();
    QTimer::singleShot(restWhenExhausted, notifier, [notifier] { notifier->setEnabled(true); });
}

} // namespace vorlith
