/*
 * Wraps QProcess so that however a started process ends is checked for the test. Its stderr is
 * read as it arrives, echoed, kept for the test, and scanned for a sanitizer's first report line.
 * Signals go through `sendSignal`, which records them so `judge` tells a signal the test sent from
 * a crash. `judge` runs once per run, on restart, in `endProcess` or in the destructor; it also
 * fails the test for an unread nonzero exit code.
 */
#include "support/TestProcess.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vorlith::test {

TestProcess::TestProcess(QObject* parent) : QProcess(parent)
{
    // Reading each chunk as it arrives lets a report be echoed and kept even when the test never
    // reads stderr itself.
    QObject::connect(this, &QProcess::readyReadStandardError, this, [this] { takeStandardError(); });
    // The id is kept because QProcess reports 0 once the process has ended, and `name` is used
    // after that.
    QObject::connect(this, &QProcess::started, this, [this] { m_pid = processId(); });
}

TestProcess::~TestProcess()
{
    // Killed through `kill`, so SIGKILL is recorded and not judged as a crash.
    if (state() != NotRunning) {
        kill();
        waitForFinished(3000);
    }
    judge();
}

void TestProcess::start(const QString& program, const QStringList& arguments, OpenMode mode)
{
    // The previous run's state is judged before the fields below reset it.
    judge();
    // Its stderr comes through this class, which passes it on: a sanitizer's report in it is seen.
    if (processChannelMode() == ForwardedErrorChannel)
        setProcessChannelMode(SeparateChannels);
    else if (processChannelMode() == ForwardedChannels)
        setProcessChannelMode(ForwardedOutputChannel);
    m_sent.clear();
    m_codeRead = false;
    m_unread.clear();
    m_partialLine.clear();
    m_report.clear();
    m_pid = 0;
    // Cleared only here, so a process that was never started has nothing to judge.
    m_judged = false;
    QProcess::start(program, arguments, mode);
}

void TestProcess::terminate()
{
    sendSignal(SIGTERM);
}

void TestProcess::kill()
{
    sendSignal(SIGKILL);
}

void TestProcess::sendSignal(int signal)
{
    if (state() == NotRunning)
        return;
    // Recorded before the signal is sent, so a death by it is never taken for a crash.
    m_sent.insert(signal);
    ::kill(pid_t(processId()), signal);
}

int TestProcess::exitCode() const
{
    // `mutable` because `exitCode` is const; reading the code makes a nonzero exit the test's to
    // judge.
    m_codeRead = true;
    return QProcess::exitCode();
}

QByteArray TestProcess::readAllStandardError()
{
    takeStandardError();
    return std::exchange(m_unread, {});
}

void TestProcess::takeStandardError()
{
    const QByteArray text = QProcess::readAllStandardError();
    if (text.isEmpty())
        return;
    if (m_echo) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
    }
    m_unread += text;
    // A line cut between two reads is looked at again whole.
    const QByteArray lines = m_partialLine + text;
    // For "a\nb" the kept part is "b"; text ending in '\n' keeps nothing; with no '\n' at all,
    // `lastIndexOf` gives -1 and the whole text is kept.
    m_partialLine = lines.mid(lines.lastIndexOf('\n') + 1);
    // Only the first report found is kept.
    if (m_report.isEmpty())
        m_report = sanitizerReport(lines);
}

void TestProcess::judge()
{
    if (m_judged || state() != NotRunning)
        return;
    m_judged = true;
    takeStandardError();
    // A process that never started has no exit to judge.
    if (error() == FailedToStart)
        return;
    // A death by a signal: QProcess gives its number as the code.
    const int code = QProcess::exitCode();
    // A crash is excused only for a signal number the test itself sent, e.g. `kill()` then death
    // by 9.
    if (exitStatus() == CrashExit && !m_sent.contains(code))
        ADD_FAILURE() << "a process the test started crashed: " << name() << " died of signal " << code << " ("
                      << ::strsignal(code) << "), which the test did not send";
    else if (exitStatus() == NormalExit && code != 0 && !m_codeRead)
        ADD_FAILURE() << name() << " ended with " << code << ", which the test never read";
    if (!m_report.isEmpty())
        ADD_FAILURE() << "a process the test started crashed: " << name() << " printed a sanitizer's report: "
                      << m_report.toStdString();
}

std::string TestProcess::name() const
{
    // The `program()` path is reduced to its file name.
    return QStringLiteral("%1 (pid %2)").arg(QFileInfo(program()).fileName()).arg(m_pid).toStdString();
}

void endProcess(TestProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        // SIGTERM gets 3 s before SIGKILL; the kill is then given another second.
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }
    process.judge();
}

QString sanitizerReport(const QByteArray& text)
{
    // Matches "==7==ERROR: AddressSanitizer: …" or "x.cpp:12:5: runtime error: …"; `captured(0)`
    // is the whole matching line, or empty when nothing matches.
    static const QRegularExpression report(
        QStringLiteral("^.*((ERROR|WARNING): [A-Za-z]*Sanitizer|:[0-9]+:[0-9]+: runtime error: ).*$"),
        QRegularExpression::MultilineOption);
    return report.match(QString::fromLocal8Bit(text)).captured(0);
}

} // namespace vorlith::test
