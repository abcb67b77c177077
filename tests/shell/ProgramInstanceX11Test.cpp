// The program's one instance per user and display, as users and other users meet it: starts
// from different environments and at the same moment, another local user sharing the temporary
// folder, a stopped instance, a start that cannot listen, names that are not UTF-8, the command
// line, and a desktop without a tray. Everything here runs the built `vorlith` itself under the
// private X server (openbox); VORLITH_TEST_PROGRAM runs another build in its place.
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/instance/InstanceLaunch.h"
#include "app/shell/instance/PinRequestClient.h"
#include "app/shell/pinrequests/LaunchPinRequests.h"
#include "app/shell/pinrequests/PinServiceProvider.h"
#include "platform/sockets/LocalStreamListener.h"
#include "platform/x11/X11InstanceClaim.h"
#include "support/ProcessStat.h"
#include "support/ProgramHome.h"
#include "support/ProgramWindows.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"
#include "support/X11Environment.h"
#include "support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

QString program()
{
    const QString other = qEnvironmentVariable("VORLITH_TEST_PROGRAM");
    return other.isEmpty() ? QStringLiteral(VORLITH_PROGRAM) : other;
}

// Some process holds a lock on the file, as the kernel lists its locks (/proc/locks names the
// file by device and inode; the inode is enough within one test's folder).
bool fileLockedInKernel(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QString inode = QStringLiteral(":%1").arg(quint64(status.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the sixth field is MAJOR:MINOR:INODE.
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() > 5 && fields[5].endsWith(inode))
            return true;
    }
    return false;
}

// A start that ended (or did not, within its wait).
struct Ended {
    bool ended = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Two pictures told apart by their size on the screen.
const QSize sizeA(41, 31);
const QSize sizeB(53, 27);

class ProgramInstanceX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid() && shared.isValid());
        // What /tmp is: anyone may make names in it, no one may take another's.
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        writePng(QStringLiteral("a.png"), sizeA, Qt::darkMagenta);
        writePng(QStringLiteral("b.png"), sizeB, Qt::darkCyan);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")});
    }

    void TearDown() override
    {
        // Pins make a quit ask first: what is left is ended outright.
        for (const std::unique_ptr<TestProcess>& process : running) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(pid_t(process->processId()), SIGCONT);
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    static int xdotool(const QStringList& arguments) { return X11Environment::server()->run(QStringLiteral("xdotool"), arguments); }

    QString display() const { return X11Environment::server()->display(); }
    QString path(const QString& name) const { return QDir(files.path()).filePath(name); }

    void writePng(const QString& name, QSize size, Qt::GlobalColor colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path(name), "PNG"));
    }

    // The user's session as an autostart sees it: a runtime folder of the user's own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = home.environment(display());
        environment.insert(QStringLiteral("TMPDIR"), shared.path());
        return environment;
    }
    // The same user in a terminal that names no runtime folder.
    QProcessEnvironment withoutRuntimeFolder() const
    {
        QProcessEnvironment environment = this->environment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return environment;
    }

    TestProcess& start(const QStringList& arguments, const QProcessEnvironment& environment)
    {
        auto process = std::make_unique<TestProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(files.path());
        process->start(program(), arguments);
        process->waitForStarted();
        running.push_back(std::move(process));
        return *running.back();
    }
    static Ended finish(TestProcess& process, std::chrono::milliseconds wait)
    {
        Ended ended;
        ended.ended = process.state() == QProcess::NotRunning || process.waitForFinished(int(wait.count()));
        ended.exitCode = ended.ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        ended.out = QString::fromUtf8(process.readAllStandardOutput());
        ended.err = QString::fromUtf8(process.readAllStandardError());
        return ended;
    }
    Ended run(const QStringList& arguments, const QProcessEnvironment& environment, std::chrono::milliseconds wait = 10s)
    {
        return finish(start(arguments, environment), wait);
    }
    // A start run to its end with the event loop turning, so servers of this process answer.
    Ended runServing(const QStringList& arguments, const QProcessEnvironment& environment, std::chrono::milliseconds wait)
    {
        TestProcess& process = start(arguments, environment);
        runUntil([&] { return process.state() == QProcess::NotRunning; }, wait);
        return finish(process, 0ms);
    }
    // Another X client that takes the display's claim, publishing `published` when given; it lets
    // go when its input closes.
    // `anotherUser`: the peer runs as uid 65534 (root only).
    TestProcess& takeClaim(const QByteArray& published = {}, bool anotherUser = false)
    {
        auto peer = std::make_unique<TestProcess>();
        QStringList arguments{QString::fromLatin1(X11InstanceClaim::selectionName(::getuid()))};
        if (!published.isEmpty())
            arguments << QFile::decodeName(published);
        peer->setProcessEnvironment(environment());
        if (anotherUser)
            peer->start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                               QStringLiteral("--clear-groups"), QStringLiteral(VORLITH_CLAIM_PEER)}
                                                       + arguments);
        else
            peer->start(QStringLiteral(VORLITH_CLAIM_PEER), arguments);
        EXPECT_TRUE(peer->waitForReadyRead(5000)) << "the peer took nothing";
        EXPECT_TRUE(peer->readAll().startsWith("owner "));
        running.push_back(std::move(peer));
        return *running.back();
    }
    static void letGo(TestProcess& peer)
    {
        peer.closeWriteChannel();
        peer.waitForFinished(3000);
    }

    // The instance, once it takes requests.
    TestProcess& startInstance(const QProcessEnvironment& environment)
    {
        TestProcess& instance = start({}, environment);
        // (A build that publishes nothing on the display is taken as listening once its socket
        // file is there.)
        EXPECT_TRUE(runUntil([&] { return published() || socketFileMade() || instance.state() == QProcess::NotRunning; }, 15s))
            << "the instance never took requests";
        return instance;
    }
    // Some instance of this user holds the display and has said where it takes requests.
    static bool published()
    {
        const std::unique_ptr<X11InstanceClaim> claim = X11InstanceClaim::open();
        return claim && claim->waitForHolder(QDeadlineTimer(0)).kind == InstanceClaim::Holder::Kind::listening;
    }
    bool socketFileMade() const
    {
        for (const QString& folder : {home.dir.path(), shared.path()})
            if (!QDir(folder).entryList({QStringLiteral("vorlith-*.socket")}, QDir::System).isEmpty())
                return true;
        return false;
    }
    static bool claimed()
    {
        const std::unique_ptr<X11InstanceClaim> claim = X11InstanceClaim::open();
        return claim && claim->waitForHolder(QDeadlineTimer(0)).kind != InstanceClaim::Holder::Kind::gone;
    }
    int runningInstances() const
    {
        int count = 0;
        for (const std::unique_ptr<TestProcess>& process : running)
            count += process->state() != QProcess::NotRunning;
        return count;
    }

    static QString tree() { return TrayPanel::tree(); }
    // The program's windows of exactly this size: a pin's picture.
    static int shown(QSize size)
    {
        const QString needle = QStringLiteral("(\"vorlith\" \"Vorlith\")  %1x%2+").arg(size.width()).arg(size.height());
        return int(tree().count(needle));
    }
    // The first of the program's windows listed under the line holding `parent` in the tree: its
    // place on the screen.
    static std::optional<QRect> programWindowIn(const QString& tree, const QString& parent)
    {
        static const QRegularExpression window(QStringLiteral("\\(\"vorlith\" \"Vorlith\"\\)  (\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+  \\+(-?\\d+)\\+(-?\\d+)"));
        const qsizetype from = tree.indexOf(parent);
        if (from < 0)
            return std::nullopt;
        const QRegularExpressionMatch match = window.match(tree, from);
        if (!match.hasMatch())
            return std::nullopt;
        return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    }
    // A pin's picture of exactly this size: where it stands.
    static std::optional<QRect> pinWindow(QSize size)
    {
        return programWindowIn(tree(), QStringLiteral("(\"vorlith\" \"Vorlith\")  %1x%2+").arg(size.width()).arg(size.height()));
    }
    // Pins of the large pictures (4:3, shown smaller than the screen): the program's windows of
    // that shape at least 1000 wide (a toast, the menu and an alert are smaller, the window
    // manager's frame around a pin has another shape).
    static constexpr int bigPictures = 4;
    static int bigPinsShown()
    {
        static const QRegularExpression window(QStringLiteral("\\(\"vorlith\" \"Vorlith\"\\)  (\\d+)x(\\d+)\\+"));
        int count = 0;
        for (QRegularExpressionMatchIterator it = window.globalMatch(tree()); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const int width = match.captured(1).toInt();
            const int height = match.captured(2).toInt();
            count += width >= 1000 && std::abs(width * 3 - height * 4) <= 4;
        }
        return count;
    }
    // The program's windows inside the tray panel's subtree.
    static int trayIcons()
    {
        int icons = 0;
        qsizetype panelDepth = -1;
        for (const QString& line : tree().split(QLatin1Char('\n'))) {
            const qsizetype depth = line.size() - line.trimmed().size();
            if (line.contains(QStringLiteral("\"panel\": (\"panel\" \"trayer\")")))
                panelDepth = depth;
            else if (panelDepth >= 0 && depth <= panelDepth && !line.trimmed().isEmpty())
                panelDepth = -1;
            else if (panelDepth >= 0 && line.contains(QStringLiteral("(\"vorlith\" \"Vorlith\")")))
                ++icons;
        }
        return icons;
    }
    // One of the program's alerts is up.
    static bool alertShown() { return !programAlertWindows().isEmpty(); }
    static bool menuShown() { return programMenuShown(); }
    static void screen(const QString& name)
    {
        saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("program-instance-") + name);
    }

    ProgramHome home;
    QTemporaryDir files;
    QTemporaryDir shared;
    std::vector<std::unique_ptr<TestProcess>> running;
};

// An autostart names the user's runtime folder, a terminal may name none, `env -i` names
// nothing at all: every start on the display meets the one instance.
TEST_F(ProgramInstanceX11, OneInstancePerDisplayWhateverTheEnvironment)
{
    TrayPanel tray;
    ASSERT_TRUE(tray.start(environment()));
    // One display, however DISPLAY spells it: the instance reads "unix:N", later starts ":N".
    QProcessEnvironment unixDisplay = environment();
    unixDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral("unix") + display());
    TestProcess& instance = startInstance(unixDisplay);
    ASSERT_TRUE(runUntil([] { return TrayPanel::dockedIcon().has_value(); }, 10s)) << tree().toStdString();

    const Ended menu = run({}, withoutRuntimeFolder(), 5s);
    EXPECT_TRUE(menu.ended) << "a second start ran on as a second instance";
    EXPECT_EQ(menu.exitCode, 0) << menu.err.toStdString();
    EXPECT_TRUE(runUntil([] { return menuShown(); }, 5s));
    screen(QStringLiteral("menu-from-another-environment"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([] { return !menuShown(); }, 5s));

    // A picture pinned with the pointer on the tray icon leaves the icon free, its handles (12
    // beyond the image) included: the next click on the icon opens the menu.
    const std::optional<QRect> icon = programWindowIn(TrayPanel::tree(), QStringLiteral("\"panel\": (\"panel\" \"trayer\")"));
    ASSERT_TRUE(icon) << tree().toStdString();
    xdotool({QStringLiteral("mousemove"), QString::number(icon->center().x()), QString::number(icon->center().y())});
    const QProcessEnvironment bare = bareEnvironment(display());
    const Ended pin = run({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, bare, 5s);
    EXPECT_TRUE(pin.ended);
    EXPECT_EQ(pin.exitCode, 0) << pin.err.toStdString();
    EXPECT_TRUE(runUntil([] { return shown(sizeA) == 1; }, 10s)) << tree().toStdString();
    // The pointer leaves the icon, and with it the icon's tool tip, which stands below the icon
    // where the small picture may stand too (its place was taken from the pointer already).
    xdotool({QStringLiteral("mousemove"), QStringLiteral("20"), QStringLiteral("400")});
    // Where the picture stands once it is drawn there (the window is listed before it is placed;
    // the strip covers all but the picture's top rows).
    std::optional<QRect> pinned;
    EXPECT_TRUE(runUntil([&] {
        pinned = pinWindow(sizeA);
        const QImage root = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return pinned && root.pixelColor(pinned->center().x(), pinned->top() + 3) == QColor(Qt::darkMagenta);
    }, 10s)) << tree().toStdString();
    ASSERT_TRUE(pinned);
    EXPECT_FALSE(pinned->adjusted(-12, -12, 12, 12).intersects(*icon))
        << "the pin covers the tray icon: pin " << pinned->x() << "," << pinned->y() << " icon " << icon->x() << "," << icon->y();
    screen(QStringLiteral("pin-beside-the-tray-icon"));

    QProcessEnvironment screenNumber = environment();
    screenNumber.insert(QStringLiteral("DISPLAY"), QStringLiteral("unix") + display() + QStringLiteral(".0"));
    const Ended spelt = run({QStringLiteral("--pin"), path(QStringLiteral("b.png"))}, screenNumber, 5s);
    EXPECT_EQ(spelt.exitCode, 0) << spelt.err.toStdString();
    EXPECT_TRUE(runUntil([] { return shown(sizeB) == 1; }, 10s)) << tree().toStdString();

    EXPECT_EQ(instance.state(), QProcess::Running);
    EXPECT_EQ(runningInstances(), 1);
    // Read until it settles: the panel may be laying its icons out again as the pin appears.
    EXPECT_TRUE(runUntil([] { return trayIcons() == 1; }, 5s)) << tree().toStdString();
}

// With no runtime folder, sockets and locks live in the shared temporary folder, where any
// local user can make names first: none of what another user plants there blocks or steers
// the program.
TEST_F(ProgramInstanceX11, AnotherUserSharingTheTemporaryFolderCanNeitherBlockNorSteerIt)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const QString name = InstanceChannel::socketName(display()).chopped(int(qstrlen(".socket")));
    const QDir tmp(shared.path());
    const QString uid = QString::number(::getuid());
    // Where a start without a runtime folder used to put its lock, and the folder it asks for now.
    const QString oldLock = tmp.filePath(QStringLiteral("vorlith-%1-%2.socket.lock").arg(uid, name.mid(8)));
    const QString ownFolder = tmp.filePath(QStringLiteral("vorlith-") + uid);
    const QString victim = tmp.filePath(QStringLiteral("victim"));
    const auto asNobody = [](const QStringList& command) {
        return QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
               + command;
    };

    SCOPED_TRACE("a link planted where the lock went, and the program's folder name taken");
    ASSERT_EQ(QProcess::execute(QStringLiteral("setpriv"), asNobody({QStringLiteral("ln"), QStringLiteral("-s"), victim, oldLock})), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("setpriv"), asNobody({QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("777"), ownFolder})), 0);
    TestProcess& first = startInstance(withoutRuntimeFolder());
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(victim)) << "the planted link was followed";
    EXPECT_TRUE(QDir(ownFolder).isEmpty()) << "something of ours went into another user's folder";
    const Ended pinned = run({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, withoutRuntimeFolder(), 5s);
    EXPECT_EQ(pinned.exitCode, 0) << pinned.err.toStdString();
    EXPECT_TRUE(runUntil([] { return shown(sizeA) == 1; }, 10s));
    first.kill();
    first.waitForFinished(3000);

    SCOPED_TRACE("another user holding a lock where the lock went");
    ASSERT_TRUE(QFile::remove(oldLock));
    TestProcess holder;
    holder.start(QStringLiteral("setpriv"), asNobody({QStringLiteral("flock"), QStringLiteral("-n"), oldLock,
                                                      QStringLiteral("sleep"), QStringLiteral("60")}));
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(runUntil([&] { return fileLockedInKernel(oldLock); }, 10s)) << "flock never took the lock";
    TestProcess& second = startInstance(withoutRuntimeFolder());
    EXPECT_FALSE(finish(second, 2s).ended) << "the start gave up: " << second.readAllStandardError().toStdString();
    const Ended pinnedAgain = run({QStringLiteral("--pin"), path(QStringLiteral("b.png"))}, withoutRuntimeFolder(), 5s);
    EXPECT_EQ(pinnedAgain.exitCode, 0) << pinnedAgain.err.toStdString();
    EXPECT_TRUE(runUntil([] { return shown(sizeB) == 1; }, 10s));
    holder.kill();
    holder.waitForFinished(3000);
}

// A start that cannot make its socket says why and ends; a running instance whose socket has
// gone keeps the display, and later starts say it runs but cannot be reached.
TEST_F(ProgramInstanceX11, AStartThatCannotListenSaysWhyAndEndsWithAFailure)
{
    const QString socket = QDir(home.dir.path()).filePath(InstanceChannel::socketName(display()));
    ASSERT_TRUE(QDir().mkdir(socket));
    const Ended blocked = run({}, environment(), 10s);
    EXPECT_TRUE(blocked.ended) << "it ran on, unreachable";
    EXPECT_NE(blocked.exitCode, 0);
    EXPECT_TRUE(blocked.err.contains(socket)) << blocked.err.toStdString();
    ASSERT_TRUE(QDir().rmdir(socket));

    TestProcess& instance = startInstance(environment());
    ASSERT_TRUE(QFile::remove(socket));
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--pin"), path(QStringLiteral("a.png"))}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Ended later = run(arguments, environment(), 8s);
        EXPECT_TRUE(later.ended);
        EXPECT_EQ(later.exitCode, 1);
        EXPECT_EQ(later.err.trimmed(), InstanceLaunch::unreachableMessage());
    }
    EXPECT_EQ(instance.state(), QProcess::Running);
    EXPECT_EQ(runningInstances(), 1);
}

// Two `--pin` starts at the same moment with none running: one becomes the instance, the other
// hands its files to it, and both pictures are pinned. A race: run a few times.
TEST_F(ProgramInstanceX11, TwoPinStartsAtOnceMakeOneInstanceThatPinsBoth)
{
    TrayPanel tray; // no notice about a missing tray holds requests back meanwhile
    ASSERT_TRUE(tray.start(environment()));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TestProcess& a = start({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, environment());
        TestProcess& b = start({QStringLiteral("--pin"), path(QStringLiteral("b.png"))}, environment());
        EXPECT_TRUE(runUntil([] { return shown(sizeA) == 1 && shown(sizeB) == 1; }, 20s)) << tree().toStdString();
        ASSERT_TRUE(runUntil([&] { return runningInstances() == 1; }, 10s));
        TestProcess& ended = a.state() == QProcess::NotRunning ? a : b;
        EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended.exitCode(), 0) << ended.readAllStandardError().toStdString();
        if (round == 0)
            screen(QStringLiteral("two-pin-starts"));
        TestProcess& instance = a.state() == QProcess::NotRunning ? b : a;
        instance.kill(); // its pins would have a quit ask first
        instance.waitForFinished(3000);
        ASSERT_TRUE(runUntil([] { return shown(sizeA) == 0 && shown(sizeB) == 0 && !claimed(); }, 10s));
    }
}

// A client that gave up on a stopped instance has hung up: when the instance goes on, what it
// asked is not done, and asking again pins one picture, not two.
TEST_F(ProgramInstanceX11, ARequestWhoseClientGaveUpIsNotDone)
{
    TrayPanel tray; // no notice about a missing tray holds requests back meanwhile
    ASSERT_TRUE(tray.start(environment()));
    TestProcess& instance = startInstance(environment());
    const Ended first = run({QStringLiteral("--pin"), path(QStringLiteral("b.png"))}, environment(), 5s);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_TRUE(runUntil([] { return shown(sizeB) == 1; }, 10s));

    const pid_t stopped = pid_t(instance.processId());
    ASSERT_GT(stopped, 0) << "the instance is gone";
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    ASSERT_TRUE(runUntil([&] { return ProcessStat::of(stopped).state == 'T'; }, 5s)) << "not stopped: " << ProcessStat::of(stopped).state;
    const Ended gaveUp = run({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, environment(), 15s);
    EXPECT_TRUE(gaveUp.ended);
    EXPECT_EQ(gaveUp.exitCode, 1);
    EXPECT_EQ(gaveUp.err.trimmed(), PinRequestClient::noAnswerMessage());
    ::kill(stopped, SIGCONT);
    // The program takes requests in turn and refuses one while another imports: once a later
    // request's pin is shown, the one given up on was either done before it or never.
    int pinnedB = 1;
    const auto barrier = [&] {
        const Ended later = run({QStringLiteral("--pin"), path(QStringLiteral("b.png"))}, environment(), 15s);
        EXPECT_EQ(later.exitCode, 0) << later.err.toStdString();
        ++pinnedB;
        EXPECT_TRUE(runUntil([&] { return shown(sizeB) == pinnedB; }, 10s));
    };
    barrier();
    EXPECT_EQ(shown(sizeA), 0) << "the request the client gave up on was done";

    const Ended retry = run({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, environment(), 5s);
    EXPECT_EQ(retry.exitCode, 0) << retry.err.toStdString();
    EXPECT_TRUE(runUntil([] { return shown(sizeA) >= 1; }, 10s));
    barrier();
    EXPECT_EQ(shown(sizeA), 1);
}

// Names are bytes: a name from an old archive in GBK is pinned by `--pin`, as a path and as a
// file: URI; a URI that hides a NUL names no file.
TEST_F(ProgramInstanceX11, ANameThatIsNotUtf8IsPinnedAndOneWithANulIsRefused)
{
    // "你好.png" in GBK: Qt cannot name the file, the shell can.
    const QByteArray gbk = QFile::encodeName(files.path()) + "/\xc4\xe3\xba\xc3.png";
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$1\" \"$(printf '%s/\\304\\343\\272\\303.png' \"$2\")\""),
                                                       QStringLiteral("sh"), path(QStringLiteral("a.png")), files.path()}),
              0);
    // Qt cannot name the file, so the temporary folder could not remove it.
    const auto removeGbk = qScopeGuard([&] { ::unlink(gbk.constData()); });
    struct stat status {};
    ASSERT_EQ(::stat(gbk.constData(), &status), 0);
    TrayPanel tray; // no notice about a missing tray holds requests back meanwhile
    ASSERT_TRUE(tray.start(environment()));
    startInstance(environment());

    const auto pinWithShell = [&](const QString& argument) {
        TestProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(files.path());
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --pin \"$(printf \"$1\")\""), program(), argument});
        return finish(process, 10s);
    };
    const Ended plain = pinWithShell(QStringLiteral("\\304\\343\\272\\303.png"));
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_TRUE(runUntil([] { return shown(sizeA) == 1; }, 10s)) << "the GBK name was not pinned";
    const Ended uri = run({QStringLiteral("--pin"), QStringLiteral("file://") + QString::fromLatin1(gbk.toPercentEncoding("/"))}, environment(), 5s);
    EXPECT_EQ(uri.exitCode, 0) << uri.err.toStdString();
    EXPECT_TRUE(runUntil([] { return shown(sizeA) == 2; }, 10s));

    const Ended nul = run({QStringLiteral("--pin"), QUrl::fromLocalFile(path(QStringLiteral("b.png"))).toString() + QStringLiteral("%00.txt")},
                          environment(), 5s);
    EXPECT_EQ(nul.exitCode, 1);
    EXPECT_EQ(nul.err.trimmed(), PinServiceProvider::noFilesMessage());
    ASSERT_TRUE(programAndWindowManagerCaughtUp(home.socketPath(display())));
    EXPECT_EQ(shown(sizeB), 0) << "the path was cut at its NUL";
}

TEST_F(ProgramInstanceX11, TheCommandLineAnswersHelpUnknownOptionsAndAMissingDisplay)
{
    const Ended help = run({QStringLiteral("--help")}, environment(), 5s);
    EXPECT_TRUE(help.ended);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--pin"))) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const Ended unknown = run({QStringLiteral("--frobnicate")}, environment(), 5s);
    EXPECT_TRUE(unknown.ended);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("--frobnicate"))) << unknown.err.toStdString();

    QProcessEnvironment noDisplay = environment();
    noDisplay.remove(QStringLiteral("DISPLAY"));
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--pin"), path(QStringLiteral("a.png"))}}) {
        const Ended ended = run(arguments, noDisplay, 5s);
        EXPECT_TRUE(ended.ended);
        EXPECT_EQ(ended.exitCode, 1);
        EXPECT_EQ(ended.err, InstanceLaunch::noDisplayMessage() + QLatin1Char('\n'));
    }

    // A relative name from a working folder that was removed is never read against another one.
    TestProcess gone;
    gone.setProcessEnvironment(environment());
    gone.setWorkingDirectory(files.path());
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("mkdir gone && cd gone && rmdir ../gone && exec \"$0\" --pin a.png"),
                                      program()});
    const Ended relative = finish(gone, 5s);
    EXPECT_TRUE(relative.ended);
    EXPECT_EQ(relative.exitCode, 1);
    EXPECT_EQ(relative.err.trimmed(), PinRequestClient::noWorkingDirectoryMessage());
    EXPECT_EQ(runningInstances(), 0);
    EXPECT_FALSE(claimed());
}

// Without a tray host the program says so once, a few seconds after it started, and its icon
// docks when a tray comes.
TEST_F(ProgramInstanceX11, WithoutATrayItSaysSoOnceAndDocksWhenOneComes)
{
    TestProcess& instance = start({}, environment());
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(runUntil([] { return alertShown(); }, 15s)) << tree().toStdString();
    EXPECT_GE(since.elapsed(), 4000) << "a tray may come a little after the program";
    QThread::msleep(300);
    screen(QStringLiteral("no-tray-notice"));
    ASSERT_TRUE(pressProgramNoticeButton());
    ASSERT_TRUE(runUntil([] { return !alertShown(); }, 5s));

    // Once said, the notice is done with (its timing is TrayAbsenceNotice's own test): nothing
    // says it again by the time the icon has docked in a tray that came later.
    TrayPanel tray;
    ASSERT_TRUE(tray.start(environment()));
    EXPECT_TRUE(runUntil([] { return TrayPanel::dockedIcon().has_value(); }, 10s)) << tree().toStdString();
    ASSERT_TRUE(programAndWindowManagerCaughtUp(home.socketPath(display())));
    EXPECT_EQ(instance.state(), QProcess::Running);
    EXPECT_FALSE(alertShown()) << "said twice";
}

// Any X client may own the display's claim. One that holds it with no instance running, one that
// publishes a socket of its own and one that publishes this user's socket of another display are
// each named for what they are, at once, and nothing is sent to what they published. One that
// takes the claim from the running instance and ends hands it back to the instance, so a start
// from a bare environment meets that instance rather than becoming a second one. Nobody who asks
// the instance for the claim's contents waits on it.
TEST_F(ProgramInstanceX11, AnotherClientHoldingTheClaimIsNamedAndTheInstanceTakesItBack)
{
    TrayPanel tray; // no notice about a missing tray holds requests back meanwhile
    ASSERT_TRUE(tray.start(environment()));
    // This user's instance of another display takes requests here.
    int otherDisplayRequests = 0;
    LocalStreamListener otherDisplay{[&](int descriptor) {
        ++otherDisplayRequests;
        ::close(descriptor);
    }};
    const QString otherSocket = QDir(home.dir.path()).filePath(InstanceChannel::socketName(QStringLiteral(":99")));
    ASSERT_TRUE(otherDisplay.listen(otherSocket));
    const QByteArray ownSocket = QFile::encodeName(QDir(shared.path()).filePath(InstanceChannel::socketName(display())));
    // Where this user's instance listens, with none running: a name anyone can foresee.
    const QByteArray instanceSocket = QFile::encodeName(QDir(home.dir.path()).filePath(InstanceChannel::socketName(display())));
    struct Case {
        const char* name;
        QByteArray published;
        bool anotherUser = false;
    };
    for (const Case& c : {Case{"holds it and publishes nothing", {}}, Case{"publishes a socket of its own", ownSocket},
                          Case{"publishes this user's socket of another display", QFile::encodeName(otherSocket)},
                          Case{"another user publishes where this user's instance would listen", instanceSocket, true}}) {
        SCOPED_TRACE(c.name);
        if (c.anotherUser && ::getuid() != 0) {
            std::cerr << "note: acting as another user needs root: \"" << c.name << "\" untried\n";
            continue;
        }
        TestProcess& peer = takeClaim(c.published, c.anotherUser);
        for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--pin"), path(QStringLiteral("a.png"))}}) {
            SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
            const Ended later = runServing(arguments, environment(), 10s);
            EXPECT_TRUE(later.ended);
            EXPECT_EQ(later.exitCode, 1);
            // Its own word that it did not wait for an instance that is not there: a start that
            // waits for the holder to publish and runs out of time says the instance is starting.
            EXPECT_EQ(later.err.trimmed(), InstanceLaunch::claimTakenMessage());
        }
        letGo(peer);
        EXPECT_EQ(otherDisplayRequests, 0) << "a request went to the instance of another display";
        ASSERT_TRUE(runUntil([] { return !claimed(); }, 5s));
    }

    TestProcess& instance = startInstance(environment());
    ASSERT_TRUE(runUntil([] { return published(); }, 5s));
    // Asking the instance for the claim's contents is refused at once, not left waiting.
    TestProcess asking;
    asking.setProcessEnvironment(environment());
    asking.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                           QString::fromLatin1(X11InstanceClaim::selectionName(::getuid()))});
    EXPECT_TRUE(asking.waitForFinished(3000)) << "the request for the claim was left unanswered";
    EXPECT_NE(asking.exitCode(), 0);
    asking.kill();
    asking.waitForFinished(1000);

    TestProcess& thief = takeClaim();
    const Ended whileTaken = runServing({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, environment(), 10s);
    EXPECT_EQ(whileTaken.err.trimmed(), InstanceLaunch::claimTakenMessage());
    letGo(thief);
    EXPECT_TRUE(runUntil([] { return published(); }, 5s)) << "the instance did not take its claim back";

    // Bare, and spelling the display as "unix:N" where the instance read ":N".
    const QProcessEnvironment bare = bareEnvironment(QStringLiteral("unix") + display());
    const Ended menu = run({}, bare, 8s);
    EXPECT_TRUE(menu.ended) << "a start from a bare environment ran on as a second instance";
    EXPECT_EQ(menu.exitCode, 0) << menu.err.toStdString();
    EXPECT_TRUE(runUntil([] { return menuShown(); }, 5s));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(runUntil([] { return !menuShown(); }, 5s));
    EXPECT_EQ(instance.state(), QProcess::Running);
    EXPECT_EQ(runningInstances(), 1);
}

// Pictures that take a while to import at launch do not hold other starts back: the instance
// takes requests as soon as it listens, its menu opens at once, and a `--pin` start that came
// meanwhile (it lost the race to be the instance) has its pictures pinned after the launch's own.
TEST_F(ProgramInstanceX11, ALaunchImportHoldsNoOtherStartBack)
{
    TrayPanel tray; // no notice about a missing tray holds requests back meanwhile
    ASSERT_TRUE(tray.start(environment()));
    // Noise does not compress: each picture takes its time to read and show. Each its own file
    // (the import takes two names of one file for one picture).
    const QSize big(4000, 3000);
    QImage noise(big, QImage::Format_RGB32);
    QStringList launch{QStringLiteral("--pin")};
    quint32 seed = 12345;
    for (int i = 0; i < bigPictures; ++i) {
        for (int y = 0; y < big.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < big.width(); ++x)
                line[x] = (seed = seed * 1664525u + 1013904223u) >> 8;
        }
        launch << path(QStringLiteral("big%1.png").arg(i));
        ASSERT_TRUE(noise.save(launch.back(), "PNG", 100));
    }

    TestProcess& instance = start(launch, environment());
    ASSERT_TRUE(runUntil([&] { return published() || instance.state() == QProcess::NotRunning; }, 15s));
    const int bigShownAtPublication = bigPinsShown();
    EXPECT_LT(bigShownAtPublication, bigPictures) << "published only once the launch's pictures were pinned";

    // The later start is answered while the launch's pictures are still being pinned (they take
    // seconds; the answer, a fraction of one): the server shows some still missing after it.
    const int bigShownBeforeMenu = bigPinsShown();
    const Ended menu = run({}, environment(), 8s);
    EXPECT_EQ(menu.exitCode, 0) << menu.err.toStdString();
    if (bigShownBeforeMenu <= bigPictures - 2)
        EXPECT_LT(bigPinsShown(), bigPictures) << "the menu waited for the launch's import";
    else
        std::cerr << "note: the launch's import was nearly done before the menu's start\n";
    // A `--pin` start that lost the race is taken while the launch's pictures are pinned: it
    // waits, saying so, and ends once its own picture goes to be pinned, after them.
    const bool importRanMeanwhile = bigPinsShown() < bigPictures;
    TestProcess& loser = start({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, environment());
    QString loserSaid;
    runUntil(
        [&] {
            loserSaid += QString::fromLocal8Bit(loser.readAllStandardError());
            return loserSaid.contains(LaunchPinRequests::waitsForEarlierMessage()) || loser.state() == QProcess::NotRunning;
        },
        8s);
    if (importRanMeanwhile && bigPinsShown() < bigPictures) {
        EXPECT_TRUE(loserSaid.contains(LaunchPinRequests::waitsForEarlierMessage())) << loserSaid.toStdString();
    }
    EXPECT_TRUE(runUntil([] { return menuShown(); }, 5s));
    screen(QStringLiteral("launch-import-menu"));
    // The menu closes by Escape once it holds the keyboard: pins that appear meanwhile may keep
    // it from the menu a moment.
    ASSERT_TRUE(runUntil(programMenuTakesKeys, 10s)) << "the menu never took the keys";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([] { return !menuShown(); }, 10s));

    EXPECT_TRUE(runUntil([&] { return bigPinsShown() == bigPictures && shown(sizeA) == 1; }, 30s)) << tree().toStdString();
    const Ended loserEnded = finish(loser, 10s);
    EXPECT_EQ(loserEnded.exitCode, 0) << (loserSaid + loserEnded.err).toStdString();
    if (!importRanMeanwhile)
        std::cerr << "note: the launch's import ended before the later start: its holding went untried\n";
    screen(QStringLiteral("launch-import"));
    // Once it is idle, a request meets the road as it is: pinned.
    const Ended later = run({QStringLiteral("--pin"), path(QStringLiteral("b.png"))}, environment(), 8s);
    EXPECT_EQ(later.exitCode, 0) << later.err.toStdString();
    EXPECT_TRUE(runUntil([] { return shown(sizeB) == 1; }, 10s));
    EXPECT_EQ(runningInstances(), 1);
}

// A start made while the program quits waits for it to go and is the program then: its file is
// pinned, and it never reads that the program runs and cannot be reached, or does not answer.
// The start comes 5 to 40 ms after the signal: as the quit is approved, while the socket goes,
// while the clipboard is handed over, while the process ends.
TEST_F(ProgramInstanceX11, AStartWhileTheProgramQuitsTakesOverAndPinsItsFile)
{
    constexpr int rounds = 12;
    QStringList failures;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        TestProcess& instance = start({}, environment());
        ASSERT_TRUE(runUntil([&] { return published() || instance.state() == QProcess::NotRunning; }, 15s));
        ASSERT_EQ(instance.state(), QProcess::Running);
        instance.terminate();
        QThread::msleep(5 + round * 35 / (rounds - 1));
        TestProcess& later = start({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, environment());
        // Pinned by the start that took over; or the start ended (with no one else to hand to).
        runUntil([&] { return shown(sizeA) == 1 || later.state() == QProcess::NotRunning; }, 15s);
        const Ended quit = finish(instance, 10s);
        EXPECT_EQ(quit.exitCode, 0) << "the instance asked to quit did not end well";
        if (later.state() == QProcess::NotRunning) {
            const Ended ended = finish(later, 0ms);
            failures << QStringLiteral("round %1 (%2 ms): exit %3 %4")
                            .arg(round).arg(5 + round * 35 / (rounds - 1)).arg(ended.exitCode).arg(ended.err.trimmed());
            continue;
        }
        EXPECT_TRUE(runUntil([] { return shown(sizeA) == 1; }, 10s)) << "the start that took over pinned nothing";
        // The next round on a free display: the pin makes a quit ask first, so it is killed.
        later.kill();
        later.waitForFinished(5000);
        ASSERT_TRUE(runUntil([] { return !claimed() && shown(sizeA) == 0; }, 10s));
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << rounds << " starts failed:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

// This machine's X server reached over TCP is the display its local socket serves: an instance
// started with "localhost:N" or "127.0.0.1:N" takes the requests of later starts that spell it
// ":N", "unix:N" or over TCP the other way, and the reverse.
TEST_F(ProgramInstanceX11, OneInstanceWhateverSpellingOfTheDisplayStartedIt)
{
    XvfbServer tcpServer;
    XvfbOptions options;
    options.tcp = true;
    options.width = 800;
    options.height = 600;
    ASSERT_TRUE(tcpServer.start(options)) << "no Xvfb listening on TCP";
    const QString number = tcpServer.display().mid(1);
    const auto spelt = [&](const QString& spelling) {
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("DISPLAY"), spelling.arg(number));
        return environment;
    };
    const auto pinsShown = [&](QSize size) {
        QByteArray tree;
        tcpServer.run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, &tree);
        return int(QString::fromUtf8(tree).count(QStringLiteral("(\"vorlith\" \"Vorlith\")  %1x%2+").arg(size.width()).arg(size.height())));
    };
    // The instance's socket in its runtime folder, whatever it is named.
    const auto listening = [&] { return socketFileMade(); };
    struct Round {
        QString instance;
        QStringList later;
    };
    const std::vector<Round> rounds{
        {QStringLiteral("localhost:%1"), {QStringLiteral(":%1"), QStringLiteral("unix:%1"), QStringLiteral("127.0.0.1:%1")}},
        {QStringLiteral("127.0.0.1:%1"), {QStringLiteral(":%1.0"), QStringLiteral("localhost:%1")}},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.instance.toStdString());
        TestProcess& instance = start({}, spelt(round.instance));
        ASSERT_TRUE(runUntil([&] { return listening() || instance.state() == QProcess::NotRunning; }, 15s))
            << finish(instance, 0ms).err.toStdString();
        ASSERT_EQ(instance.state(), QProcess::Running) << finish(instance, 0ms).err.toStdString();
        int pinned = 0;
        for (const QString& spelling : round.later) {
            SCOPED_TRACE(spelling.toStdString());
            const Ended pin = run({QStringLiteral("--pin"), path(QStringLiteral("a.png"))}, spelt(spelling), 8s);
            EXPECT_TRUE(pin.ended) << "a later start ran on as a second instance";
            EXPECT_EQ(pin.exitCode, 0) << pin.err.toStdString();
            ++pinned;
            EXPECT_TRUE(runUntil([&] { return pinsShown(sizeA) == pinned; }, 10s));
        }
        EXPECT_EQ(instance.state(), QProcess::Running);
        EXPECT_EQ(runningInstances(), 1);
        instance.kill();
        instance.waitForFinished(5000);
        // What the killed instance left: the next one is seen listening by its own socket.
        for (const QString& name : QDir(home.dir.path()).entryList({QStringLiteral("vorlith-*.socket")}, QDir::System))
            QFile::remove(home.dir.filePath(name));
        ASSERT_TRUE(runUntil([&] { return pinsShown(sizeA) == 0; }, 10s));
    }
}

} // namespace
