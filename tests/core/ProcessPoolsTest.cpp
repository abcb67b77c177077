// Work left on the process's pools when the tests end runs out before the statics are gone.
#include "core/ProcessPools.h"
#include "core/WorkerPool.h"
#include "support/TestProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

using namespace vorlith;
using namespace std::chrono_literals;

namespace {

constexpr const char* leaveAJobMode = "VORLITH_LEAVE_A_JOB";

// A static a job reads at its end: its destructor marks it gone.
struct ExitWitness {
    std::atomic<bool> alive{true};
    ~ExitWitness() { alive = false; }
};
ExitWitness exitWitness;

// The test program run again: its one test leaves a job on a pool kept for the process, as
// the application's queues are, that is still running when the test has passed.
void leaveAJobRunning()
{
    static auto* pool = new WorkerPool(1);
    // Never awaited, never destroyed: nothing of the test waits for the job.
    static auto* job = new QCoro::Task<>(pool->run(std::stop_token(), [] {
        std::this_thread::sleep_for(1s);
        std::printf(exitWitness.alive ? "the job ended before the statics\n" : "the job outlived the statics\n");
        std::fflush(stdout);
    }));
    (void)job;
}

} // namespace

TEST(ProcessPools, AJobStillRunningWhenTheTestsEndFinishesBeforeTheStatics)
{
    if (qEnvironmentVariableIsSet(leaveAJobMode))
        return leaveAJobRunning();
    TestProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(leaveAJobMode), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                             QString::fromLatin1(test->name()))});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_TRUE(output.contains("the job ended before the statics")) << output.toStdString();
}

namespace {

// A job that runs until it is let go (`release`).
struct HangingJob {
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    // Read by the test before its end, which also orders the job's writes into this struct (on
    // the test's stack) before that stack is reused: the pools' own locks are ones the thread
    // sanitizer does not see.
    std::atomic<bool> finished{false};

    // Returns once the job runs on `pool`.
    QCoro::Task<> start(WorkerPool& pool)
    {
        QCoro::Task<> job = pool.run(std::stop_token(), [this] {
            started = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
            finished = true;
        });
        while (!started)
            std::this_thread::yield();
        return job;
    }
};

} // namespace

// A job that hangs does not hold the process's end for ever: the wait gives up at its limit, and
// sees the job through once it ends.
TEST(ProcessPools, TheWaitEndsAtItsLimitWhileAJobHangs)
{
    WorkerPool pool(1);
    HangingJob hanging;
    QCoro::Task<> job = hanging.start(pool);
    EXPECT_FALSE(ProcessPools::waitForAll(50ms));
    hanging.release = true;
    EXPECT_TRUE(ProcessPools::waitForAll(60s));
    EXPECT_TRUE(hanging.finished) << "the wait ended before the job";
}

// The wait at the program's end holds no lock while a job runs: a pool made and ended meanwhile,
// on any thread, does not wait for the job.
TEST(ProcessPools, APoolMadeAndEndedWhileTheWaitRunsDoesNotWaitForIt)
{
    WorkerPool pool(1);
    HangingJob hanging;
    QCoro::Task<> job = hanging.start(pool);
    std::atomic<bool> waiting{false};
    std::atomic<bool> waited{false};
    bool allEnded = false;
    std::thread waiter([&] {
        waiting = true;
        allEnded = ProcessPools::waitForAll(20s);
        waited = true;
    });
    while (!waiting)
        std::this_thread::yield();
    { WorkerPool another(1); }
    EXPECT_FALSE(waited) << "making and ending a pool waited for the hanging job";
    hanging.release = true;
    waiter.join();
    EXPECT_TRUE(allEnded);
    EXPECT_TRUE(hanging.finished) << "the wait ended before the job";
}

// A pool ended while its job hangs stops waiting at its limit; the job keeps its thread and ends
// later, and the wait at the program's end still sees it through.
TEST(ProcessPools, APoolEndedWhileItsJobHangsLetsItsThreadGoOnAtItsLimit)
{
    HangingJob hanging;
    std::optional<QCoro::Task<>> job;
    {
        WorkerPool pool(1, 50ms);
        job.emplace(hanging.start(pool));
    }
    EXPECT_FALSE(hanging.finished) << "the pool's end waited for the job";
    EXPECT_FALSE(ProcessPools::waitForAll(50ms)) << "the job's thread is still among the process's pools";
    hanging.release = true;
    EXPECT_TRUE(ProcessPools::waitForAll(60s));
    EXPECT_TRUE(hanging.finished);
}
