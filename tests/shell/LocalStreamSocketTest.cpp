/*
 * Exercises the local stream socket classes: address checking, a listener that creates and later
 * removes its socket file, a deadline-bound client, and an accepted connection that sends a
 * message and then closes. The fixture gives each test a temporary folder and a listener whose
 * callback records each accepted descriptor's flags and wraps the descriptor in a kept connection.
 * Tests that talk over the socket run the client on a std::async thread, while the main thread
 * spins runUntil so the listener can accept and connections can progress.
 */
#include "platform/sockets/LocalStreamClient.h"
#include "platform/sockets/LocalStreamConnection.h"
#include "platform/sockets/LocalStreamListener.h"
#include "platform/sockets/LocalStreamSocket.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorlith {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The two flags sit in different fcntl words, so each needs its own query, and both must be set.
bool closeOnExecAndNonBlocking(int descriptor)
{
    return (::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) && (::fcntl(descriptor, F_GETFL) & O_NONBLOCK);
}

// A listener on a private socket that keeps what it accepts as connections.
class LocalStreamTest : public ::testing::Test {
protected:
    // Every path in these tests lies inside this folder, so nothing can run without it.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A path of exactly `bytes` bytes inside the folder.
    QString pathOfLength(qsizetype bytes) const
    {
        const QString prefix = folder.path() + QLatin1Char('/');
        // Pads with 's' after the folder and slash: a 6-character folder gives a 7-character
        // prefix, so 108 asks for 101 pad characters. It counts characters, and bytes must be at
        // least the prefix length.
        return prefix + QString(bytes - prefix.size(), QLatin1Char('s'));
    }
    template<typename Result>
    Result finish(std::future<Result>& pending, std::chrono::milliseconds wait = 10s)
    {
        // Polling with a zero wait inside runUntil keeps the event loop serving the listener while
        // the other thread works. If the result is late, the expectation fails and get() then
        // blocks until the thread ends.
        EXPECT_TRUE(runUntil([&] { return pending.wait_for(0s) == std::future_status::ready; }, wait));
        return pending.get();
    }

    QTemporaryDir folder;
    QString path = QDir(folder.path()).filePath(QStringLiteral("s.socket"));
    // Entry i of this vector and of the flags vector both come from the i-th accept.
    std::vector<std::unique_ptr<LocalStreamConnection>> accepted;
    std::vector<bool> acceptedFlagsRight;
    LocalStreamListener listener{[this](int descriptor) {
        acceptedFlagsRight.push_back(closeOnExecAndNonBlocking(descriptor));
        accepted.push_back(std::make_unique<LocalStreamConnection>(descriptor));
    }};
};

TEST_F(LocalStreamTest, PathsThatDoNotFitASocketAddressAreRefusedNotCut)
{
    // The room includes the terminating NUL, so room - 1 characters fit exactly and room
    // characters do not.
    constexpr qsizetype room = sizeof(sockaddr_un::sun_path);
    const struct {
        QString path;
        bool fits;
    } cases[] = {
        {pathOfLength(room - 1), true}, // with its terminator, exactly the room there is
        {pathOfLength(room), false},
        {pathOfLength(room + 40), false},
        {QString(), false},
        {folder.path() + QStringLiteral("/a") + QChar(u'\0') + QStringLiteral("b"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.size());
        EXPECT_EQ(LocalStreamSocket::addressOf(c.path).has_value(), c.fits);
    }

    // Cut to the room there is, the long path would name another file.
    const QString tooLong = pathOfLength(room + 40);
    EXPECT_FALSE(listener.listen(tooLong));
    EXPECT_FALSE(listener.isListening());
    // The refused listen must leave nothing behind, not even a socket at a shortened name.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    LocalStreamClient client{QDeadlineTimer(1s)};
    EXPECT_FALSE(client.connectTo(tooLong));

    ASSERT_TRUE(listener.listen(pathOfLength(room - 1)));
    LocalStreamClient longest{QDeadlineTimer(1s)};
    EXPECT_TRUE(longest.connectTo(pathOfLength(room - 1)));
}

TEST_F(LocalStreamTest, TheSocketIsTheUsersAloneFromItsBirthAndGoesWithTheListener)
{
    // Even a process that lets everyone write its files gets a socket only its user can use.
    const mode_t umask = ::umask(0);
    const bool listening = listener.listen(path);
    ::umask(umask);
    ASSERT_TRUE(listening);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The 07777 mask drops the file-type bits and keeps the permission and special bits.
    EXPECT_EQ(status.st_mode & 07777, mode_t(0600));

    LocalStreamClient client{QDeadlineTimer(1s)};
    ASSERT_TRUE(client.connectTo(path));
    EXPECT_TRUE(closeOnExecAndNonBlocking(client.descriptor()));
    ASSERT_TRUE(runUntil([&] { return accepted.size() == 1; }));
    EXPECT_EQ(acceptedFlagsRight, std::vector<bool>{true});

    LocalStreamListener second{[](int descriptor) { ::close(descriptor); }};
    EXPECT_FALSE(second.listen(path)) << "a path that exists is not taken over";
    EXPECT_TRUE(QFile::exists(path));

    listener.close();
    // Closing the listener unlinks the path, so the late client below has nothing to reach.
    EXPECT_FALSE(QFile::exists(path));
    LocalStreamClient late{QDeadlineTimer(1s)};
    EXPECT_FALSE(late.connectTo(path));
}

TEST_F(LocalStreamTest, AMessageLargerThanTheSocketTakesAtOnceGoesOutWholeThenTheConnectionCloses)
{
    ASSERT_TRUE(listener.listen(path));
    // Far more than a local socket's buffers hold: the rest waits for the peer to read.
    QByteArray message(8 * 1024 * 1024, 'x');
    // The newline ends the line for readLine, and the returned size is expected to leave it out,
    // hence size - 1.
    message.back() = '\n';
    auto reader = std::async(std::launch::async, [this] {
        LocalStreamClient client{QDeadlineTimer(8s)};
        if (!client.connectTo(path))
            return qsizetype(-1);
        const std::optional<QByteArray> line = client.readLine(16 * 1024 * 1024);
        // After the line, the server's end is closed.
        const bool closed = !client.readLine(1);
        // The values -1 and -2 separate a failed connect from a missing line or a missing close;
        // neither can equal the expected size.
        return line && closed ? line->size() : qsizetype(-2);
    });
    ASSERT_TRUE(runUntil([&] { return accepted.size() == 1; }));
    LocalStreamConnection& connection = *accepted.front();
    bool finished = false;
    QObject::connect(&connection, &LocalStreamConnection::finished, [&] { finished = true; });
    connection.sendThenClose(message);
    // If finished had already fired, the message went out in one write and the partial-write path
    // was never reached.
    EXPECT_FALSE(finished) << "the message went in one write: this test shows nothing";
    EXPECT_EQ(finish(reader), message.size() - 1);
    EXPECT_TRUE(runUntil([&] { return finished; }));
    EXPECT_FALSE(connection.isOpen());
}

TEST_F(LocalStreamTest, APeerThatGoesWithoutReadingEndsTheSendingQuietly)
{
    ASSERT_TRUE(listener.listen(path));
    auto quitter = std::async(std::launch::async, [this] {
        LocalStreamClient client{QDeadlineTimer(2s)};
        return client.connectTo(path);
    });
    // The client is destroyed when the lambda returns, so its end is closed before the server
    // reads anything.
    ASSERT_TRUE(finish(quitter));
    ASSERT_TRUE(runUntil([&] { return accepted.size() == 1; }));
    LocalStreamConnection& connection = *accepted.front();
    // The peer has gone: the connection reads as ended, and sending does not raise SIGPIPE.
    QByteArray received;
    EXPECT_EQ(connection.receive(received, 100), LocalStreamConnection::Received::ended);
    EXPECT_TRUE(received.isEmpty());
    bool finished = false;
    QObject::connect(&connection, &LocalStreamConnection::finished, [&] { finished = true; });
    connection.sendThenClose(QByteArray(4 * 1024 * 1024, 'x'));
    EXPECT_TRUE(runUntil([&] { return finished; }));
    EXPECT_FALSE(connection.isOpen());
}

TEST_F(LocalStreamTest, AClientGivesUpAtItsDeadline)
{
    ASSERT_TRUE(listener.listen(path));
    // Accepted and never answered.
    auto waiting = std::async(std::launch::async, [this] {
        // With a 300ms deadline, the measured wait must fall between 250ms and 2s.
        LocalStreamClient client{QDeadlineTimer(300ms)};
        if (!client.connectTo(path))
            return std::chrono::steady_clock::duration::max();
        const auto started = std::chrono::steady_clock::now();
        client.sendAll("hello\n");
        const std::optional<QByteArray> line = client.readLine(1024);
        // The maximum duration marks a failed connect or an unexpected reply, and it fails the
        // under-2s check.
        return line ? std::chrono::steady_clock::duration::max() : std::chrono::steady_clock::now() - started;
    });
    const auto waited = finish(waiting);
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 2s);
    ASSERT_EQ(accepted.size(), 1u);
    QByteArray received;
    // The server gets the whole greeting and then an end, because the client closed after giving
    // up.
    EXPECT_EQ(accepted.front()->receive(received, 100), LocalStreamConnection::Received::ended);
    EXPECT_EQ(received, QByteArray("hello\n"));
}

} // namespace
} // namespace vorlith
