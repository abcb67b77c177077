#pragma once

// The vorlith program running on the test's private X server, as the pin tests start it: in a
// private home that captures with F1 and pins with F2, beside a tray, taking `--pin` requests.

#include "support/ProgramHome.h"
#include "support/TestProcess.h"
#include "support/TrayPanel.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace vorlith::test {

// How the program is started, where a test needs other than the usual.
struct ProgramLaunch {
    // Beside a tray (trayer; icewm brings its own); without one, the program's notice that no
    // tray was found comes up some seconds after the launch.
    bool besideATray = true;
    // The settings file's text, when not the usual settings.
    QByteArray settings;
};

struct RunningProgram {
    ProgramHome home;
    // Beside a tray, as desktops have one (icewm brings its own): without, the program's
    // missing-tray notice would come up after 5 s, in the middle of a test that runs long on a
    // loaded machine. Not started for a launch without one.
    TrayPanel tray;
    TestProcess process;
    const QString executable;

    // Started from `executable`, and up once this returns: it listens for later starts (a
    // `--pin` before that would start a program of its own) and its launch has run to its end,
    // where it takes its chords (it holds F2), so a request meets the running program.
    // `toastsStay`: a finished toast stays until dismissed, for a test that reads it off the screen.
    explicit RunningProgram(const char* executable, bool toastsStay = false, const ProgramLaunch& launch = {});
    // Killed, by the test: pins not output would hold a terminate in the quit review. However
    // it ended before that (a crash after the test's checks) is judged (TestProcess).
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The program holds F2 on the server, its pin chord, taken at the end of its launch.
    static bool holdsF2();

    // `vorlith --pin FILE`, which must end with 0. Taking it is not reading it: the program
    // reads the file afterwards, so the file stays until the test ends (removed at once, a
    // slow run pinned nothing).
    [[nodiscard]] testing::AssertionResult pinFile(const QString& file) const;

    // Every screen, saved for the eyes under `name` once the program has caught up with what
    // the test has seen of it: it answers on its socket (so it has sent what it drew), then
    // the server answers a round trip.
    void saveScreens(const QString& name) const;
};

} // namespace vorlith::test
