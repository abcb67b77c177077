#include "app/shell/instance/CommandLine.h"
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/instance/InstanceFolder.h"
#include "app/shell/instance/InstanceLaunch.h"
#include "app/shell/instance/InstanceServer.h"
#include "app/shell/instance/PinRequestClient.h"
#include "app/shell/pinrequests/LaunchPinRequests.h"
#include "app/shell/pinrequests/PinServiceProvider.h"
#include "core/LocalFilePath.h"
#include "platform/sockets/LocalStreamClient.h"
#include "support/FakeInstanceClaim.h"
#include "support/MemoryLogSink.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlith {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Outcome = PinRequestClient::Outcome;

// One display is one socket however DISPLAY spells it: the local server's display by any of its
// names, over its socket or over TCP, another host's display by its host and number.
TEST(InstanceChannel, OneSocketPerDisplay)
{
    const QString one = InstanceChannel::socketName(QStringLiteral(":1"));
    EXPECT_EQ(one, QStringLiteral("vorlith-_1.socket"));
    const QString thisHost = QSysInfo::machineHostName() + QStringLiteral(":1");
    for (const QString& same : {QStringLiteral(":1.0"), QStringLiteral("unix:1"), QStringLiteral("unix:1.0"),
                                QStringLiteral("unix/:1"), QStringLiteral("unix/unix:1"), QStringLiteral("unix/host:1.2"),
                                QStringLiteral(":01"), QStringLiteral("localhost:1"), QStringLiteral("LocalHost:1.0"),
                                QStringLiteral("tcp/localhost:1"), QStringLiteral("127.0.0.1:1"), QStringLiteral("[::1]:1"),
                                thisHost})
        EXPECT_EQ(InstanceChannel::socketName(same), one) << same.toStdString();
    for (const char* other : {":2", "unix:2", ":10", "host:1", "localhost:2", "127.0.0.1:11", "tcp/host:1.0", "unix", ""})
        EXPECT_NE(InstanceChannel::socketName(QString::fromLatin1(other)), one) << other;
    EXPECT_EQ(InstanceChannel::socketName(QStringLiteral("tcp/host:1.0")), InstanceChannel::socketName(QStringLiteral("host:1")));
    EXPECT_NE(InstanceChannel::socketName(QStringLiteral("other:1")), InstanceChannel::socketName(QStringLiteral("host:1")));
    EXPECT_FALSE(InstanceChannel::socketName(QStringLiteral("../../x:1")).contains(QLatin1Char('/')));
}

// The socket's folder is one only this user can enter: the runtime folder when it is such a
// folder, else a folder of the user's own in the temporary folder, never one another user made.
TEST(InstanceFolder, OnlyAFolderOfTheUsersOwnHoldsTheSocket)
{
    QTemporaryDir runtime;
    QTemporaryDir shared; // a /tmp of its own: anyone may make names in it
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), shared.path());
    const QString own = QDir(shared.path()).filePath(QStringLiteral("vorlith-%1").arg(::getuid()));
    const auto folderOf = [&] {
        const InstanceFolder::Choice choice = InstanceFolder::socketPath(QStringLiteral(":1"), environment);
        EXPECT_TRUE(choice.failure.isEmpty()) << choice.failure.toStdString();
        EXPECT_TRUE(choice.socketPath.endsWith(QStringLiteral("/vorlith-_1.socket"))) << choice.socketPath.toStdString();
        return QFileInfo(choice.socketPath).absolutePath();
    };

    SCOPED_TRACE("the session's runtime folder, when it is the user's alone");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    EXPECT_EQ(folderOf(), runtime.path());
    SCOPED_TRACE("a runtime folder others may enter is passed over");
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    EXPECT_EQ(folderOf(), own);
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0700));
    EXPECT_TRUE(InstanceFolder::isPrivate(QFile::encodeName(own)));

    SCOPED_TRACE("no runtime folder: the same own folder, whatever else the environment says");
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    EXPECT_EQ(folderOf(), own);

    SCOPED_TRACE("its name taken by a link, or by a folder others may enter: a fresh folder");
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_TRUE(QFile::link(runtime.path(), own));
    const QString fresh = folderOf();
    EXPECT_NE(fresh, own);
    EXPECT_NE(fresh, runtime.path());
    EXPECT_TRUE(InstanceFolder::isPrivate(QFile::encodeName(fresh)));
    ASSERT_TRUE(QFile::remove(own));
    ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    EXPECT_FALSE(InstanceFolder::isPrivate(QFile::encodeName(own)));
    EXPECT_NE(folderOf(), own);
}

TEST(InstanceChannel, PinRequestsCarryAtMostTenThousandFiles)
{
    const auto request = [](const QJsonValue& files) {
        return QJsonObject{{QStringLiteral("request"), InstanceChannel::pinRequest}, {QStringLiteral("files"), files}};
    };
    QJsonArray full;
    for (int i = 0; i < InstanceChannel::maxEntries; ++i)
        full.append(QStringLiteral("/a.png"));
    EXPECT_EQ(InstanceChannel::pinFiles(request(full)).entries.size(), InstanceChannel::maxEntries);
    full.append(QStringLiteral("/a.png"));
    EXPECT_EQ(InstanceChannel::pinFiles(request(full)).refusal, InstanceChannel::tooManyFilesMessage());
    EXPECT_EQ(InstanceChannel::pinFiles(request(QJsonArray{QStringLiteral("/a.png"), 3})).refusal,
              InstanceChannel::malformedMessage());
    EXPECT_EQ(InstanceChannel::pinFiles(request(QStringLiteral("/a.png"))).refusal, InstanceChannel::malformedMessage());
    EXPECT_FALSE(InstanceChannel::decode("[1,2]"));
    EXPECT_FALSE(InstanceChannel::decode("{\"request\":"));
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode(InstanceChannel::accepted()).trimmed()),
              InstanceChannel::accepted());
}

// Names are bytes: one that is not UTF-8 (an old archive's GBK name) reaches the instance as it
// is, in a file: URI.
TEST(PinRequestClient, CommandLineEntriesBecomeFileUrisOfAbsolutePaths)
{
    QTemporaryDir cwd;
    QFile colon(QDir(cwd.path()).filePath(QStringLiteral("a:b.png")));
    ASSERT_TRUE(colon.open(QIODevice::WriteOnly));
    const QByteArray base = QFile::encodeName(cwd.path());
    const QStringList entries = PinRequestClient::entriesFrom(
        {"a.png", "sub/../b.png", "/abs/c.png", "file:///home/u/d%20e.png", "https://example.com/f.png", "a:b.png",
         QByteArray(), "\xc4\xe3.png", "file:///home/u/%C4%E3.png", "file:///home/u/g.png%00.txt"},
        base).value_or(QStringList{QStringLiteral("<refused>")});
    QList<QByteArray> paths;
    for (const QString& entry : entries) {
        EXPECT_TRUE(entry.startsWith(QStringLiteral("file:///"))) << entry.toStdString();
        paths << localFilePath::of(QUrl(entry, QUrl::StrictMode)).value_or("<none>");
    }
    EXPECT_EQ(paths, (QList<QByteArray>{base + "/a.png", base + "/sub/../b.png", "/abs/c.png", "/home/u/d e.png",
                                        base + "/a:b.png", base + "/\xc4\xe3.png", "/home/u/\xc4\xe3.png"}));
}

// A working folder that cannot be told (it was removed) is never guessed: a relative name then
// refuses the start, and only a relative name does.
TEST(PinRequestClient, ARelativeNameWithoutAWorkingFolderIsRefused)
{
    EXPECT_EQ(PinRequestClient::entriesFrom({"/abs/c.png", "b.png"}, std::nullopt), std::nullopt);
    EXPECT_EQ(PinRequestClient::entriesFrom({"sub/b.png"}, std::nullopt), std::nullopt);
    EXPECT_EQ(PinRequestClient::entriesFrom({"/abs/c.png", "file:///home/u/d.png", "https://example.com/f.png"}, std::nullopt),
              (QStringList{QStringLiteral("file:///abs/c.png"), QStringLiteral("file:///home/u/d.png")}));
    EXPECT_EQ(PinRequestClient::entriesFrom({}, std::nullopt), QStringList());

    // The program's own working folder gone: getcwd fails, and nothing stands in for it.
    QTemporaryDir gone;
    const QString before = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    ASSERT_TRUE(QDir::setCurrent(gone.path()));
    ASSERT_TRUE(gone.remove());
    EXPECT_EQ(PinRequestClient::workingDirectory(), std::nullopt);
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_EQ(PinRequestClient::workingDirectory(), QFile::encodeName(before));
}

// "lnk/../a.png" with lnk a link to a folder elsewhere names the a.png beside the link's target,
// as a shell command opens it, never the a.png beside the link; a path or a URI, relative or not.
TEST(PinRequestClient, CommandLineEntriesNameTheFileTheShellWouldOpen)
{
    QTemporaryDir cwd;
    QTemporaryDir elsewhere;
    const QDir here(cwd.path());
    const QDir there(elsewhere.path());
    ASSERT_TRUE(there.mkdir(QStringLiteral("target")));
    ASSERT_TRUE(QFile::link(there.filePath(QStringLiteral("target")), here.filePath(QStringLiteral("lnk"))));
    for (const QString& file : {here.filePath(QStringLiteral("a.png")), there.filePath(QStringLiteral("a.png"))}) {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    struct stat meant {};
    ASSERT_EQ(::stat(QFile::encodeName(there.filePath(QStringLiteral("a.png"))).constData(), &meant), 0);
    const QByteArray base = QFile::encodeName(cwd.path());
    const QStringList entries = PinRequestClient::entriesFrom(
        {"lnk/../a.png", "./lnk/./../a.png", base + "/lnk/../a.png", "file://" + base + "/lnk/../a.png"}, base)
        .value_or(QStringList());
    ASSERT_EQ(entries.size(), 4);
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        const std::optional<QByteArray> path = localFilePath::of(QUrl(entry, QUrl::StrictMode));
        ASSERT_TRUE(path);
        struct stat opened {};
        ASSERT_EQ(::stat(path->constData(), &opened), 0);
        EXPECT_EQ(opened.st_ino, meant.st_ino) << "another file than the one named: " << path->constData();
        EXPECT_EQ(opened.st_dev, meant.st_dev);
    }
}

// What the program prints for its user on the terminal is Chinese, as the rest of its text is:
// no sentence of English, not even the system's reason inside one. Latin words left are names
// (Vorlith, X11, DISPLAY, PNG, JPEG, the command and its options) and the paths quoted.
TEST(InstanceChannel, EverySentenceForTheTerminalIsChinese)
{
    InstanceServer unusable(QStringLiteral("/nonexistent-folder/vorlith-_1.socket"));
    ASSERT_EQ(unusable.listen(), InstanceServer::Start::failed);
    const QStringList sentences{
        CommandLine::usage(),
        CommandLine::unknownOptionMessage("--frobnicate"),
        InstanceLaunch::noDisplayMessage(),
        InstanceLaunch::noServerMessage(QStringLiteral(":1")),
        InstanceLaunch::unreachableMessage(),
        InstanceLaunch::startingMessage(),
        InstanceLaunch::endingMessage(),
        InstanceLaunch::claimTakenMessage(),
        InstanceLaunch::menuNoAnswerMessage(),
        PinRequestClient::noAnswerMessage(),
        PinRequestClient::refusedFallback(),
        PinRequestClient::noWorkingDirectoryMessage(),
        PinRequestClient::abandonedMessage(),
        LaunchPinRequests::waitsForAlertMessage(),
        LaunchPinRequests::waitsForEarlierMessage(),
        PinServiceProvider::noFilesMessage(),
        PinServiceProvider::refusedMessage(),
        InstanceChannel::malformedMessage(),
        InstanceChannel::unknownKindMessage(),
        InstanceChannel::tooManyFilesMessage(),
        unusable.failure(),
    };
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    static const QRegularExpression word(QStringLiteral("(?<![-/_.A-Za-z0-9])[A-Za-z]{2,}(?![/_.A-Za-z0-9])"));
    const QStringList names{QStringLiteral("Vorlith"), QStringLiteral("vorlith"), QStringLiteral("DISPLAY"),
                            QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("pin"), QStringLiteral("help")};
    for (const QString& sentence : sentences) {
        SCOPED_TRACE(sentence.toStdString());
        EXPECT_TRUE(sentence.contains(han));
        for (QRegularExpressionMatchIterator it = word.globalMatch(sentence); it.hasNext();) {
            const QString found = it.next().captured();
            EXPECT_TRUE(names.contains(found)) << "an English word: " << found.toStdString();
        }
    }
}

// A server on a private socket, and clients on threads of their own (the client blocks).
class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        server.setHandler(InstanceChannel::pinRequest, [this](const QJsonObject& request) {
            const InstanceChannel::PinFiles files = InstanceChannel::pinFiles(request);
            received << (files.refusal ? QStringList{QStringLiteral("<bad>")} : files.entries);
            return answer;
        });
    }
    Outcome send(const QStringList& entries)
    {
        auto outcome = std::async(std::launch::async, [this, entries] {
            return PinRequestClient::send(path, entries, 3s);
        });
        EXPECT_TRUE(runUntil([&] { return outcome.wait_for(0s) == std::future_status::ready; }));
        return outcome.get();
    }
    // Writes raw bytes from another thread; true when the server closed the connection
    // without an answer line, false when it answered.
    std::future<QByteArray> raw(QByteArray bytes, std::chrono::milliseconds wait)
    {
        return std::async(std::launch::async, [this, bytes, wait] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(1000))
                return QByteArray("<no connection>");
            socket.write(bytes);
            socket.waitForBytesWritten(1000);
            QByteArray got;
            const auto end = std::chrono::steady_clock::now() + wait;
            while (socket.state() == QLocalSocket::ConnectedState && std::chrono::steady_clock::now() < end) {
                socket.waitForReadyRead(50);
                got += socket.readAll();
            }
            got += socket.readAll();
            return socket.state() == QLocalSocket::ConnectedState ? QByteArray("<still connected>") : got;
        });
    }
    QByteArray finish(std::future<QByteArray> pending)
    {
        EXPECT_TRUE(runUntil([&] { return pending.wait_for(0s) == std::future_status::ready; }, 10s));
        return pending.get();
    }

    const QString display = QStringLiteral(":9");
    QTemporaryDir folder;
    // Named as the instance of display ":9" names it, in a folder only this user may enter.
    QString path = QDir(folder.path()).filePath(InstanceChannel::socketName(display));
    InstanceServer server{path};
    QList<QStringList> received;
    QJsonObject answer = InstanceChannel::accepted();
};

TEST_F(InstanceServerTest, RequestsAreHandedOverAndAnswered)
{
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);
    EXPECT_EQ(send({QStringLiteral("/a.png"), QStringLiteral("/b.png")}).kind, Outcome::Kind::accepted);
    EXPECT_EQ(received, (QList<QStringList>{{QStringLiteral("/a.png"), QStringLiteral("/b.png")}}));

    answer = InstanceChannel::refused(QStringLiteral("当前正在处理其他操作，请稍后再置顶图片。"));
    const Outcome refused = send({QStringLiteral("/a.png")});
    EXPECT_EQ(refused.kind, Outcome::Kind::refused);
    EXPECT_EQ(PinRequestClient::sentenceFor(refused), QStringLiteral("当前正在处理其他操作，请稍后再置顶图片。"));
    EXPECT_EQ(PinRequestClient::sentenceFor({Outcome::Kind::refused, {}}), PinRequestClient::refusedFallback());
}

TEST_F(InstanceServerTest, MalformedOversizedAndSilentClientsAreRefusedOrDropped)
{
    ScopedLogCapture log;
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);

    // Every refusal says why: the client has nothing else to show its user.
    EXPECT_EQ(finish(raw("not json\n", 2s)), InstanceChannel::encode(InstanceChannel::refused(InstanceChannel::malformedMessage())));
    EXPECT_EQ(finish(raw("{\"request\":\"format-disk\"}\n", 2s)),
              InstanceChannel::encode(InstanceChannel::refused(InstanceChannel::unknownKindMessage())));
    EXPECT_TRUE(received.isEmpty());

    // More than the limit without a line's end: refused for its size, since asking again
    // would not help.
    EXPECT_EQ(finish(raw(QByteArray(InstanceChannel::maxRequestBytes + 10, 'x'), 3s)),
              InstanceChannel::encode(InstanceChannel::refused(InstanceChannel::tooManyFilesMessage())));
    // Connected and silent: dropped at the deadline, and the server serves the next one.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(finish(raw({}, 5s)), QByteArray());
    EXPECT_GE(std::chrono::steady_clock::now() - started, InstanceChannel::requestDeadline - 100ms);
    EXPECT_EQ(send({QStringLiteral("/a.png")}).kind, Outcome::Kind::accepted);

    const QStringList events = log.events();
    EXPECT_TRUE(events.contains(QStringLiteral("instance.request.refused reason=malformed")));
    EXPECT_TRUE(events.contains(QStringLiteral("instance.request.refused reason=unknown")));
    EXPECT_TRUE(events.contains(QStringLiteral("instance.request.refused reason=size")));
    EXPECT_TRUE(events.contains(QStringLiteral("instance.request.dropped reason=deadline")));
}

TEST_F(InstanceServerTest, AStaleSocketIsReplacedAndALiveOneIsLeftAlone)
{
    // What a crashed instance leaves: a bound socket file that nobody listens on.
    ASSERT_TRUE(leaveStaleSocket(path));
    ASSERT_TRUE(QFile::exists(path));

    EXPECT_EQ(server.listen(), InstanceServer::Start::listening);
    EXPECT_EQ(send({QStringLiteral("/a.png")}).kind, Outcome::Kind::accepted);

    InstanceServer second(path);
    EXPECT_EQ(second.listen(), InstanceServer::Start::otherInstance);
    EXPECT_EQ(send({QStringLiteral("/b.png")}).kind, Outcome::Kind::accepted) << "the first still serves";
    EXPECT_EQ(received.size(), 2);
}

TEST_F(InstanceServerTest, ALockFileLeftBehindKeepsNoOneOutAndTheLockGoesWithItsServer)
{
    // What a killed instance leaves: its lock file, which nobody holds any more.
    QFile left(path + QStringLiteral(".lock"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("4242\nvorlith\nhost\n");
    left.close();
    {
        InstanceServer first(path);
        ASSERT_EQ(first.listen(), InstanceServer::Start::listening);
        EXPECT_EQ(server.listen(), InstanceServer::Start::otherInstance);
    }
    EXPECT_EQ(server.listen(), InstanceServer::Start::listening) << "the first server's lock went with it";
    EXPECT_EQ(send({QStringLiteral("/a.png")}).kind, Outcome::Kind::accepted);
}

TEST_F(InstanceServerTest, TheSocketIsTheUsersAloneAndGoesWithTheServerThatMadeIt)
{
    std::optional<InstanceServer> first(std::in_place, path);
    ASSERT_EQ(first->listen(), InstanceServer::Start::listening);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0600));

    {
        InstanceServer second(path);
        EXPECT_EQ(second.listen(), InstanceServer::Start::otherInstance);
    }
    EXPECT_TRUE(QFile::exists(path)) << "a server that did not listen leaves the live socket alone";
    first.reset();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(server.listen(), InstanceServer::Start::listening);
    EXPECT_EQ(send({QStringLiteral("/a.png")}).kind, Outcome::Kind::accepted);
}

TEST_F(InstanceServerTest, ASocketPathTooLongForAnAddressFailsInsteadOfBeingCut)
{
    const QString longPath = QDir(folder.path()).filePath(QString(120, QLatin1Char('s')));
    InstanceServer longServer(longPath);
    EXPECT_EQ(longServer.listen(), InstanceServer::Start::failed);
    EXPECT_TRUE(longServer.failure().contains(QStringLiteral("路径过长"))) << longServer.failure().toStdString();
    EXPECT_EQ(PinRequestClient::send(longPath, {QStringLiteral("/a.png")}, 1s).kind, Outcome::Kind::noInstance);
    EXPECT_EQ(longServer.listen(), InstanceServer::Start::failed) << "the lock went with the failed start";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QString(120, QLatin1Char('s')) + QStringLiteral(".lock")});
}

// What takes the socket's or the lock's place and is no leftover of ours makes the start fail
// with a reason, never run on unreachable: a folder, a file, a link, another user's lock file.
TEST_F(InstanceServerTest, WhatIsNotOursInTheSocketsPlaceFailsTheStartWithAReason)
{
    const QByteArray socket = QFile::encodeName(path);
    const QByteArray lock = socket + ".lock";
    const QByteArray elsewhere = QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral("elsewhere")));
    struct Case {
        const char* name;
        std::function<bool()> plant;
        QString mentioned;
    };
    const std::vector<Case> cases{
        {"a folder at the socket's path", [&] { return ::mkdir(socket.constData(), 0700) == 0; }, path},
        {"a file at the socket's path", [&] { return QFile(path).open(QIODevice::WriteOnly); }, path},
        {"a link at the lock's path", [&] { return ::symlink(elsewhere.constData(), lock.constData()) == 0; },
         path + QStringLiteral(".lock")},
        {"another user's lock file",
         [&] { return QFile(QFile::decodeName(lock)).open(QIODevice::WriteOnly) && (::getuid() != 0 || ::chown(lock.constData(), 65534, 65534) == 0); },
         path + QStringLiteral(".lock")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's lock file" && ::getuid() != 0)
            continue; // needs root to give a file away
        ASSERT_TRUE(c.plant());
        InstanceServer start(path);
        EXPECT_EQ(start.listen(), InstanceServer::Start::failed);
        EXPECT_TRUE(start.failure().startsWith(QStringLiteral("Vorlith 无法启动："))) << start.failure().toStdString();
        EXPECT_TRUE(start.failure().contains(c.mentioned)) << start.failure().toStdString();
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(elsewhere))) << "a link was followed";
        ::rmdir(socket.constData());
        ::unlink(socket.constData());
        ::unlink(lock.constData());
    }
    EXPECT_EQ(server.listen(), InstanceServer::Start::listening);
    EXPECT_EQ(send({QStringLiteral("/a.png")}).kind, Outcome::Kind::accepted);
}

// A client that gave up (its instance was stopped, say) has hung up by the time its request is
// read: what it asked is not done. One that only ended its sending half is still answered.
TEST_F(InstanceServerTest, ARequestWhoseClientHungUpIsDroppedUnanswered)
{
    ScopedLogCapture log;
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);
    const QByteArray request = InstanceChannel::encode(InstanceChannel::pinRequestOf({QStringLiteral("/a.png")}));
    // While the server's loop does not run, as in a stopped instance.
    std::async(std::launch::async, [&] {
        LocalStreamClient client{QDeadlineTimer(1s)};
        ASSERT_TRUE(client.connectTo(path));
        ASSERT_TRUE(client.sendAll(request));
    }).get();
    spin(300ms);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(log.events().contains(QStringLiteral("instance.request.dropped reason=peer")));
    EXPECT_EQ(server.connectionCount(), 0);

    auto halfClosed = std::async(std::launch::async, [&] {
        LocalStreamClient client{QDeadlineTimer(3s)};
        if (!client.connectTo(path) || !client.sendAll(request))
            return std::optional<QByteArray>();
        ::shutdown(client.descriptor(), SHUT_WR);
        return client.readLine(1024);
    });
    ASSERT_TRUE(runUntil([&] { return halfClosed.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(halfClosed.get(), InstanceChannel::encode(InstanceChannel::accepted()).trimmed());
    EXPECT_EQ(received.size(), 1);
}

// A request the program takes but carries out later (an alert of its waits for the user's
// answer) keeps its start waiting, told why, however long that takes, and then says what became
// of it: carried out, refused with the reason, or lost with the program. A start that reads only
// the first answer (an older one) reads it as taken.
TEST_F(InstanceServerTest, AHeldRequestIsAnsweredOnceCarriedOutOrNotAtAllWhenTheServerStops)
{
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);
    QList<InstanceServer::LaterAnswer> later;
    server.setHoldingHandler(InstanceChannel::pinRequest, [&](const QJsonObject&, const InstanceServer::LaterAnswer& answer) {
        later << answer;
        return InstanceChannel::held(QStringLiteral("等一等"));
    });
    EXPECT_TRUE(InstanceChannel::decode(InstanceChannel::encode(InstanceChannel::held(QString())))->value(QStringLiteral("accepted")).toBool());
    const QJsonObject refusal = InstanceChannel::refused(QStringLiteral("另一张图片正在输出，请先完成或取消当前输出。"));
    struct Case {
        const char* name;
        std::function<void()> end; // what the program does once the start waits
        Outcome::Kind expected;
        QString sentence;
    };
    const Case cases[] = {
        {"carried out", [&] { later.back()(InstanceChannel::accepted()); }, Outcome::Kind::accepted, QString()},
        {"refused", [&] { later.back()(refusal); }, Outcome::Kind::refused, QStringLiteral("另一张图片正在输出，请先完成或取消当前输出。")},
        {"the program quits", [&] { server.stop(); }, Outcome::Kind::abandoned, PinRequestClient::abandonedMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> told = false;
        QString why;
        // Past the start's usual wait: a held request has none.
        auto outcome = std::async(std::launch::async, [&] {
            return PinRequestClient::sendRequest(path, InstanceChannel::pinRequestOf({QStringLiteral("/a.png")}), 500ms,
                                                 [&](const QString& reason) {
                                                     why = reason;
                                                     told = true;
                                                 });
        });
        ASSERT_TRUE(runUntil([&] { return told.load(); }));
        EXPECT_EQ(why, QStringLiteral("等一等"));
        // The start's own wait is a clock: only time past it shows that it waits on.
        spin(700ms);
        ASSERT_EQ(outcome.wait_for(0s), std::future_status::timeout) << "the start gave up on its held request";
        EXPECT_EQ(server.connectionCount(), 1);
        c.end();
        ASSERT_TRUE(runUntil([&] { return outcome.wait_for(0s) == std::future_status::ready; }));
        const Outcome got = outcome.get();
        EXPECT_EQ(got.kind, c.expected);
        EXPECT_EQ(PinRequestClient::sentenceFor(got), c.sentence);
        EXPECT_TRUE(runUntil([&] { return server.connectionCount() == 0; }));
    }
    // An answer for a start that has gone, or a server that stopped, goes nowhere.
    later.back()(InstanceChannel::accepted());
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(InstanceServerTest, ClientsThatGoBeforeTheirRequestIsWholeAreForgotten)
{
    ScopedLogCapture log;
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);
    for (const QByteArray& sent : {QByteArray(), QByteArray("{\"request\":\"pi")}) {
        SCOPED_TRACE(sent.constData());
        auto gone = std::async(std::launch::async, [this, sent] {
            LocalStreamClient client{QDeadlineTimer(1s)};
            if (client.connectTo(path))
                client.sendAll(sent);
        });
        ASSERT_TRUE(runUntil([&] { return gone.wait_for(0s) == std::future_status::ready; }));
        EXPECT_TRUE(runUntil([&] { return server.connectionCount() == 0; }));
    }
    EXPECT_EQ(send({QStringLiteral("/a.png")}).kind, Outcome::Kind::accepted);
    spin(InstanceChannel::requestDeadline + 200ms);
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(log.events().filter(QStringLiteral("instance.request.dropped")).isEmpty()) << log.events().join('\n').toStdString();
}

// Run as root, a child of another user can be made: the socket's mode keeps it out, and
// with the mode opened, the server drops it for its uid.
TEST_F(InstanceServerTest, PeersOfAnotherUserAreKeptOutAndDropped)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    ScopedLogCapture log;
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QByteArray encoded = QFile::encodeName(path);
    // The child's exit: 0 refused a connection, 1 connected and closed without an answer,
    // 2 answered, 3 could not become the other user.
    const auto asNobody = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(0);
            const char request[] = "{\"request\":\"pin\",\"files\":[\"/a.png\"]}\n";
            (void)!::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
            char answer[64];
            ::_exit(::read(fd, answer, sizeof answer) > 0 ? 2 : 1);
        }
        int status = 0;
        EXPECT_TRUE(runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 5s));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(asNobody(), 0) << "mode 0600 lets no one else connect";
    ASSERT_EQ(::chmod(encoded.constData(), 0666), 0);
    EXPECT_EQ(asNobody(), 1);
    EXPECT_TRUE(log.events().contains(QStringLiteral("instance.request.dropped reason=peer")));
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(InstanceServerTest, AnAnswerLargerThanOneWriteGoesOutWholeOrGoesAtItsOwnDeadline)
{
    ScopedLogCapture log;
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);
    // More than a local socket takes at once, less than a client reads.
    const QString sentence(300 * 1024, QChar(u'拒'));
    answer = InstanceChannel::refused(sentence);
    const Outcome refused = send({QStringLiteral("/a.png")});
    EXPECT_EQ(refused.kind, Outcome::Kind::refused);
    EXPECT_EQ(refused.message, sentence);
    EXPECT_TRUE(runUntil([&] { return server.connectionCount() == 0; }));

    // A peer that asks and never reads: the answer waits for it two seconds, no more.
    std::promise<void> release;
    auto stalled = std::async(std::launch::async, [this, done = release.get_future()] {
        LocalStreamClient client{QDeadlineTimer(10s)};
        if (client.connectTo(path))
            client.sendAll(InstanceChannel::encode(InstanceChannel::pinRequestOf({QStringLiteral("/b.png")})));
        done.wait();
    });
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_TRUE(runUntil([&] { return server.connectionCount() == 0; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - answered, InstanceChannel::requestDeadline - 100ms);
    release.set_value();
    stalled.get();
    EXPECT_TRUE(log.events().contains(QStringLiteral("instance.request.dropped reason=deadline")));
}

// A later start on the display: what it finds of the instance, and what its user reads.
TEST_F(InstanceServerTest, ALaterStartHandsItsRequestOverOrSaysWhyNot)
{
    using Holder = InstanceClaim::Holder;
    using Claim = InstanceClaim::Outcome;
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);
    server.setHandler(InstanceChannel::menuRequest, [](const QJsonObject&) { return InstanceChannel::accepted(); });
    const QByteArray listening = QFile::encodeName(path);
    QTemporaryDir empty; // private as well, with no socket in it
    const QByteArray nobody = QFile::encodeName(QDir(empty.path()).filePath(InstanceChannel::socketName(display)));
    // What another program may publish: a socket named for another display, one in a folder that
    // others may enter (this user's instance never listens there).
    const QByteArray otherDisplay = QFile::encodeName(QDir(folder.path()).filePath(InstanceChannel::socketName(QStringLiteral(":8"))));
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    const QByteArray openFolder = QFile::encodeName(QDir(open.path()).filePath(InstanceChannel::socketName(display)));
    ASSERT_TRUE(QFile::link(path, QFile::decodeName(openFolder)));
    // Where this user's instance would listen, holding no socket of ours: a file, a link to the
    // socket (a link is never followed there).
    QTemporaryDir planted;
    const QByteArray aFile = QFile::encodeName(QDir(planted.path()).filePath(InstanceChannel::socketName(display)));
    {
        QFile file(QFile::decodeName(aFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir linked;
    const QByteArray aLink = QFile::encodeName(QDir(linked.path()).filePath(InstanceChannel::socketName(display)));
    ASSERT_TRUE(QFile::link(path, QFile::decodeName(aLink)));
    // The socket a killed instance left: a socket of this user's in its place, nothing listening.
    QTemporaryDir killed;
    const QByteArray deadSocket = QFile::encodeName(QDir(killed.path()).filePath(InstanceChannel::socketName(display)));
    {
        const int left = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, deadSocket.constData(), size_t(deadSocket.size()));
        ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(left);
    }
    const InstanceLaunch::Ended taken{1, InstanceLaunch::claimTakenMessage()};
    const InstanceLaunch::Ended handed{0, {}};
    const QJsonObject pin = InstanceChannel::pinRequestOf({QStringLiteral("/a.png")});
    const QString thisHost = QSysInfo::machineHostName() + QStringLiteral(":9.0");
    struct Case {
        const char* name;
        std::deque<Claim> claims;
        std::deque<Holder> holders;
        QJsonObject request;
        std::optional<InstanceLaunch::Ended> ended; // none: this start is the instance
        QString startDisplay = {};                   // the later start's DISPLAY; empty: the holder's
    };
    const std::vector<Case> cases{
        {"nobody holds the display", {Claim::claimed}, {}, pin, std::nullopt},
        {"the holder listens", {}, {{Holder::Kind::listening, listening}}, pin, InstanceLaunch::Ended{0, {}}},
        {"the menu of the holder", {}, {{Holder::Kind::listening, listening}}, InstanceChannel::menuRequestOf(),
         InstanceLaunch::Ended{0, {}}},
        {"the holder ended before it listened: this start takes over",
         {Claim::heldElsewhere, Claim::claimed}, {{Holder::Kind::gone, {}}}, pin, std::nullopt},
        {"the holder is still starting", {}, {{Holder::Kind::silent, {}}}, pin,
         InstanceLaunch::Ended{1, InstanceLaunch::startingMessage()}},
        {"the holder, a process of this user, lost its socket", {}, {{Holder::Kind::listening, nobody, true}}, pin,
         InstanceLaunch::Ended{1, InstanceLaunch::unreachableMessage()}},
        {"published: this user's socket's place, empty, by another user's client", {}, {{Holder::Kind::listening, nobody}},
         pin, taken},
        {"the menu, the same", {}, {{Holder::Kind::listening, nobody}}, InstanceChannel::menuRequestOf(), taken},
        {"published: a file in the socket's place", {}, {{Holder::Kind::listening, aFile}}, pin, taken},
        {"published: a link to the socket in its place", {}, {{Holder::Kind::listening, aLink}}, pin, taken},
        {"another program holds it", {}, {{Holder::Kind::foreign, {}}}, pin, taken},
        {"the menu, another program holding it", {}, {{Holder::Kind::foreign, {}}}, InstanceChannel::menuRequestOf(), taken},
        {"published: a socket of another display", {}, {{Holder::Kind::listening, otherDisplay}}, pin, taken},
        {"published: a socket in a folder others may enter", {}, {{Holder::Kind::listening, openFolder}}, pin, taken},
        {"published: a relative path", {}, {{Holder::Kind::listening, InstanceChannel::socketName(display).toUtf8()}}, pin, taken},
        {"the holder, a process of this user, left its socket and nothing listens", {},
         {{Holder::Kind::listening, deadSocket, true}}, pin, InstanceLaunch::Ended{1, InstanceLaunch::unreachableMessage()}},
        {"published: a socket nothing listens on, by another user's client", {}, {{Holder::Kind::listening, deadSocket}},
         pin, taken},
        {"the holder's own server reached over TCP", {}, {{Holder::Kind::listening, listening, true}}, pin, handed,
         QStringLiteral("localhost:9")},
        {"the same by its address", {}, {{Holder::Kind::listening, listening, true}}, InstanceChannel::menuRequestOf(),
         handed, QStringLiteral("127.0.0.1:9")},
        {"the same by this machine's name", {}, {{Holder::Kind::listening, listening, true}}, pin, handed, thisHost},
        {"over TCP, the holder itself reached the server over TCP (whose process it cannot tell)", {},
         {{Holder::Kind::listening, listening}}, pin, handed, QStringLiteral("localhost:9")},
        {"the holder quits: this start waits for it to go and is the instance",
         {Claim::heldElsewhere, Claim::claimed}, {{Holder::Kind::ending, {}}}, pin, std::nullopt},
        {"the holder began to quit as it was found: its socket is gone, and so is it next",
         {Claim::heldElsewhere, Claim::heldElsewhere, Claim::claimed},
         {{Holder::Kind::listening, nobody, true}, {Holder::Kind::ending, {}}, {Holder::Kind::gone, {}}}, pin, std::nullopt},
        {"the holder ended as the request went: its socket hears nothing, and the next start is another's",
         {Claim::heldElsewhere, Claim::heldElsewhere},
         {{Holder::Kind::listening, deadSocket, true}, {Holder::Kind::gone, {}}, {Holder::Kind::listening, listening}}, pin,
         handed},
        {"over TCP, a display of another number", {}, {{Holder::Kind::listening, listening, true}}, pin, taken,
         QStringLiteral("localhost:8")},
        {"another host's display", {}, {{Holder::Kind::listening, listening, true}}, pin, taken,
         QStringLiteral("elsewhere.invalid:9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstanceClaim claim;
        claim.outcomes = c.claims;
        claim.holders = c.holders;
        const QString startDisplay = c.startDisplay.isEmpty() ? display : c.startDisplay;
        auto handOver =
            std::async(std::launch::async, [&] { return InstanceLaunch::handOver(claim, c.request, startDisplay, 3s); });
        ASSERT_TRUE(runUntil([&] { return handOver.wait_for(0s) == std::future_status::ready; }));
        const std::optional<InstanceLaunch::Ended> ended = handOver.get();
        ASSERT_EQ(ended.has_value(), c.ended.has_value());
        if (ended) {
            EXPECT_EQ(ended->exitCode, c.ended->exitCode);
            EXPECT_EQ(ended->sentence, c.ended->sentence);
        }
    }

    {
        SCOPED_TRACE("a holder that quits and still holds the display at the deadline");
        FakeInstanceClaim claim;
        claim.holders = {{Holder::Kind::ending, {}}};
        const std::optional<InstanceLaunch::Ended> ended = InstanceLaunch::handOver(claim, pin, display, 50ms);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->exitCode, 1);
        EXPECT_EQ(ended->sentence, InstanceLaunch::endingMessage());
    }

    SCOPED_TRACE("refused: the instance's own reason");
    answer = InstanceChannel::refused(PinServiceProvider::refusedMessage());
    FakeInstanceClaim claim;
    claim.holders = {{Holder::Kind::listening, listening}};
    auto refused = std::async(std::launch::async, [&] { return InstanceLaunch::handOver(claim, pin, display, 3s); });
    ASSERT_TRUE(runUntil([&] { return refused.wait_for(0s) == std::future_status::ready; }));
    const std::optional<InstanceLaunch::Ended> ended = refused.get();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exitCode, 1);
    EXPECT_EQ(ended->sentence, PinServiceProvider::refusedMessage());
}

// An instance whose listen queue is full (many starts at once, and it does not keep up) is
// there: a start that cannot get in before its deadline says it does not answer, never that it
// cannot be reached.
TEST(PinRequestClient, AListenQueueThatStaysFullIsNoAnswer)
{
    using Holder = InstanceClaim::Holder;
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(InstanceChannel::socketName(QStringLiteral(":9")));
    const QByteArray bytes = QFile::encodeName(path);
    // A listener that takes nobody, with room for one waiting connection, which one client fills.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    LocalStreamClient first{QDeadlineTimer(1s)};
    ASSERT_TRUE(first.connectTo(path));
    LocalStreamClient probe{QDeadlineTimer(200ms)};
    ASSERT_FALSE(probe.connectTo(path)) << "the queue is not full: this test shows nothing";

    for (const QJsonObject& request : {InstanceChannel::pinRequestOf({QStringLiteral("/a.png")}), InstanceChannel::menuRequestOf()}) {
        FakeInstanceClaim claim;
        claim.holders = {{Holder::Kind::listening, bytes}};
        const std::optional<InstanceLaunch::Ended> ended = InstanceLaunch::handOver(claim, request, QStringLiteral(":9"), 300ms);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->exitCode, 1);
        EXPECT_EQ(ended->sentence, request == InstanceChannel::menuRequestOf() ? InstanceLaunch::menuNoAnswerMessage()
                                                                               : PinRequestClient::noAnswerMessage());
    }
    ::close(listener);
}

// A request the channel would refuse for its size is refused before it is sent, with the
// reason.
TEST_F(InstanceServerTest, TooManyFilesAreRefusedWithTheReasonBeforeSending)
{
    ASSERT_EQ(server.listen(), InstanceServer::Start::listening);
    const QStringList many(InstanceChannel::maxEntries + 1, QStringLiteral("/a.png"));
    const QStringList long_(600, QStringLiteral("/") + QString(2000, QLatin1Char('x')));
    for (const QStringList& entries : {many, long_}) {
        const Outcome outcome = PinRequestClient::send(path, entries, 1s);
        EXPECT_EQ(outcome.kind, Outcome::Kind::refused);
        EXPECT_EQ(outcome.message, InstanceChannel::tooManyFilesMessage());
    }
    spin(100ms);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(InstanceServerTest, NoInstanceIsToldAtOnce)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(send({QStringLiteral("/a.png")}).kind, Outcome::Kind::noInstance);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

} // namespace
} // namespace vorlith
