// The test support's promise that nothing a test starts outlives it, however the test ends.
#include "support/ProcessStat.h"
#include "support/ServerCondition.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

using namespace vorlith::test;

namespace {

constexpr const char* guardedChildMode = "VORLITH_GUARDED_CHILD";

// Every process below `pid` now, children before their own.
std::vector<qint64> descendantsOf(qint64 pid)
{
    std::vector<qint64> all = ProcessStat::childrenOf(pid);
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (qint64 grandchild : ProcessStat::childrenOf(all[i]))
            all.push_back(grandchild);
    }
    return all;
}

QStringList namesOf(const std::vector<qint64>& pids)
{
    QStringList names;
    for (qint64 pid : pids) {
        if (ProcessStat::running(pid))
            names << QStringLiteral("%1 %2").arg(ProcessStat::of(pid).name).arg(pid);
    }
    return names;
}

// The test program run again as a guarded test: its main has started its X server (and window
// manager), and it starts a process that starts another, as a program under test starts its
// helpers. It waits until its starter lets go of its input, then ends as a test that passed.
void actAsTheGuardedTest()
{
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 300 & exec sleep 301")});
    ASSERT_TRUE(shell.waitForStarted());
    ASSERT_TRUE(runUntil([&] { return ProcessStat::childrenOf(shell.processId()).size() == 1; }, 5s));
    std::printf("ready\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    shell.kill();
    shell.waitForFinished();
}

// Starts this test again in the guarded child's part, in the process group `group` as a
// caller would have put it there: 0 for a group the child leads (a shell's job), -1 for the
// starter's own.
void startGuardedTest(QProcess& child, pid_t group)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(guardedChildMode), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (group >= 0)
        child.setChildProcessModifier([group] { ::setpgid(0, group); });
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                             QString::fromLatin1(test->name()))});
}

bool saidReady(QProcess& output)
{
    return runUntil([&] { return output.readAllStandardOutput().contains("ready"); }, 60s);
}

} // namespace

// ctest's timeout kills a test with SIGKILL, which runs no destructor: its X server, window
// manager and whatever it started, grandchildren included, still end with it.
TEST(ChildProcessGuard, AKilledTestTakesWhatItStartedWithIt)
{
    if (qEnvironmentVariableIsSet(guardedChildMode))
        return actAsTheGuardedTest();

    QProcess killed;
    startGuardedTest(killed, -1);
    ASSERT_TRUE(killed.waitForStarted());
    ASSERT_TRUE(saidReady(killed)) << "the child never got ready";
    const std::vector<qint64> started = descendantsOf(killed.processId());
    const QStringList names = namesOf(started);
    EXPECT_TRUE(names.filter(QStringLiteral("Xvfb")).size() == 1) << names.join(u", ").toStdString();
    EXPECT_EQ(names.filter(QStringLiteral("sleep")).size(), 2) << names.join(u", ").toStdString();

    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(5000));
    EXPECT_TRUE(runUntil([&] { return namesOf(started).isEmpty(); }, 10s))
        << "still running: " << namesOf(started).join(u", ").toStdString();
}

// Ctrl+C interrupts the terminal's foreground process group: ctest's, which ctest starts each
// test in, or the test's own when a shell runs it as a job. Either way the test and what it
// started end within a few seconds.
X11_TEST_WHERE(ChildProcessGuard, AnInterruptedTestEndsWithWhatItStarted,
               "run once, where a window manager is among what the test started", options.windowManager)
{
    if (qEnvironmentVariableIsSet(guardedChildMode))
        return actAsTheGuardedTest();

    for (const bool leads : {false, true}) {
        SCOPED_TRACE(leads ? "a shell's job" : "in ctest's group");
        // ctest's stand-in, leading the group the terminal interrupts.
        QProcess caller;
        pid_t group = 0;
        if (!leads) {
            caller.setChildProcessModifier([] { ::setpgid(0, 0); });
            caller.start(QStringLiteral("sleep"), {QStringLiteral("60")});
            ASSERT_TRUE(caller.waitForStarted());
            group = pid_t(caller.processId());
        }
        QProcess interrupted;
        startGuardedTest(interrupted, group);
        ASSERT_TRUE(interrupted.waitForStarted());
        if (leads)
            group = pid_t(interrupted.processId());
        ASSERT_TRUE(saidReady(interrupted)) << "the child never got ready";
        const std::vector<qint64> started = descendantsOf(interrupted.processId());
        ASSERT_EQ(namesOf(started).filter(QStringLiteral("Xvfb")).size(), 1) << namesOf(started).join(u", ").toStdString();

        ::kill(-group, SIGINT);
        EXPECT_TRUE(interrupted.waitForFinished(5000)) << "the interrupted test ran on";
        EXPECT_TRUE(runUntil([&] { return namesOf(started).isEmpty(); }, 5s))
            << "still running: " << namesOf(started).join(u", ").toStdString();
    }
}

namespace {

// A child forked and paused before it could exec, as QProcess's vfork child is when Ctrl+Z
// comes in the middle of a start: it holds the program's files (close-on-exec ones too) and
// ignores the interrupt and the termination it is sent.
void forkAHalfStartedChild()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        for (;;)
            ::pause();
    }
}

} // namespace

// Ctrl+Z, then Ctrl+C: the paused test ends with what it started, a child paused half-way
// through its start included, and nothing stays stopped behind it.
X11_TEST_WHERE(ChildProcessGuard, APausedTestInterruptedEndsWithWhatItStarted,
               "run once, where a window manager is among what the test started", options.windowManager)
{
    if (qEnvironmentVariableIsSet(guardedChildMode)) {
        forkAHalfStartedChild();
        return actAsTheGuardedTest();
    }

    // ctest's stand-in, leading the group the terminal pauses and interrupts.
    QProcess caller;
    caller.setChildProcessModifier([] { ::setpgid(0, 0); });
    caller.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(caller.waitForStarted());
    const pid_t group = pid_t(caller.processId());
    QProcess interrupted;
    startGuardedTest(interrupted, group);
    ASSERT_TRUE(interrupted.waitForStarted());
    ASSERT_TRUE(saidReady(interrupted)) << "the child never got ready";
    const qint64 test = interrupted.processId();
    const std::vector<qint64> started = descendantsOf(test);
    ASSERT_EQ(namesOf(started).filter(QStringLiteral("Xvfb")).size(), 1) << namesOf(started).join(u", ").toStdString();

    ::kill(-group, SIGTSTP); // Ctrl+Z
    // Everything in the test's group pauses; the guardian, in its caller's, stays awake.
    const qint64 testGroup = ProcessStat::of(test).group;
    ASSERT_TRUE(runUntil([&] {
        return ProcessStat::of(test).state == 'T'
               && std::all_of(started.begin(), started.end(), [&](qint64 pid) {
                      const ProcessStat stat = ProcessStat::of(pid);
                      return !ProcessStat::running(pid) || stat.group != testGroup || stat.state == 'T';
                  });
    }, 20s)) << "the test and what it started were not all paused";

    ::kill(-group, SIGINT); // Ctrl+C
    EXPECT_TRUE(interrupted.waitForFinished(20000)) << "the interrupted test stayed " << ProcessStat::of(test).state;
    EXPECT_TRUE(runUntil([&] { return namesOf(started).isEmpty(); }, 20s))
        << "still there: " << namesOf(started).join(u", ").toStdString();
}

// Run by hand in a pipeline (`tests_harness_x11 | tee log`), the test leads the pipeline's
// process group, which the consumer of its output shares. What the test started ends with it;
// the consumer is not the test's to end, and finishes its work.
X11_TEST_WHERE(ChildProcessGuard, AConsumerOfTheTestsOutputFinishesItsWork,
               "run once, where a window manager is among what the test started", options.windowManager)
{
    if (qEnvironmentVariableIsSet(guardedChildMode))
        return actAsTheGuardedTest();

    QProcess test;
    QProcess consumer;
    test.setStandardOutputProcess(&consumer);
    startGuardedTest(test, 0);
    ASSERT_TRUE(test.waitForStarted());
    const pid_t job = pid_t(test.processId());
    // It passes the test's output on, and writes its summary a moment after the test's end.
    consumer.setChildProcessModifier([job] { ::setpgid(0, job); });
    consumer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat; sleep 0.5; echo summary")});
    ASSERT_TRUE(consumer.waitForStarted());
    ASSERT_TRUE(saidReady(consumer)) << "the child never got ready";
    const std::vector<qint64> started = descendantsOf(test.processId());

    test.closeWriteChannel();
    ASSERT_TRUE(test.waitForFinished(10000));
    EXPECT_EQ(test.exitCode(), 0);
    ASSERT_TRUE(consumer.waitForFinished(10000));
    EXPECT_EQ(consumer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(consumer.exitCode(), 0) << "the consumer was ended";
    EXPECT_TRUE(consumer.readAllStandardOutput().contains("summary"));
    EXPECT_TRUE(runUntil([&] { return namesOf(started).isEmpty(); }, 10s))
        << "still running: " << namesOf(started).join(u", ").toStdString();
}

namespace {

// A terminal set to `tostop` whose foreground group holds a stand-in for a shell that runs the
// guarded test in its own group, as a shell without job control does. The test's standard input
// is a pipe (the test waits for its end); its output goes to the terminal.
struct TerminalRun {
    int terminal = -1; // the terminal's other side, where keys are typed and the output read
    int release = -1;  // the write end of the test's input
    pid_t shell = -1;
    QByteArray output;

    // The test program's process, the stand-in's one child; 0 until it runs.
    qint64 test() const
    {
        const std::vector<qint64> children = ProcessStat::childrenOf(shell);
        return children.empty() ? 0 : children.front();
    }
    bool shows(const QByteArray& text)
    {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(terminal, buffer, sizeof buffer)) > 0)
            output.append(buffer, got);
        return output.contains(text);
    }
    ~TerminalRun()
    {
        if (release >= 0)
            ::close(release);
        if (shell > 0) {
            ::kill(shell, SIGKILL);
            ::waitpid(shell, nullptr, 0);
        }
        if (terminal >= 0)
            ::close(terminal);
    }
};

// Starts this test again in the guarded child's part under the terminal. Everything the
// children use is made before the fork: the parent has threads.
bool startAtATerminal(TerminalRun& run)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    const QByteArray filter = QByteArray("--gtest_filter=") + info->test_suite_name() + '.' + info->name();
    const QByteArray mode = QByteArray(guardedChildMode) + "=1";
    std::vector<char*> environment{const_cast<char*>(mode.constData())};
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    environment.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(filter.constData()), nullptr};

    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return false;
    run.release = input[1];
    run.shell = ::forkpty(&run.terminal, nullptr, nullptr, nullptr);
    if (run.shell < 0)
        return false;
    if (run.shell == 0) {
        ::close(input[1]); // only the test's starter may end its input
        termios settings{};
        ::tcgetattr(STDIN_FILENO, &settings);
        settings.c_lflag |= TOSTOP;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
        const pid_t test = ::fork();
        if (test == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::execve(arguments[0], arguments, environment.data());
            ::_exit(127);
        }
        ::signal(SIGTSTP, SIG_IGN); // the stand-in stays; the test pauses
        int status = 0;
        while (::waitpid(test, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    }
    ::close(input[0]);
    ::fcntl(run.terminal, F_SETFL, ::fcntl(run.terminal, F_GETFL) | O_NONBLOCK);
    return true;
}

} // namespace

// Run by hand at a terminal set to `tostop`, the test runs outside the terminal's foreground
// group: it still writes there, Ctrl+Z pauses it with what it started, and a shell's `fg`
// (SIGCONT to the job's group) lets it go on, as with any program.
X11_TEST_WHERE(ChildProcessGuard, AtATerminalTheTestWritesPausesAndGoesOn,
               "run once, where a window manager is among what the test started", options.windowManager)
{
    if (qEnvironmentVariableIsSet(guardedChildMode))
        return actAsTheGuardedTest();

    TerminalRun run;
    ASSERT_TRUE(startAtATerminal(run));
    ASSERT_TRUE(runUntil([&] { return run.shows("ready"); }, 60s))
        << "the test wrote nothing to the terminal; its state: " << ProcessStat::of(run.test()).state;
    const qint64 test = run.test();
    ASSERT_NE(test, 0);
    const std::vector<qint64> started = descendantsOf(test);

    ASSERT_EQ(::write(run.terminal, "\x1a", 1), 1); // Ctrl+Z
    EXPECT_TRUE(runUntil([&] { return ProcessStat::of(test).state == 'T'; }, 5s))
        << "Ctrl+Z left the test " << ProcessStat::of(test).state;
    ::kill(-run.shell, SIGCONT);
    EXPECT_TRUE(runUntil([&] { return ProcessStat::of(test).state != 'T'; }, 5s)) << "the test stayed paused";

    ::close(run.release);
    run.release = -1;
    int status = -1;
    EXPECT_TRUE(runUntil([&] { return ::waitpid(run.shell, &status, WNOHANG) == run.shell; }, 20s))
        << "the test never ended; its state: " << ProcessStat::of(test).state;
    run.shell = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.output.toStdString();
    run.shows("");
    EXPECT_TRUE(run.output.contains("[  PASSED  ]")) << run.output.toStdString();
    EXPECT_TRUE(runUntil([&] { return namesOf(started).isEmpty(); }, 10s))
        << "still running: " << namesOf(started).join(u", ").toStdString();
}
