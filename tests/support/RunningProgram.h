#pragma once

// The vorlith program running on the test's private X server, as the pin tests start it: in a
// private home that captures with F1 and pins with F2, beside a tray, taking `--pin` requests.

#include "support/ProgramHome.h"
#include "support/TrayPanel.h"

#include <QProcess>
#include <QString>

namespace vorlith::test {

struct RunningProgram {
    ProgramHome home;
    // Beside a tray, as desktops have one (icewm brings its own): without, the program's
    // missing-tray notice would come after 5 s and refuse the pin requests of a test that runs
    // long on a loaded machine.
    TrayPanel tray;
    QProcess process;
    const QString executable;

    // Started from `executable`, and listening for later starts once this returns: a `--pin`
    // before that would start a program of its own.
    // `toastsStay`: a finished toast stays until dismissed, for a test that reads it off the screen.
    explicit RunningProgram(const char* executable, bool toastsStay = false);
    // Killed: pins not output would hold a terminate in the quit review.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The program holds F2 on the server, its pin chord.
    static bool holdsF2();

    // `vorlith --pin FILE`, again until the running program takes it (it refuses while busy
    // starting up). Taking it is not reading it: the program reads the file afterwards, so the
    // file stays until the test ends (removed at once, a slow run pinned nothing).
    bool pinFile(const QString& file) const;
};

} // namespace vorlith::test
