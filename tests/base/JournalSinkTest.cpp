/*
 * Tests a sink whose drain thread hands each written record to a writer function, so callers never
 * wait on it. StalledReader plays that writer: under its mutex it counts each record it enters,
 * blocks until letGo, then appends the record, notifying waiters after each step. waitFor lets a
 * test wait on that shared state for up to five seconds. The cases cover order and fields, a
 * bounded queue that counts drops, destruction, and flush.
 */
#include "app/base/JournalSink.h"

#include <QElapsedTimer>
#include <QList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace vorlith;
using namespace std::chrono_literals;

namespace {

// A log reader the test can stall: every record waits until the reader is let go.
struct StalledReader {
    std::mutex mutex;
    std::condition_variable changed;
    bool stalled = true;
    int entered = 0;
    QList<JournalSink::Record> records;

    // The function keeps a raw this, so the reader must outlive every call the sink's thread makes
    // into it.
    JournalSink::Writer writer()
    {
        return [this](const JournalSink::Record& record) {
            std::unique_lock lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [&] { return !stalled; });
            records << record;
            changed.notify_all();
        };
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        // Returns false after five seconds without the condition, so a stuck sink fails the test
        // rather than hanging it.
        return changed.wait_for(lock, 5s, condition);
    }
    void letGo()
    {
        std::lock_guard lock(mutex);
        stalled = false;
        changed.notify_all();
    }
};

} // namespace

TEST(JournalSink, WritesEachRecordWithItsIdentifierAndCategoryInOrder)
{
    StalledReader reader;
    // Let go before any write, so no record ever waits in the writer.
    reader.letGo();
    JournalSink sink(reader.writer());
    for (int i = 0; i < 20; ++i)
        sink.write(QStringLiteral("app.vorlith.Vorlith"), QStringLiteral("capture"), QString::number(i));
    ASSERT_TRUE(reader.waitFor([&] { return reader.records.size() == 20; }));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(reader.records[i].text, QString::number(i));
        EXPECT_EQ(reader.records[i].subsystem, QStringLiteral("app.vorlith.Vorlith"));
        EXPECT_EQ(reader.records[i].category, QStringLiteral("capture"));
    }
    EXPECT_EQ(sink.droppedCount(), 0u);
}

TEST(JournalSink, AStalledReaderNeverHoldsUpTheCallerAndWhatDoesNotFitIsCounted)
{
    StalledReader reader;
    auto sink = std::make_unique<JournalSink>(reader.writer(), 4);
    sink->write({}, {}, QStringLiteral("in flight"));
    // Once the first record is inside the writer it has left the queue, so all four places are
    // free for the timed writes.
    ASSERT_TRUE(reader.waitFor([&] { return reader.entered == 1; })); // the reader holds it
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 10; ++i)
        sink->write({}, {}, QString::number(i));
    EXPECT_LT(timer.elapsed(), 500) << "writes return while the reader is stalled";
    // With capacity 4, records 0 to 3 are queued and 4 to 9 are dropped, which makes 6.
    EXPECT_EQ(sink->droppedCount(), 6u) << "four wait, the rest are dropped";
    reader.letGo();
    // The held record plus the four queued make five, and the last of them is 3.
    ASSERT_TRUE(reader.waitFor([&] { return reader.records.size() == 5; }));
    EXPECT_EQ(reader.records.back().text, QStringLiteral("3"));
    sink.reset();
}

TEST(JournalSink, DestroyingItWhileTheReaderIsStalledDoesNotWait)
{
    auto reader = std::make_shared<StalledReader>();
    auto sink = std::make_unique<JournalSink>(reader->writer());
    sink->write({}, {}, QStringLiteral("stuck"));
    ASSERT_TRUE(reader->waitFor([&] { return reader->entered == 1; }));
    QElapsedTimer timer;
    timer.start();
    sink.reset();
    EXPECT_LT(timer.elapsed(), 500);
    reader->letGo(); // the drain thread ends on its own
    ASSERT_TRUE(reader->waitFor([&] { return reader->records.size() == 1; }));
    std::this_thread::sleep_for(20ms); // let the detached thread leave the writer
}

// A process about to end without its destructors flushes first: what it wrote last reaches the
// log, and a stalled reader holds the flush no longer than its limit.
TEST(JournalSink, AFlushReturnsOnceEveryRecordIsWrittenOrAtItsLimit)
{
    auto reader = std::make_shared<StalledReader>();
    auto sink = std::make_unique<JournalSink>(reader->writer());
    for (int i = 0; i < 3; ++i)
        sink->write({}, {}, QString::number(i));
    ASSERT_TRUE(reader->waitFor([&] { return reader->entered == 1; }));
    EXPECT_FALSE(sink->flush(50ms)) << "the reader still holds the first record";
    reader->letGo();
    ASSERT_TRUE(sink->flush(5s));
    // The drain thread appends to records under this mutex.
    std::lock_guard lock(reader->mutex);
    EXPECT_EQ(reader->records.size(), 3) << "every record was handed over when the flush returned";
}
