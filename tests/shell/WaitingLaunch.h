#pragma once

// The vorlith program started while another program holds F1, its capture chord: the launch's
// alert ("部分快捷键暂时无法使用") comes up without the keyboard and waits for an answer, while the
// user goes on asking things of the program (F2, `vorlith --pin`, the tray menu).

#include "app/shell/pinrequests/LaunchPinRequests.h"
#include "settings/OtherKeyGrabber.h"
#include "support/ProgramHome.h"
#include "support/ProgramWindows.h"
#include "support/RunningProgram.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"
#include "support/X11Environment.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <list>
#include <map>

namespace vorlith::test {

struct WaitingLaunch {
    ProgramHome home;
    TrayPanel tray;
    OtherKeyGrabber other;
    TestProcess program;
    std::list<TestProcess> starts; // `vorlith --pin` starts, in order

    ~WaitingLaunch()
    {
        for (TestProcess& start : starts)
            endProcess(start);
        // Its pins would have a quit ask first.
        program.kill();
        program.waitForFinished(3000);
        program.judge();
    }

    // The built program, or the one VORLITH_TEST_PROGRAM names (another build, to compare).
    static QString executable()
    {
        const QString other = qEnvironmentVariable("VORLITH_TEST_PROGRAM");
        return other.isEmpty() ? QStringLiteral(VORLITH_PROGRAM) : other;
    }

    QProcessEnvironment environment() const { return home.environment(X11Environment::server()->display()); }
    QString socketPath() const { return home.socketPath(X11Environment::server()->display()); }

    // An unreadable settings file: a second alert ("设置需要检查") follows the first.
    void corruptSettings() const
    {
        QFile settings(home.dir.filePath(QStringLiteral("config/Tolvane/settings.json")));
        if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            settings.write("{\"schemaVersion\": 3, \"shortcut\": ");
    }

    // Started beside a tray (icewm brings its own), F1 held elsewhere: its alert is up and it
    // holds F2.
    testing::AssertionResult start()
    {
        if (X11Environment::server()->options().windowManagerProgram != "icewm" && !tray.start(environment()))
            return testing::AssertionFailure() << "no tray";
        if (other.grab(67, 0) != 0) // F1
            return testing::AssertionFailure() << "F1 could not be taken";
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(executable(), {});
        if (!program.waitForStarted())
            return testing::AssertionFailure() << "the program did not start";
        if (!runUntil([] { return !programAlertWindows().isEmpty(); }, std::chrono::seconds(30)))
            return testing::AssertionFailure() << "no alert came";
        if (!RunningProgram::holdsF2())
            return testing::AssertionFailure() << "the program never took F2";
        return testing::AssertionSuccess();
    }

    // A picture of its own size and colour, in the home.
    QString picture(const QString& name, QSize size, Qt::GlobalColor colour) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString file = home.dir.filePath(name);
        image.save(file);
        return file;
    }

    // `vorlith --pin FILE`, left running: a start whose files are held waits to say what became
    // of them.
    TestProcess& pinStart(const QString& file)
    {
        TestProcess& start = starts.emplace_back();
        start.setProcessEnvironment(environment());
        start.start(executable(), {QStringLiteral("--pin"), file});
        start.waitForStarted();
        return start;
    }

    // What a start has written on stderr so far, gathered as it comes.
    QString said(TestProcess& start)
    {
        QString& kept = m_said[&start];
        kept += QString::fromLocal8Bit(start.readAllStandardError());
        return kept;
    }

    // The start says that its file waits for the alert's answer, and waits; false when it ends
    // first (a program that took the file and said nothing of it).
    bool toldItWaits(TestProcess& start)
    {
        runUntil([&] { return said(start).contains(waitsMessage()) || start.state() == QProcess::NotRunning; },
                 std::chrono::seconds(15));
        return said(start).contains(waitsMessage()) && start.state() == QProcess::Running;
    }
    static QString waitsMessage() { return LaunchPinRequests::waitsForAlertMessage(); }

    // The process has ended (QProcess::waitForFinished says false for one already reaped).
    static bool ended(TestProcess& process, std::chrono::milliseconds within = std::chrono::seconds(15))
    {
        return runUntil([&] { return process.state() == QProcess::NotRunning || process.waitForFinished(10); }, within);
    }

    // The tray menu opened, these keys typed once it takes them, and closed by them.
    testing::AssertionResult choose(const QStringList& keys)
    {
        const std::optional<QPoint> icon = TrayPanel::dockedIcon();
        if (!icon)
            return testing::AssertionFailure() << "no icon";
        const QPoint at = *icon + QPoint(11, 11);
        if (X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                                      QString::number(at.y()), QStringLiteral("click"),
                                                                      QStringLiteral("1")})
                != 0
            || !runUntil(programMenuTakesKeys, std::chrono::seconds(10)))
            return testing::AssertionFailure() << "the menu never took the keys";
        QStringList arguments{QStringLiteral("key")};
        arguments << keys;
        if (X11Environment::server()->run(QStringLiteral("xdotool"), arguments) != 0
            || !runUntil([] { return !programMenuShown(); }, std::chrono::seconds(10)))
            return testing::AssertionFailure() << "the menu stayed";
        return testing::AssertionSuccess();
    }

    // Viewable pins of the program showing a picture of this size (their image windows).
    static int pinsOfSize(QSize size)
    {
        const QString line = QStringLiteral("(\"vorlith\" \"Vorlith\")  %1x%2+").arg(size.width()).arg(size.height());
        return int(TrayPanel::tree().count(line));
    }

private:
    std::map<const TestProcess*, QString> m_said;
};

} // namespace vorlith::test
