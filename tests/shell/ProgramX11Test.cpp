// The vorlith program as a user meets it: started under a private X server with openbox and a
// trayer panel, driven with xdotool, its windows read back with xwininfo and the screen.
#include "app/base/AppIcon.h"
#include "app/base/BundleInfo.h"
#include "app/shell/coordinator/AppCoordinator.h"
#include "platform/x11/X11ApplicationFocus.h"
#include "platform/x11/X11FloatingWindows.h"
#include "settings/OtherKeyGrabber.h"
#include "support/ForeignTypingWindow.h"
#include "support/ProcessStat.h"
#include "support/ProgramHome.h"
#include "support/ProgramWindows.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"
#include "support/X11Environment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

QProcessEnvironment sessionEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), X11Environment::server()->display());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// The program and, when asked, a trayer panel at the top right.
struct Session {
    QTemporaryDir home;
    TrayPanel tray;
    TestProcess program;

    Session() { QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }

    ~Session()
    {
        endProcess(program);
    }

    void startTrayer() { ASSERT_TRUE(tray.start(sessionEnvironment(home))); }

    void startProgram()
    {
        program.setProcessEnvironment(sessionEnvironment(home));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VORLITH_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
    }

    // Where the program takes later starts' requests.
    QString socketPath() const
    {
        return ProgramHome::socketIn(home.path(), X11Environment::server()->display());
    }

    static QString tree() { return TrayPanel::tree(); }
    static std::optional<QPoint> dockedIcon() { return TrayPanel::dockedIcon(); }

    static std::optional<QString> visibleWindow(const QString& name)
    {
        QByteArray out;
        if (X11Environment::server()->run(QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name},
                                          &out) != 0)
            return std::nullopt;
        const QString id = QString::fromUtf8(out).trimmed();
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id.split(QLatin1Char('\n')).first());
    }

    // The id of the shown window named `name`, asked until the search names it: xdotool's
    // search comes back empty when a window it walks past goes meanwhile. Empty, with a
    // failure, when none shows.
    static QString shownWindow(const QString& name)
    {
        std::optional<QString> id;
        if (!runUntil([&] { return (id = visibleWindow(name)).has_value(); }, 5s))
            ADD_FAILURE() << "no shown window named " << name.toStdString();
        return id.value_or(QString());
    }

    static int xdotool(const QStringList& arguments) { return X11Environment::server()->run(QStringLiteral("xdotool"), arguments); }

    void click(const QPoint& at, int button)
    {
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                           QString::number(button)}),
                  0);
    }

    static bool menuShown() { return programMenuShown(); }

    static void screen(const QString& name)
    {
        saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("program-x11-") + name);
    }

    // The shared libraries mapped into the program now.
    QString mappedFiles() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
    }

    qint64 cpuTicks() const { return ProcessStat::of(program.processId()).cpuTicks; }
};

} // namespace

TEST(ProgramX11, DocksOpensItsMenuShowsAboutAndQuits)
{
    Session s;
    s.startTrayer();
    s.startProgram();
    ASSERT_TRUE(runUntil([] { return Session::dockedIcon().has_value(); }, 10s)) << Session::tree().toStdString();
    const QPoint icon = *Session::dockedIcon() + QPoint(11, 11);

    // Idle: no work while nothing happens, once the warm start after launch has finished (on a
    // loaded machine it can still be running seconds in: half a second without any time used
    // may only mean that it, or the X server it waits for, waited for a processor all along).
    const auto waiting = [&] {
        return ProcessStat::anyThreadRunnable(s.program.processId())
            || ProcessStat::anyThreadRunnable(X11Environment::server()->pid());
    };
    qint64 settled = s.cpuTicks();
    for (int i = 0, quiet = 0; i < 60 && quiet < 2; ++i) {
        QThread::msleep(500);
        const qint64 now = s.cpuTicks();
        quiet = now == settled && !waiting() ? quiet + 1 : 0;
        settled = now;
    }
    const qint64 before = s.cpuTicks();
    QThread::msleep(5000);
    EXPECT_LE(s.cpuTicks() - before, 5) << "ticks of CPU in 5 s of idling";
    // The network libraries come with the update checker's module, loaded only when a feed is
    // configured: they would cost every launch milliseconds in the loader.
    if (BundleInfo::main().value(QString::fromLatin1(BundleInfo::feedURLKey)).toString().isEmpty()) {
        const QString maps = s.mappedFiles();
        ASSERT_FALSE(maps.isEmpty());
        EXPECT_FALSE(maps.contains(QStringLiteral("libQt6Network"))) << "the network library is loaded";
        EXPECT_FALSE(maps.contains(QStringLiteral("libvorlith-feed"))) << "the update module is loaded";
    }

    s.click(icon, 1);
    ASSERT_TRUE(runUntil(programMenuTakesKeys, 10s));
    Session::screen(QStringLiteral("menu"));
    // Up from nothing selects the last item ("退出 Vorlith"); once more, "关于 Vorlith".
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(runUntil([] { return Session::visibleWindow(QStringLiteral("关于 Vorlith")).has_value(); }, 5s));
    Session::screen(QStringLiteral("about"));
    const QString about = Session::shownWindow(QStringLiteral("关于 Vorlith"));
    Session::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), about});
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([] { return !Session::visibleWindow(QStringLiteral("关于 Vorlith")).has_value(); }, 5s));
    EXPECT_EQ(s.program.state(), QProcess::Running);

    // A second start opens the running one's menu at the pointer and ends at once.
    ASSERT_EQ(Session::xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")}), 0);
    TestProcess second;
    second.setProcessEnvironment(sessionEnvironment(s.home));
    second.start(QStringLiteral(VORLITH_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(runUntil(programMenuTakesKeys, 10s));
    Session::screen(QStringLiteral("second-start-menu"));
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([] { return !Session::menuShown(); }, 5s));

    // The right button opens the same menu; its last item quits.
    s.click(icon, 3);
    ASSERT_TRUE(runUntil(programMenuTakesKeys, 10s));
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(s.program.waitForFinished(5000));
    EXPECT_EQ(s.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.program.exitCode(), 0);
}

// No tray at first: the program says so after a few seconds. A tray host that starts then
// docks the icon, and the notice, no longer true, goes with it.
TEST(ProgramX11, DocksWhenTheTrayComesLaterAndQuitsOnSigterm)
{
    Session s;
    s.startProgram();
    // The program's own notice (no notification service runs here), a dialog as its alerts are.
    const auto noticeShown = [] { return !programAlertWindows().isEmpty(); };
    ASSERT_TRUE(runUntil(noticeShown, 15s)) << Session::tree().toStdString();
    EXPECT_FALSE(Session::dockedIcon());
    s.startTrayer();
    ASSERT_TRUE(runUntil([] { return Session::dockedIcon().has_value(); }, 10s)) << Session::tree().toStdString();
    EXPECT_TRUE(runUntil([&] { return !noticeShown(); }, 5s)) << "the notice outlived the missing tray";
    QThread::msleep(300);
    Session::screen(QStringLiteral("tray-came-notice-gone"));
    s.program.terminate();
    ASSERT_TRUE(s.program.waitForFinished(5000));
    EXPECT_EQ(s.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.program.exitCode(), 0);
}

// A termination while the start's notice about an unreadable settings file waits for its
// button: the notice ends and so does the program, as a logout expects.
TEST(ProgramX11, SigtermWhileTheSettingsNoticeWaitsEndsTheProgram)
{
    Session s;
    ASSERT_TRUE(QDir().mkpath(s.home.filePath(QStringLiteral("config/Tolvane"))));
    QFile settings(s.home.filePath(QStringLiteral("config/Tolvane/settings.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("{\"schemaVersion\": 3, \"shortcut\": ");
    settings.close();
    s.startProgram();
    ASSERT_TRUE(runUntil([] { return Session::visibleWindow(QStringLiteral("^Vorlith$")).has_value(); }, 10s))
        << Session::tree().toStdString();
    QThread::msleep(300);
    s.program.terminate();
    ASSERT_TRUE(s.program.waitForFinished(5000)) << "the notice held the program";
    EXPECT_EQ(s.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.program.exitCode(), 0);
}

// The alert comes while the user types in another program (a start from autostart): that
// program keeps the keyboard and every key typed there arrives there; none answers the alert,
// which waits for a click on its own button.
TEST(ProgramX11, HotKeyHeldElsewhereIsToldOnceAndMarkedInTheMenu)
{
    OtherKeyGrabber other;
    ASSERT_EQ(other.grab(67, 0), 0); // F1
    ForeignTypingWindow terminal(QRect(60, 400, 300, 200), "terminal");
    Session s;
    s.startTrayer();
    ASSERT_TRUE(runUntil(
        [&] {
            s.click(terminal.centre(), 1);
            return runUntil([&] { return terminal.hasKeyboard(); }, 1s);
        },
        10s))
        << "the other program never got the keyboard";
    s.startProgram();
    ASSERT_TRUE(runUntil([] { return Session::dockedIcon().has_value(); }, 10s));
    auto alertShown = [] { return !programAlertWindows().isEmpty(); };
    ASSERT_TRUE(runUntil(alertShown, 5s)) << Session::tree().toStdString();
    Session::screen(QStringLiteral("hotkey-alert"));
    // A dialog's frame: nothing to maximise (openbox still offers every dialog a minimise).
    EXPECT_EQ(frameActionOffered(programAlertWindows().value(0).toUInt(), FrameAction::maximise), QString());

    Session::xdotool({QStringLiteral("type"), QStringLiteral("hello there")});
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(runUntil([&] { return terminal.typed() == QStringLiteral("hello there\n"); }, 5s))
        << "typed there: " << terminal.typed().toStdString();
    EXPECT_TRUE(terminal.hasKeyboard()) << "the alert took the keyboard";
    EXPECT_TRUE(alertShown()) << "a key typed into the other program answered the alert";
    EXPECT_FALSE(keyboardGrabbedElsewhere()) << "the alert holds the keyboard";
    Session::screen(QStringLiteral("hotkey-alert-typing-elsewhere"));

    // The user comes to the alert: one click on its button answers it.
    ASSERT_TRUE(pressProgramNoticeButton());
    ASSERT_TRUE(runUntil([&] { return !alertShown(); }, 5s)) << "one click did not answer the alert";
    EXPECT_EQ(terminal.typed(), QStringLiteral("hello there\n"));

    s.click(*Session::dockedIcon() + QPoint(11, 11), 1);
    ASSERT_TRUE(runUntil(programMenuTakesKeys, 10s)) << Session::tree().toStdString();
    QThread::msleep(200);
    Session::screen(QStringLiteral("hotkey-menu"));
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_EQ(s.program.state(), QProcess::Running);
}

TEST(ApplicationFocusX11, RestoreAsksTheWindowManagerAndChangesAreReported)
{
    QWidget first;
    auto second = std::make_unique<QWidget>();
    for (QWidget* window : {&first, second.get()}) {
        window->resize(200, 120);
        window->show();
    }
    X11ApplicationFocus focus;
    std::vector<quint32> reported;
    focus.onChanged = [&](const std::optional<FrontApplication>& front) {
        if (front)
            reported.push_back(front->window);
    };
    focus.watchChanges();
    auto activeIs = [&](QWidget& window) {
        const std::optional<FrontApplication> front = focus.frontApplication();
        return front && front->window == quint32(window.winId());
    };
    second->activateWindow();
    ASSERT_TRUE(runUntil([&] { return activeIs(*second); }, 5s));
    focus.restore(FrontApplication{std::nullopt, quint32(first.winId()), std::nullopt});
    ASSERT_TRUE(runUntil([&] { return activeIs(first); }, 5s));
    ASSERT_TRUE(runUntil([&] { return !reported.empty() && reported.back() == quint32(first.winId()); }, 5s));
    // A window that is gone is not asked for: restore finds it gone on the server and sends
    // nothing. What it would have sent went out on the watch's own connection, whose next
    // question (the active window) the server answers after it; the window manager, had it been
    // asked, has handled every event before the caught-up check's.
    const quint32 gone = quint32(second->winId());
    second.reset();
    focus.restore(FrontApplication{std::nullopt, gone, std::nullopt});
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_TRUE(activeIs(first));
    // The keyboard focus, read from the server: in our window, then, once that window has
    // gone, elsewhere (Qt hears of it only later).
    ASSERT_TRUE(runUntil([&] { return focus.keyboardFocusIsOurs(); }, 5s));
    first.hide();
    EXPECT_TRUE(runUntil([&] { return !focus.keyboardFocusIsOurs(); }, 5s));
}

// Waiting for the server runs no event loop: giving the keyboard back runs inside a capture's
// teardown, and the lease's flush while a capture begins, where a queued call, a timer or a
// socket's request (a second start's menu, a `--pin`, SIGTERM's quit review) would act on what
// is half taken apart.
TEST(ApplicationFocusX11, WaitingForTheServerRunsNoEvents)
{
    QWidget window;
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5s));
    X11ApplicationFocus focus;
    X11FloatingWindows windows;
    struct Wait {
        const char* name;
        std::function<void()> wait;
    };
    const Wait waits[] = {
        {"restore", [&] { focus.restore(FrontApplication{std::nullopt, quint32(window.winId()), std::nullopt}); }},
        {"flush", [&] { windows.flush(); }},
    };
    for (const Wait& each : waits) {
        bool queued = false;
        bool timed = false;
        QMetaObject::invokeMethod(qApp, [&] { queued = true; }, Qt::QueuedConnection);
        QTimer::singleShot(0, qApp, [&] { timed = true; });
        each.wait();
        EXPECT_FALSE(queued) << each.name << " ran a queued call";
        EXPECT_FALSE(timed) << each.name << " ran a timer";
        EXPECT_TRUE(runUntil([&] { return queued && timed; }, 5s));
    }
}

namespace {

// A settings file whose capture chord is a letter chord: Ctrl+Shift+A.
void writeLetterChordSettings(const QTemporaryDir& home)
{
    QDir().mkpath(home.filePath(QStringLiteral("config/Tolvane")));
    QFile settings(home.filePath(QStringLiteral("config/Tolvane/settings.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"schemaVersion":3,"shortcut":{"keyCode":0,"modifiers":768,"label":"Ctrl+Shift+A"},)"
                   R"("pinShortcut":{"keyCode":120,"modifiers":0,"label":"F2"},"format":"PNG",)"
                   R"("launchAtLogin":false,"loginItemInitialized":true,"automaticUpdateChecks":false})");
}

// Whether a client holds Ctrl+Shift+A on the root: another program's grab of it is refused.
bool letterChordHeld()
{
    constexpr xcb_keycode_t a = 38;
    return OtherKeyGrabber().heldElsewhere(a, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
}

// The program's capture overlays on the one screen.
int overlaysShown()
{
    return programOverlaysShown(QGuiApplication::primaryScreen()->geometry().width());
}

// Opens the program's menu at the pointer (a second start), types `keys` into it once it takes
// them, and waits for `happened`.
bool chooseFromMenu(const QTemporaryDir& home, const QStringList& keys, const std::function<bool()>& happened)
{
    // A second start before the program listens would become the program itself.
    const auto listening = [&] {
        return !QDir(home.path()).entryList({QStringLiteral("vorlith-*.socket")}, QDir::System | QDir::Hidden).isEmpty();
    };
    if (!runUntil(listening, 20s)) {
        ADD_FAILURE() << "the program never listened for later starts";
        return false;
    }
    TestProcess second;
    second.setProcessEnvironment(sessionEnvironment(home));
    second.start(QStringLiteral(VORLITH_PROGRAM), {});
    // A start on a loaded machine under the sanitizers can take seconds of its own.
    if (!second.waitForFinished(15000) || second.exitCode() != 0) {
        ADD_FAILURE() << "the second start failed";
        return false;
    }
    if (!runUntil(programMenuTakesKeys, 10s)) {
        ADD_FAILURE() << "the menu never took the keyboard";
        return false;
    }
    Session::xdotool(QStringList{QStringLiteral("key")} + keys);
    return runUntil(happened, 10s);
}

// Presses Ctrl+Shift+A, which the program holds, waits for the overlays, then ends the capture
// with Esc.
bool captureByTheLetterChord()
{
    if (!runUntil(letterChordHeld, 10s)) {
        ADD_FAILURE() << "the program does not hold its chord";
        return false;
    }
    Session::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+a")});
    const bool shown = runUntil([] { return overlaysShown() > 0; }, 10s);
    // The overlays take the keyboard as they show.
    if (shown && !runUntil(keyboardGrabbedElsewhere, 10s))
        ADD_FAILURE() << "the overlays never took the keyboard";
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    return shown && runUntil([] { return overlaysShown() == 0; }, 10s);
}

bool windowShown(const QString& name)
{
    return Session::visibleWindow(name).has_value();
}

} // namespace

// A capture chord that is not a function key is let go while a window of ours has the keyboard,
// and taken back when that window goes, whatever closed it: About by Escape, the settings
// window by its cancel and by its save.
TEST(ProgramX11, ALetterCaptureChordComesBackWhenOurWindowCloses)
{
    Session s;
    s.startTrayer(); // a missing tray's notice would take the keyboard from the windows under test
    writeLetterChordSettings(s.home);
    s.startProgram();
    ASSERT_TRUE(runUntil(letterChordHeld, 10s)) << "the program never took its chord";
    ASSERT_EQ(Session::xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")}), 0);

    // "关于 Vorlith": the second item from the bottom.
    const QString aboutTitle = QStringLiteral("关于 Vorlith");
    ASSERT_TRUE(chooseFromMenu(s.home, {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")},
                               [&] { return windowShown(aboutTitle); }));
    EXPECT_TRUE(runUntil([] { return !letterChordHeld(); }, 5s)) << "held while About has the keyboard";
    Session::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Session::shownWindow(aboutTitle)});
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([&] { return !windowShown(aboutTitle); }, 5s));
    EXPECT_TRUE(runUntil(letterChordHeld, 5s)) << "not taken back after About closed";
    EXPECT_TRUE(captureByTheLetterChord());

    // "设置…", the fourth from the bottom: cancelled with Escape, then saved with Return.
    const QString settingsTitle = QStringLiteral("Vorlith 设置");
    for (const char* close : {"Escape", "Return"}) {
        SCOPED_TRACE(close);
        ASSERT_TRUE(chooseFromMenu(s.home,
                                   {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                                    QStringLiteral("Return")},
                                   [&] { return windowShown(settingsTitle); }));
        EXPECT_TRUE(runUntil([] { return !letterChordHeld(); }, 5s)) << "held while the settings window has the keyboard";
        Session::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Session::shownWindow(settingsTitle)});
        Session::xdotool({QStringLiteral("key"), QString::fromLatin1(close)});
        ASSERT_TRUE(runUntil([&] { return !windowShown(settingsTitle); }, 5s));
        EXPECT_TRUE(runUntil(letterChordHeld, 5s)) << "not taken back after the settings window closed";
        EXPECT_TRUE(captureByTheLetterChord());
    }
    EXPECT_EQ(s.program.state(), QProcess::Running);
}

// The chords the menu shows beside "设置…" and "退出 Vorlith" work while it is open.
TEST(ProgramX11, TheMenusChordsOpenTheSettingsAndQuit)
{
    Session s;
    s.startTrayer();
    s.startProgram();
    ASSERT_TRUE(runUntil([] { return Session::dockedIcon().has_value(); }, 10s)) << Session::tree().toStdString();
    const QString settingsTitle = QStringLiteral("Vorlith 设置");
    // Opens the tray's menu, presses `chord` once the menu takes it, and waits for `happened`.
    const auto pressInMenu = [&](const QString& chord, const std::function<bool()>& happened) {
        s.click(*Session::dockedIcon() + QPoint(11, 11), 1);
        if (!runUntil(programMenuTakesKeys, 10s)) {
            ADD_FAILURE() << "the menu never took the keyboard";
            return false;
        }
        Session::screen(QStringLiteral("menu-before-") + chord);
        Session::xdotool({QStringLiteral("key"), chord});
        return runUntil(happened, 10s);
    };
    ASSERT_TRUE(pressInMenu(QStringLiteral("ctrl+comma"), [&] { return windowShown(settingsTitle); }));
    QThread::msleep(300);
    Session::screen(QStringLiteral("settings-by-chord"));
    Session::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Session::shownWindow(settingsTitle)});
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([&] { return !windowShown(settingsTitle); }, 5s));

    ASSERT_TRUE(pressInMenu(QStringLiteral("ctrl+q"), [&] { return s.program.state() == QProcess::NotRunning; }));
    EXPECT_EQ(s.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.program.exitCode(), 0);
}

namespace {

QString property(const QString& window, const QString& name)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name}, &out);
    return QString::fromUtf8(out);
}

bool iconic(const QString& window)
{
    return property(window, QStringLiteral("WM_STATE")).contains(QStringLiteral("window state: Iconic"));
}

// The window the window manager says is active: ours when `window` is it.
bool active(const QString& window)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}, &out);
    const QString id = QString::fromUtf8(out).section(QLatin1Char('#'), 1).trimmed();
    return !id.isEmpty() && id.toULongLong(nullptr, 16) == window.toULongLong();
}

} // namespace

// About and the settings window, minimised by the window manager, come back normal, in front
// and with the keyboard when chosen again from the menu. Neither is offered as a window to
// maximise or resize; both carry the program's icon for task bars and title bars.
TEST(ProgramX11, AMinimisedAboutOrSettingsWindowComesBackWhenChosenAgain)
{
    Session s;
    s.startTrayer(); // a missing tray's notice would take the keyboard from the windows under test
    s.startProgram();
    ASSERT_EQ(Session::xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")}), 0);
    struct Case {
        const char* title;
        QStringList keys; // the item, counted from the menu's bottom
    };
    const QString up = QStringLiteral("Up");
    const Case cases[] = {
        {"关于 Vorlith", {up, up, QStringLiteral("Return")}},
        {"Vorlith 设置", {up, up, up, up, QStringLiteral("Return")}},
    };
    for (const Case& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(chooseFromMenu(s.home, c.keys, [&] { return windowShown(title); }));
        // The window shown, asked again until a search names it: one of every window can name
        // first a window of that title that is going, and xdotool's search ends with nothing
        // when a window it walks past goes meanwhile (the second start's, as it exits).
        QString window;
        ASSERT_TRUE(runUntil([&] { return !(window = Session::visibleWindow(title).value_or(QString())).isEmpty(); }, 5s));
        // Read once the window manager has listed what it allows (it does so as it manages the
        // window, which may come after the window shows).
        QString allowed;
        runUntil([&] {
            allowed = property(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
            return allowed.contains(QStringLiteral("_NET_WM_ACTION_"));
        }, 5s);
        EXPECT_TRUE(allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << allowed.toStdString();
        EXPECT_FALSE(allowed.contains(QStringLiteral("MAXIMIZE"))) << allowed.toStdString();
        EXPECT_FALSE(allowed.contains(QStringLiteral("_NET_WM_ACTION_RESIZE"))) << allowed.toStdString();
        const QImage icon = windowIcon(window.toUInt());
        EXPECT_EQ(icon.size(), appIcon().size()) << "the window's icon";
        EXPECT_EQ(icon.pixel(icon.rect().center()), appIcon().convertToFormat(QImage::Format_ARGB32).pixel(icon.rect().center()));

        // Minimised once it is in front: the activation asked as it opened would bring it back.
        ASSERT_TRUE(runUntil([&] { return active(window); }, 5s)) << "never in front";
        ASSERT_EQ(Session::xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}), 0);
        ASSERT_TRUE(runUntil([&] { return iconic(window); }, 5s));
        ASSERT_TRUE(chooseFromMenu(s.home, c.keys, [&] { return !iconic(window); }));
        EXPECT_TRUE(runUntil([&] { return windowShown(title) && active(window); }, 5s)) << "not back in front";
        QThread::msleep(200);
        Session::screen(QStringLiteral("back-from-iconic-") + QString::number(&c - cases));
        Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(runUntil([&] { return !windowShown(title); }, 5s)) << "Escape did not reach it";
    }
}

namespace {

const QColor penRed(255, 59, 48); // the tools' default colour

// Whether the screen shows the pen's red near `at`.
bool redNear(const QPoint& at)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = shot.pixelColor(at + QPoint(dx, dy));
            if (std::abs(c.red() - penRed.red()) + std::abs(c.green() - penRed.green()) + std::abs(c.blue() - penRed.blue()) <= 30)
                return true;
        }
    return false;
}

QStringList pointerAt(const QPoint& at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

void dragWithPointer(const QPoint& from, const QPoint& to)
{
    QStringList arguments = pointerAt(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 8; ++step)
        arguments += pointerAt(from + (to - from) * step / 8);
    arguments += {QStringLiteral("mouseup"), QStringLiteral("1")};
    Session::xdotool(arguments);
}

} // namespace

// The capture chord Ctrl+Shift+A shares its key with the pen's `a`. Pressed briefly or held
// until the editor is up, its release goes to the hot-key grab, never to the editor: the first
// `a` after a region is the pen, not a press swallowed as the chord's.
TEST(ProgramX11, TheFirstToolKeyAfterALetterChordCaptureActs)
{
    Session s;
    s.startTrayer();
    writeLetterChordSettings(s.home);
    s.startProgram();
    ASSERT_TRUE(runUntil(letterChordHeld, 10s)) << "the program never took its chord";
    for (const int heldMs : {12, 500}) {
        SCOPED_TRACE(heldMs);
        Session::xdotool(pointerAt(QPoint(20, 20)));
        // Once the program holds the chord (again, after the capture before).
        ASSERT_TRUE(runUntil(letterChordHeld, 10s)) << "the program does not hold its chord";
        Session::xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+a"), QStringLiteral("sleep"),
                          QString::number(heldMs / 1000.0, 'f', 3), QStringLiteral("keyup"), QStringLiteral("a"),
                          QStringLiteral("keyup"), QStringLiteral("shift"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
        ASSERT_TRUE(runUntil([] { return overlaysShown() > 0; }, 10s)) << "the chord opened no capture";
        ASSERT_TRUE(runUntil(keyboardGrabbedElsewhere, 10s)) << "the overlays never took the keyboard";
        dragWithPointer(QPoint(60, 50), QPoint(460, 350));
        ASSERT_TRUE(runUntil([] { return selectionHandleShownAt(QPoint(460, 350)); }, 10s)) << "no selection's handle at its corner";
        Session::xdotool({QStringLiteral("key"), QStringLiteral("a")}); // once: the pen
        dragWithPointer(QPoint(120, 200), QPoint(400, 210));
        const bool drawn = runUntil([] { return redNear(QPoint(260, 205)); }, 3s);
        Session::screen(QStringLiteral("pen-after-letter-chord-") + QString::number(heldMs));
        EXPECT_TRUE(drawn) << "the first `a` did not choose the pen";
        Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(runUntil([] { return overlaysShown() == 0; }, 10s));
    }
}

// A letter chord let go while the settings window had the keyboard, and taken by another
// program meanwhile, is refused when the window closes. Once the other program lets go, the
// next change (here the menu opening) takes it back: the chord starts captures again.
TEST(ProgramX11, AChordAnotherProgramTookWhileOurWindowWasOpenComesBackOnceFree)
{
    Session s;
    s.startTrayer();
    writeLetterChordSettings(s.home);
    s.startProgram();
    ASSERT_TRUE(runUntil(letterChordHeld, 10s)) << "the program never took its chord";
    ASSERT_EQ(Session::xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")}), 0);

    const QString settingsTitle = QStringLiteral("Vorlith 设置");
    const QString up = QStringLiteral("Up");
    ASSERT_TRUE(chooseFromMenu(s.home, {up, up, up, up, QStringLiteral("Return")}, [&] { return windowShown(settingsTitle); }));
    ASSERT_TRUE(runUntil([] { return !letterChordHeld(); }, 5s)) << "held while the settings window has the keyboard";
    OtherKeyGrabber other;
    constexpr xcb_keycode_t a = 38;
    constexpr uint16_t ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
    ASSERT_EQ(other.grab(a, ctrlShift), 0);
    Session::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Session::shownWindow(settingsTitle)});
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([&] { return !windowShown(settingsTitle); }, 5s));
    // The program asks for its chord back, is refused, and says so in a toast.
    EXPECT_TRUE(runUntil([] { return programToastSays(AppCoordinator::chordsResumeRefusedMessage()); }, 10s))
        << "no refusal was told as the window closed";
    other.ungrab(a, ctrlShift);

    // The menu opens and closes: a change. One later start opens it.
    TestProcess second;
    second.setProcessEnvironment(sessionEnvironment(s.home));
    second.start(QStringLiteral(VORLITH_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(15000) && second.exitCode() == 0) << "the later start failed";
    ASSERT_TRUE(runUntil(programMenuTakesKeys, 10s)) << "the menu never took the keyboard";
    Session::screen(QStringLiteral("menu-chord-back"));
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([] { return !Session::menuShown(); }, 5s));
    EXPECT_TRUE(runUntil(letterChordHeld, 5s)) << "the chord stays lost";
    EXPECT_TRUE(captureByTheLetterChord());
}

namespace {

// The program's alert-like windows on screen (its alerts and its own notice).
int noticesShown()
{
    return int(programAlertWindows().size());
}

// The window the window manager says is active, as xdotool reads it.
QString activeWindowId()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &out);
    return QString::fromUtf8(out).trimmed();
}

} // namespace

// Without a tray host the program says so once, a few seconds after launch, in a notice that
// takes no keyboard and holds nothing back: the window the user types in keeps the keyboard,
// the capture chord it names works, and another program's `--pin` is taken while it is up.
TEST(ProgramX11, TheMissingTraysNoticeTakesNoKeyboardAndHoldsNothing)
{
    QWidget typing; // another program's window, where the user types
    typing.setWindowTitle(QStringLiteral("typing"));
    typing.setGeometry(60, 400, 300, 200);
    typing.show();
    const QString typingId = QString::number(typing.winId());
    ASSERT_TRUE(runUntil(
        [&] {
            Session::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), typingId});
            return activeWindowId() == typingId && QGuiApplication::focusWindow() == typing.windowHandle();
        },
        10s));

    Session s;
    s.startProgram();
    ASSERT_TRUE(runUntil([] { return noticesShown() == 1; }, 15s)) << Session::tree().toStdString();
    // Whatever the program or the window manager does with the keyboard as the notice shows is
    // done by the time both have answered a later request.
    ASSERT_TRUE(programAndWindowManagerCaughtUp(s.socketPath()));
    Session::screen(QStringLiteral("no-tray-notice"));
    EXPECT_EQ(activeWindowId(), typingId) << "the notice took the keyboard";
    EXPECT_EQ(QGuiApplication::focusWindow(), typing.windowHandle()) << "the notice took the keyboard";

    // F1, as the notice says, held all along: one press opens a capture, ended by Escape.
    constexpr xcb_keycode_t f1 = 67;
    EXPECT_TRUE(OtherKeyGrabber().heldElsewhere(f1, 0)) << "F1 let go while the notice is up";
    Session::xdotool({QStringLiteral("mousemove"), QStringLiteral("20"), QStringLiteral("20")});
    EXPECT_TRUE(captureByF1(QGuiApplication::primaryScreen()->geometry().width())) << "F1 did nothing while the notice was up";
    Session::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([] { return overlaysShown() == 0; }, 10s));

    // Another program pins a picture.
    QImage picture(47, 29, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = s.home.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(file));
    TestProcess pin;
    pin.setProcessEnvironment(sessionEnvironment(s.home));
    pin.start(QStringLiteral(VORLITH_PROGRAM), {QStringLiteral("--pin"), file});
    ASSERT_TRUE(pin.waitForFinished(15000));
    EXPECT_EQ(pin.exitCode(), 0) << pin.readAllStandardError().toStdString();
    EXPECT_TRUE(runUntil([] { return Session::tree().contains(QStringLiteral("(\"vorlith\" \"Vorlith\")  47x29+")); }, 10s));

    ASSERT_TRUE(programAndWindowManagerCaughtUp(s.socketPath()));
    EXPECT_EQ(noticesShown(), 1) << "said again, or gone with the capture";
    EXPECT_EQ(s.program.state(), QProcess::Running);
}

// With an X display the program runs on X11 whatever Qt platform the session names: a
// session-wide Wayland choice (alone or with xcb after it) or offscreen still docks its icon in
// the tray and says nothing of a Wayland session.
TEST(ProgramX11, WhateverPlatformTheSessionNamesItRunsOnX11)
{
    Session s;
    s.startTrayer();
    for (const char* named : {"wayland", "wayland;xcb", "offscreen"}) {
        SCOPED_TRACE(named);
        QProcessEnvironment environment = sessionEnvironment(s.home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(named));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
        s.program.setProcessEnvironment(environment);
        s.program.start(QStringLiteral(VORLITH_PROGRAM), {});
        ASSERT_TRUE(s.program.waitForStarted());
        EXPECT_TRUE(runUntil([] { return Session::dockedIcon().has_value(); }, 10s)) << Session::tree().toStdString();
        EXPECT_TRUE(programAlertWindows().isEmpty()) << "an alert of a session it is not in";
        endProcess(s.program);
        ASSERT_TRUE(runUntil([] { return !Session::dockedIcon().has_value(); }, 10s)) << "the icon outlived the program";
    }
}

// Started in a Wayland session (through XWayland), the program runs on X11 as it always does:
// Qt is not left to try its Wayland platform first, which printed an English warning on the
// terminal where that platform is missing, and where it is installed would have left every X11
// layer of ours without a connection. It says the one true thing about the session.
TEST(ProgramX11, InAWaylandSessionItRunsOnX11AndSaysWhy)
{
    Session s;
    QProcessEnvironment environment = sessionEnvironment(s.home);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("vorlith-test-no-compositor"));
    s.program.setProcessEnvironment(environment);
    s.program.start(QStringLiteral(VORLITH_PROGRAM), {});
    ASSERT_TRUE(s.program.waitForStarted());
    ASSERT_TRUE(runUntil([] { return !programAlertWindows().isEmpty(); }, 10s)) << "no alert on the X display";
    Session::screen(QStringLiteral("wayland-session"));
    endProcess(s.program);
    const QString printed = QString::fromUtf8(s.program.readAllStandardError());
    EXPECT_FALSE(printed.contains(QStringLiteral("qt.qpa"))) << printed.toStdString();
}
