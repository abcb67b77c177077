/*
 * Turns SIGINT, SIGTERM and SIGHUP into onSignal calls on the thread that runs the event loop,
 * through a self-pipe. The handler only writes the signal's number as one byte to the pipe's
 * non-blocking write end. A QSocketNotifier on the read end calls drain(), which reads every
 * pending byte and passes each one to onSignal. The write end is kept in a file-scope variable
 * because a handler cannot reach the object. The destructor restores the default dispositions
 * before it closes the pipe.
 */
#include "app/shell/quit/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vorlith {

namespace {

// -1 means there is no pipe, and the handler then writes nothing.
int writeEnd = -1;

void handle(int signal)
{
    // write() may change errno, and the interrupted code may be about to read it, so errno is
    // restored afterwards.
    const int saved = errno;
    // Each handled signal number fits in one byte, which drain() hands back unchanged.
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The write end is non-blocking: a full pipe makes the write fail instead of stalling inside
    // the handler.
    if (writeEnd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // If the pipe cannot be made, no handler is installed and isInstalled() stays false.
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action = {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls that the signal interrupts, so the rest of the program does
    // not see EINTR from them.
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (int signal : handled)
        m_installed = ::sigaction(signal, &action, nullptr) == 0 && m_installed;
}

TerminationSignals::~TerminationSignals()
{
    // The defaults come back first, so no handler can still write to the pipe once it is closed
    // below.
    for (int signal : handled)
        ::signal(signal, SIG_DFL);
    writeEnd = -1;
    m_notifier.reset();
    for (int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TerminationSignals::drain()
{
    unsigned char bytes[64];
    for (;;) {
        // The read end is non-blocking: once the pipe is empty, read() returns -1 and the loop
        // ends; 0 means the write end is closed.
        const ssize_t count = ::read(m_fds[0], bytes, sizeof bytes);
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i) {
            // onSignal may be unset; the bytes are still read so that the notifier stops firing.
            if (onSignal)
                onSignal(bytes[i]);
        }
    }
}

} // namespace vorlith
