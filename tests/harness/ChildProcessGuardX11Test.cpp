// The test support's promise that nothing a test starts outlives it, however the test ends.
#include "support/ProcessStat.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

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

// The test program run again as the test killed by ctest's timeout: its main has started its
// X server (and window manager), and it starts a process that starts another, as a program
// under test starts its helpers. It waits until its starter lets go of its input.
void actAsTheKilledTest()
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

} // namespace

// ctest's timeout kills a test with SIGKILL, which runs no destructor: its X server, window
// manager and whatever it started, grandchildren included, still end with it.
TEST(ChildProcessGuard, AKilledTestTakesWhatItStartedWithIt)
{
    if (qEnvironmentVariableIsSet(guardedChildMode))
        return actAsTheKilledTest();

    QProcess killed;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(guardedChildMode), QStringLiteral("1"));
    killed.setProcessEnvironment(environment);
    killed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    killed.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ChildProcessGuard.AKilledTestTakesWhatItStartedWithIt")});
    ASSERT_TRUE(killed.waitForStarted());
    ASSERT_TRUE(runUntil([&] { return killed.readAllStandardOutput().contains("ready"); }, 60s)) << "the child never got ready";
    const std::vector<qint64> started = descendantsOf(killed.processId());
    const QStringList names = namesOf(started);
    EXPECT_TRUE(names.filter(QStringLiteral("Xvfb")).size() == 1) << names.join(u", ").toStdString();
    EXPECT_EQ(names.filter(QStringLiteral("sleep")).size(), 2) << names.join(u", ").toStdString();

    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(5000));
    EXPECT_TRUE(runUntil([&] { return namesOf(started).isEmpty(); }, 10s))
        << "still running: " << namesOf(started).join(u", ").toStdString();
}
