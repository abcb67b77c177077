#pragma once

// A process a test starts (the program under test, a harness, a peer client, a panel): however it
// ends is judged for the test that started it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <set>
#include <string>

namespace vorlith::test {

// A QProcess whose end the test does not have to look at to be failed by it. Once it has ended
// (judged when it is started again, ended by `endProcess`, or destroyed; one still running then
// is killed, by the test), the running test fails when:
// - it died of a signal the test did not send it (SIGSEGV, SIGABRT: a crash; SIGTERM or SIGKILL
//   from another hand). A signal the test sent (`terminate`, `kill`, `sendSignal`) is no crash;
//   a program that handles SIGTERM ends with its own status, judged as any exit;
// - it exited with a code other than 0 that the test never read (`exitCode`): a test that
//   expects a refusal's 1 reads it and judges it itself;
// - it wrote a sanitizer's report to its stderr.
// The failure names the process and says "crashed" for the first and last, which
// scripts/test-attempts counts as a crash even when the test's retry passes.
//
// Its stderr is read by this class as it comes: echoed to the test's own stderr (so it reads
// as if forwarded) and kept for `readAllStandardError`. The signals QProcess itself offers
// (`terminate`, `kill`, `exitCode`, `readAllStandardError`, `start`) are hidden here: call them
// through a TestProcess, never a QProcess reference.
class TestProcess : public QProcess {
public:
    explicit TestProcess(QObject* parent = nullptr);
    ~TestProcess() override;
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // A run that ended before is judged first.
    void start(const QString& program, const QStringList& arguments = {}, OpenMode mode = ReadWrite);

    void terminate();
    void kill();
    void sendSignal(int signal);

    // The exit code, now the test's to judge.
    int exitCode() const;
    // Its stderr not yet read through this call.
    QByteArray readAllStandardError();
    // Also not echoed: the test reads it and says what it needs of it.
    void keepStandardErrorQuiet() { m_echo = false; }

    // Judges the run that ended (nothing while it still runs, nor twice).
    void judge();

    // The process's name in a failure: the program's file name and its id.
    std::string name() const;

private:
    void takeStandardError();

    std::set<int> m_sent;
    mutable bool m_codeRead = false;
    bool m_echo = true;
    bool m_judged = true;
    qint64 m_pid = 0;
    QByteArray m_unread;
    QByteArray m_partialLine;
    QString m_report;
};

// Ends a process the test started, if it still runs: asked to end (SIGTERM), killed when it
// has not within 3 s; then judged.
void endProcess(TestProcess& process);

// The first line of a sanitizer's report in `text` (AddressSanitizer, LeakSanitizer,
// ThreadSanitizer, UBSan's "runtime error"), or nothing.
QString sanitizerReport(const QByteArray& text);

} // namespace vorlith::test
