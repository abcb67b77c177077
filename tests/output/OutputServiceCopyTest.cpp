/*
 * Tests the copy path of the output service against a fake pasteboard and a 1 GiB resource store.
 * Image copies reserve workspace in the store, then encode on the process-wide output encoding
 * queue through an injectable Encoder, then write one pasteboard item. Text copies skip the store
 * but run the same transaction: read the previous contents, write, and put them back if the write
 * fails. Completions records every result and whether the service still said busy when called. The
 * tests check single completion, refusal while busy, cancellation during encoding or snapshot,
 * failure messages, workspace sizing, and that late results of withdrawn work change nothing.
 */
#include "app/output/OutputService.h"
#include "app/base/ImageResourceStore.h"
#include "core/SharedWorkQueues.h"
#include "support/FakePasteboard.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QColorSpace>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// An encoder the test holds open until it lets it go; it then encodes for real or fails.
class GatedEncoder {
public:
    // The lambda captures the shared_ptr by value, so a worker still blocked on the gate keeps the
    // state alive even if the GatedEncoder is gone.
    OutputService::Encoder encoder()
    {
        return [state = m_state](const QImage& image, ImageFormat format) {
            state->started = true;
            // Blocks the encoding worker until release; started is set first so tests can wait for
            // the job to be in flight.
            state->gate.acquire();
            if (state->fail)
                throw std::runtime_error("encoder failed");
            return OutputService::encode(image, format);
        };
    }
    // fail is stored before the gate opens, so the worker reads the intended outcome. The exchange
    // opens the binary semaphore at most once, whether release is called by the test or by the
    // destructor.
    void release(bool fail = false)
    {
        m_state->fail = fail;
        if (!m_state->released.exchange(true))
            m_state->gate.release();
    }
    bool started() const { return m_state->started; }
    // Opens the gate on destruction so a test that stops early never leaves a worker stuck on the
    // shared queue.
    ~GatedEncoder() { release(); }

private:
    struct State {
        std::binary_semaphore gate{0};
        std::atomic<bool> started = false;
        std::atomic<bool> released = false;
        std::atomic<bool> fail = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A 40×30 opaque fill with one transparent pixel, so a PNG round trip that lost alpha or shifted
// colours would show.
QImage sample()
{
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(10, 120, 200, 255));
    image.setPixel(3, 4, qRgba(0, 0, 0, 0));
    return image;
}

struct Completions {
    QList<OutputResult> results;
    QList<bool> busyWhenCalled;
    // The completion captures this and the service by reference, so both must outlive the copy.
    OutputService::Completion record(OutputService& service)
    {
        return [this, &service](const OutputResult& result) {
            results << result;
            // The tests expect false here: the service must be idle before it reports, so a
            // completion can start the next copy.
            busyWhenCalled << service.isBusy();
        };
    }
};

class OutputServiceCopyTest : public ::testing::Test {
protected:
    // Because the queue is shared, a job left running would spill into the next test.
    void TearDown() override
    {
        // The encoding queue is shared by the whole process: leave it empty.
        EXPECT_TRUE(runUntil([] { return SharedWorkQueues::outputEncoding().runningCount() == 0; }));
    }

    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    // 1 << 30 bytes = 1 GiB, far above the roughly 85 KB that sample needs.
    std::shared_ptr<ImageResourceStore> storeHandle = std::make_shared<ImageResourceStore>(qint64(1) << 30);
    ImageResourceStore& store = *storeHandle;
};

TEST_F(OutputServiceCopyTest, CopiesOnePngItemAndCompletesOnceWhenIdle)
{
    OutputService service(pasteboard);
    service.setResources(storeHandle);
    Completions done;
    service.copy(sample(), std::nullopt, done.record(service));
    EXPECT_TRUE(service.isBusy());
    // The reservation is made synchronously inside copy, before the encoding job runs.
    EXPECT_EQ(store.work().size(), 1) << "workspace reserved before encoding";
    ASSERT_TRUE(runUntil([&] { return !done.results.isEmpty(); }));
    // Gives a second, wrong completion time to arrive.
    spin(20ms);

    EXPECT_EQ(done.results, QList<OutputResult>{OutputResult::success()});
    EXPECT_EQ(done.busyWhenCalled, QList<bool>{false});
    ASSERT_EQ(pasteboard->items.size(), 1);
    ASSERT_EQ(pasteboard->items[0].size(), 1);
    EXPECT_EQ(pasteboard->items[0][0].type, QStringLiteral("image/png"));
    // Decoding yields another pixel format; converting back lets the two images compare pixel for
    // pixel.
    const QImage pasted = QImage::fromData(*pasteboard->items[0][0].data).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage expected = sample();
    expected.setColorSpace(QColorSpace(QColorSpace::SRgb)); // the PNG says sRGB
    EXPECT_EQ(pasted, expected);
    // The workspace may be returned after the completion, so this waits for it.
    EXPECT_TRUE(runUntil([&] { return store.work().isEmpty(); }));
}

TEST_F(OutputServiceCopyTest, CallWhileBusyIsIgnoredWithoutItsCompletion)
{
    GatedEncoder gate;
    OutputService service(pasteboard, gate.encoder());
    service.setResources(storeHandle);
    Completions first, second, text;
    service.copy(sample(), std::nullopt, first.record(service));
    // Only once the first encode is running is the service surely busy.
    ASSERT_TRUE(runUntil([&] { return gate.started(); }));
    service.copy(sample(), std::nullopt, second.record(service));
    // A text copy is refused as well: one transaction at a time, whatever the payload.
    service.copy(QStringLiteral("#FFFFFF"), text.record(service));
    gate.release();
    ASSERT_TRUE(runUntil([&] { return !first.results.isEmpty(); }));
    spin(30ms);
    EXPECT_EQ(first.results, QList<OutputResult>{OutputResult::success()});
    EXPECT_TRUE(second.results.isEmpty());
    EXPECT_TRUE(text.results.isEmpty());
}

TEST_F(OutputServiceCopyTest, CancelDuringEncodingReportsOnceAndNeverTouchesTheClipboard)
{
    GatedEncoder gate;
    OutputService service(pasteboard, gate.encoder());
    service.setResources(storeHandle);
    pasteboard->items = {FakePasteboard::item({{"text/plain", "before"}})};
    Completions done;
    service.copy(sample(), std::nullopt, done.record(service));
    ASSERT_TRUE(runUntil([&] { return gate.started(); }));

    // Cancel reports at once and frees the service. The second cancel must report nothing, yet the
    // workspace stays held until the encoding job returns.
    service.cancel();
    EXPECT_EQ(done.results, QList<OutputResult>{OutputResult::cancelled()}) << "at once";
    EXPECT_FALSE(service.isBusy());
    service.cancel();
    EXPECT_EQ(store.work().size(), 1) << "held until the encoding job returns";

    gate.release();
    EXPECT_TRUE(runUntil([&] { return store.work().isEmpty(); }));
    spin(20ms);
    EXPECT_EQ(done.results.size(), 1);
    // Nothing was written, and the item that was there before is still readable.
    EXPECT_TRUE(pasteboard->writes.isEmpty());
    EXPECT_EQ(pasteboard->readableItems().size(), 1);
}

TEST_F(OutputServiceCopyTest, EncodingAndItemFailuresHaveTheirOwnMessages)
{
    struct Case {
        const char* name;
        OutputService::Encoder encoder;
        QString message;
    };
    // A thrown exception and an empty result each map to their own message.
    const std::vector<Case> cases = {
        {"encoder throws", [](const QImage&, ImageFormat) -> QByteArray { throw std::runtime_error("no"); },
         QStringLiteral("图片处理失败，请保留截图并重试。")},
        {"the item refuses null data", [](const QImage&, ImageFormat) { return QByteArray(); },
         QStringLiteral("无法准备剪贴板图片，请重试。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputService service(pasteboard, c.encoder);
        service.setResources(storeHandle);
        Completions done;
        service.copy(sample(), std::nullopt, done.record(service));
        ASSERT_TRUE(runUntil([&] { return !done.results.isEmpty(); }));
        EXPECT_EQ(done.results, QList<OutputResult>{OutputResult::failure(c.message)});
        EXPECT_TRUE(pasteboard->writes.isEmpty());
        // Each case waits for its workspace to be released, so the next case starts against an
        // empty store.
        EXPECT_TRUE(runUntil([&] { return store.work().isEmpty(); }));
    }
}

TEST_F(OutputServiceCopyTest, RefusedWorkspaceFailsBeforeAnyEncoding)
{
    // Sample needs 4 × (40 × 30 × 4) + 65,536 = 84,736 bytes, far over 1000, so the reservation is
    // refused.
    std::shared_ptr<ImageResourceStore> tinyHandle = std::make_shared<ImageResourceStore>(qint64(1000));
    ImageResourceStore& tiny = *tinyHandle;
    bool encoded = false;
    OutputService service(pasteboard, [&](const QImage& image, ImageFormat format) {
        encoded = true;
        return OutputService::encode(image, format);
    });
    service.setResources(tinyHandle);
    Completions done;
    service.copy(sample(), std::nullopt, done.record(service));
    // The refusal is reported synchronously inside copy, before any job is queued.
    EXPECT_EQ(done.results, QList<OutputResult>{OutputResult::failure(
                                QStringLiteral("当前图片占用较多内存，请先处理并关闭部分贴图，再添加图片。"))});
    EXPECT_FALSE(service.isBusy());
    spin(20ms);
    EXPECT_FALSE(encoded);
    EXPECT_TRUE(tiny.work().isEmpty());
}

TEST_F(OutputServiceCopyTest, CompletionMayStartTheNextCopyAtOnce)
{
    OutputService service(pasteboard);
    service.setResources(storeHandle);
    QList<OutputResult> results;
    // Starting a copy from within a completion works only because busy is already cleared when the
    // completion runs.
    service.copy(sample(), std::nullopt, [&](const OutputResult& first) {
        results << first;
        service.copy(sample(), std::nullopt, [&](const OutputResult& second) { results << second; });
    });
    ASSERT_TRUE(runUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (QList<OutputResult>{OutputResult::success(), OutputResult::success()}));
    EXPECT_EQ(pasteboard->writes.size(), 2);
}

TEST_F(OutputServiceCopyTest, TextCopyRunsTheSameTransaction)
{
    OutputService service(pasteboard);
    Completions done;
    service.copy(QStringLiteral("#1A2B3C"), done.record(service));
    // The previous contents are read first, so even a text copy completes later.
    EXPECT_TRUE(done.results.isEmpty()) << "the previous contents are read first, without blocking";
    EXPECT_TRUE(service.isBusy());
    ASSERT_TRUE(runUntil([&] { return done.results.size() == 1; }));
    EXPECT_EQ(done.results[0], OutputResult::success());
    EXPECT_EQ(done.busyWhenCalled, QList<bool>{false});
    EXPECT_EQ(pasteboard->items[0][0].type, QStringLiteral("text/plain"));
    EXPECT_EQ(pasteboard->items[0][0].data, QByteArray("#1A2B3C"));

    // A failing write puts the previous contents back, as for images.
    pasteboard->failingWrites = 1;
    service.copy(QStringLiteral("#000000"), done.record(service));
    ASSERT_TRUE(runUntil([&] { return done.results.size() == 2; }));
    EXPECT_EQ(done.results[1].message, QStringLiteral("剪贴板写入失败，原剪贴板内容已保留。截图仍然保留，请重试。"));
    EXPECT_EQ(pasteboard->items[0][0].data, QByteArray("#1A2B3C"));

    service.copy(QString(), done.record(service));
    // Empty text is refused synchronously, with no read of the pasteboard.
    EXPECT_EQ(done.results.last().message, QStringLiteral("无法准备剪贴板文字，请重试。")) << "refused before any read";
}

// While the snapshot waits for a slow owner the operation can be withdrawn (cancelled, or
// cancelled and replaced by a new copy): the waiting transaction must then write nothing.
TEST_F(OutputServiceCopyTest, AWithdrawnCopyWritesNothingOnceTheSnapshotArrives)
{
    FakePasteboard::Item slow = FakePasteboard::item({{"text/plain", "before"}, {"image/png", "slow"}});
    // Reading the second type stalls for 150 ms, holding the snapshot open.
    slow[1].stalls = true;
    pasteboard->items = {slow};
    pasteboard->stallFor = 150ms;
    OutputService service(pasteboard);
    service.setResources(storeHandle);

    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a new copy" : "cancelled");
        pasteboard->writes.clear();
        const int readsBefore = pasteboard->reads;
        Completions first, second;
        service.copy(QStringLiteral("#111111"), first.record(service));
        // Two reads mean the snapshot has reached the stalling type and is waiting on it.
        ASSERT_TRUE(runUntil([&] { return pasteboard->reads >= readsBefore + 2; })) << "waiting on the slow type";
        service.cancel();
        EXPECT_EQ(first.results, QList<OutputResult>{OutputResult::cancelled()});
        if (replaced) {
            pasteboard->items = {FakePasteboard::item({{"text/plain", "before"}})};
            service.copy(QStringLiteral("#222222"), second.record(service));
            ASSERT_TRUE(runUntil([&] { return !second.results.isEmpty(); }));
            EXPECT_EQ(second.results, QList<OutputResult>{OutputResult::success()});
        }
        // 250 ms outlasts the 150 ms stall, so the withdrawn snapshot finishes and gets its chance
        // to write.
        spin(250ms);
        EXPECT_EQ(first.results.size(), 1);
        EXPECT_EQ(pasteboard->writes.size(), replaced ? 1 : 0);
        if (replaced) {
            EXPECT_EQ(pasteboard->items[0][0].data, QByteArray("#222222"));
        }
        // Brings the slow item back for the next iteration.
        pasteboard->items = {slow};
    }
}

TEST_F(OutputServiceCopyTest, WorkspaceIsFourTimesTheLargerSizePlus64KiB)
{
    // 10 × 10 pixels × 4 bytes = 400.
    const QImage image(10, 10, QImage::Format_ARGB32_Premultiplied); // 400 bytes
    // The formula is four times the larger of the image's bytes and the given size, plus 65,536:
    // 1000 wins over 400, while 100 loses to it. A null image needs nothing, and max/2 × 4
    // overflows, so the result saturates at the qint64 maximum.
    EXPECT_EQ(OutputService::encodingWorkspace(image, std::nullopt), 4 * 400 + 65'536);
    EXPECT_EQ(OutputService::encodingWorkspace(image, 1000), 4 * 1000 + 65'536);
    EXPECT_EQ(OutputService::encodingWorkspace(image, 100), 4 * 400 + 65'536);
    EXPECT_EQ(OutputService::encodingWorkspace(QImage(), std::nullopt), 0);
    EXPECT_EQ(OutputService::encodingWorkspace(image, std::numeric_limits<qint64>::max() / 2),
              std::numeric_limits<qint64>::max());
}

TEST_F(OutputServiceCopyTest, ACopyAfterACancelledOneSucceedsWhileTheFirstEncodeIsStillRunning)
{
    // The first encode is held until the second copy has finished; the late result of the
    // first must then change nothing.
    auto firstGate = std::make_shared<std::binary_semaphore>(0);
    auto calls = std::make_shared<std::atomic<int>>(0);
    const OutputService::Encoder encoder = [firstGate, calls](const QImage& image, ImageFormat format) {
        // fetch_add returns the earlier count, so only the first call blocks on the gate.
        if (calls->fetch_add(1) == 0)
            firstGate->acquire();
        return OutputService::encode(image, format);
    };
    OutputService service(pasteboard, encoder);
    service.setResources(storeHandle);
    Completions first, second;
    service.copy(sample(), std::nullopt, first.record(service));
    // The first encode is in flight when the cancel comes.
    ASSERT_TRUE(runUntil([&] { return calls->load() == 1; }));
    service.cancel();
    // Cancelling freed the service, so a new copy starts although the first job still runs.
    service.copy(sample(), std::nullopt, second.record(service));
    ASSERT_TRUE(runUntil([&] { return !second.results.isEmpty(); }));
    firstGate->release();
    // Waiting for the queue to drain ensures the late first result has been handled before the
    // checks.
    ASSERT_TRUE(runUntil([] { return SharedWorkQueues::outputEncoding().runningCount() == 0; }));
    spin(30ms);

    EXPECT_EQ(first.results, QList<OutputResult>{OutputResult::cancelled()});
    EXPECT_EQ(second.results, QList<OutputResult>{OutputResult::success()});
    // One write, from the second copy; the cancelled first copy's late result must not add
    // another.
    EXPECT_EQ(pasteboard->writes.size(), 1) << "the clipboard is written once, by the second copy";
    EXPECT_TRUE(runUntil([&] { return store.work().isEmpty(); }));
}

} // namespace
