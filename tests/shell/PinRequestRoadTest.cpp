/*
 * Drives PinRequestRoad through the hot key, the status menu, the open panel, import batches and
 * requests from other programs. Fakes stand in for the host, pasteboard, folder access, file
 * manager and application focus. The fixture builds one road from shared services. Each test sets
 * host flags or fake scripts and starts a request, then turns the event loop until the road holds
 * no request, import or menu task. It then reads the pins the host recorded and the feedback
 * coordinator's records, which the road and the test share. The last test checks
 * PinServiceProvider's file parsing and its start/stop accounting of folder access on its own.
 */
#include "app/output/feedback/FeedbackCoordinator.h"
#include "app/output/feedback/OutputToastRenderer.h"
#include "app/output/feedback/OutputToastSurface.h"
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/pinrequests/PinRequestRoad.h"
#include "core/LocalFilePath.h"
#include "core/ProcessPools.h"
#include "import/ImportFixtures.h"
#include "output/ToastFixture.h"
#include "support/FakeApplicationFocus.h"
#include "support/FakeFileManagerEndpoint.h"
#include "support/FakeFolderAccess.h"
#include "support/FakePasteboard.h"
#include "support/FakePinRoadHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>

namespace vorlith {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Phase = FeedbackCoordinator::Phase;
using BatchStatus = ImageImportService::BatchStatus;

// Front application at set-up. With it in front, a smart pin here pins the pasteboard's image.
// Tests that put fileManagerApp in front send the request through the fake endpoint instead, so
// its delay and permission scripts then apply.
const FrontApplication editorApp{50, 3, QStringLiteral("Gedit")};
const FrontApplication fileManagerApp{42, 7, QStringLiteral("Files")};

class PinRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // png() and text() write into this folder, so a test cannot go on without it.
        ASSERT_TRUE(dir.isValid());
        // Built here so every test starts with a road of its own over the fixture's fresh fakes.
        makeRoad();
    }

    void makeRoad()
    {
        // The previous road is destroyed before a new one is bound to the same host and services.
        road.reset();
        // The selection reader is tied to the fake endpoint and to the fake focus' identity; its
        // last callback always answers true.
        auto reader = std::make_shared<FileManagerSelectionReader>(endpoint, FileManagerSelectionReader::focusIdentity(focus),
                                                              [] { return true; });
        // Pointer and screens are read through lambdas when a request is made, not now. Changing
        // `pointer` therefore moves later requests, and the open-panel test relies on the value
        // taken at the moment the panel opened.
        PinRequestRoad::Services services{
            std::make_shared<ImageImportService>(store, access),
            pasteboard,
            std::make_shared<PinRequestCoordinator>(reader),
            PinOriginEnvironment{focus, [this] { return pointer; }, ScreenLookup([this] { return toasts.screens; })},
            access,
        };
        road = std::make_unique<PinRequestRoad>(host, std::move(services));
    }

    QUrl png(const QString& name, QSize size = {40, 30})
    {
        // A solid image of the given size, 40×30 by default, written as PNG bytes; its file URL is
        // returned even if the open fails, which only records a non-fatal failure.
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(image));
        return QUrl::fromLocalFile(path);
    }
    QUrl text(const QString& name)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Five bytes that are no image, so a batch holding this file has an entry to skip.
        file.write("notes");
        return QUrl::fromLocalFile(path);
    }
    void clipboardImage()
    {
        QImage image(QSize(20, 10), QImage::Format_ARGB32);
        image.fill(Qt::red);
        // One pasteboard item with a 20×10 PNG; the hot-key test checks that the pinned document
        // has exactly this size.
        pasteboard->items = {{{QStringLiteral("image/png"), pngBytes(image)}}};
    }
    bool idle()
    {
        // False when runUntil gives up before all three task kinds have ended, which is why
        // callers wrap it in ASSERT_TRUE.
        return runUntil([&] {
            return !road->hasPinRequestTask() && !road->hasImportTask() && !road->hasMenuPreparationTask();
        });
    }
    const FeedbackCoordinator::Record* currentToast() const
    {
        // Null when the host never began a toast, or when the coordinator has already dropped that
        // record.
        return host.toast.current ? feedback->record(*host.toast.current) : nullptr;
    }
    std::vector<Point> pinPoints() const
    {
        std::vector<Point> points;
        // Points each pin was asked to stand near, in the order the host was asked to add them.
        for (const auto& pin : host.pins)
            points.push_back(pin.near);
        return points;
    }

    QTemporaryDir dir;
    ToastFixture toasts;
    // qint64(512) << 20 is 536870912 bytes, one store shared by the import service and the toasts'
    // coordinator.
    std::shared_ptr<ImageResourceStore> store = std::make_shared<ImageResourceStore>(qint64(512) << 20);
    std::shared_ptr<FeedbackCoordinator> feedback = toasts.coordinator(store);
    // Same coordinator the road posts to, so host.toast.current names a record that
    // feedback->record can read back.
    FakePinRoadHost host{feedback};
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeFolderAccess> access = std::make_shared<FakeFolderAccess>();
    std::shared_ptr<FakeFileManagerEndpoint> endpoint = std::make_shared<FakeFileManagerEndpoint>();
    std::shared_ptr<FakeApplicationFocus> focus = std::make_shared<FakeApplicationFocus>(editorApp);
    // Default origin: pins requested without a point of their own are expected at {100, 100}.
    Point pointer{100, 100};
    std::unique_ptr<PinRequestRoad> road;
};

TEST_F(PinRoadTest, GuardsRefuseTheHotKeySilentlyOrWithTheirNotice)
{
    struct Case {
        const char* name;
        std::function<void(FakePinRoadHost&)> set;
        QString notice;
    };
    // An empty notice means the guard refuses without a word; only the restoring and output cases
    // post their sentence.
    const std::vector<Case> cases{
        {"frozen for the quit review", [](auto& h) { h.frozen = true; }, {}},
        {"a capture starting", [](auto& h) { h.captureTask = true; }, {}},
        {"overlays up", [](auto& h) { h.overlays = true; }, {}},
        {"an alert up", [](auto& h) { h.alert = true; }, {}},
        {"a settings sheet", [](auto& h) { h.sheet = true; }, {}},
        {"the pin chord being recorded", [](auto& h) { h.recordingPinShortcut = true; }, {}},
        {"pins that will not settle", [](auto& h) { h.settles = false; }, {}},
        {"a pin restoring", [](auto& h) { h.restoring = true; }, PinRequestRoad::restoringMessage()},
        {"an output running", [](auto& h) { h.outputBusy = true; }, PinRequestRoad::outputBusyMessage()},
    };
    clipboardImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset host, so only the one flag set next is in force.
        host.reset();
        c.set(host);
        road->beginSmartPin(std::nullopt);
        EXPECT_FALSE(road->hasPinRequestTask());
        // No toast record may exist at all: a refused press never reaches the coordinator.
        EXPECT_TRUE(feedback->recordIDs().empty());
        EXPECT_EQ(host.notices, c.notice.isEmpty() ? QStringList{} : QStringList{c.notice});
        road->openAsPin(); // the panel ignores the recorder: it is no hot key
        // The panel opens only in the recorder case; every other guard refuses the panel as well.
        EXPECT_EQ(host.calls.contains(QStringLiteral("panel")), host.recordingPinShortcut);
    }
}

TEST_F(PinRoadTest, HotKeyPinsTheClipboardImageAtThePointerAndRefusesASecondRequestMeanwhile)
{
    clipboardImage();
    road->beginSmartPin(std::nullopt);
    // The task and its reading toast exist as soon as beginSmartPin returns, before any event loop
    // turn.
    ASSERT_TRUE(road->hasPinRequestTask());
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->message, PinRequestRoad::readingMessage());
    EXPECT_FALSE(road->canBeginPin());
    road->beginSmartPin(std::nullopt); // refused while the first runs
    // Still one record: the refused second press began no toast of its own.
    EXPECT_EQ(feedback->recordIDs().size(), 1u);

    ASSERT_TRUE(idle());
    ASSERT_EQ(host.pins.size(), 1u);
    // No point was passed, so the pin stands at the pointer, {100, 100}.
    EXPECT_EQ(host.pins[0].near, pointer);
    EXPECT_EQ(host.registered.size(), 1u);
    // 20×10 is the pasteboard's image, so the pin came from the clipboard rather than some other
    // source.
    EXPECT_EQ(host.pins[0].document->source().geometry.size, (Size{20, 10}));
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->phase, Phase::success);
    // Success message carries the count of pinned images, here one.
    EXPECT_EQ(currentToast()->message, QStringLiteral("已置顶1张图片"));
    EXPECT_TRUE(road->canBeginPin());
}

// A batch of files (handed over by another start) is being pinned when the hot key comes: it is
// refused with a sentence, not dropped without a word.
TEST_F(PinRoadTest, TheHotKeyDuringABatchOfFilesSaysWhyItWaits)
{
    clipboardImage();
    // The batch gets an explicit point, {500, 400}, and is under way when beginImport returns.
    ASSERT_TRUE(road->beginImport(QList<QUrl>{png(QStringLiteral("a.png"))}, std::nullopt, Point{500, 400}, std::nullopt, std::nullopt));
    ASSERT_TRUE(road->hasImportTask());
    road->beginSmartPin(std::nullopt);
    EXPECT_FALSE(road->hasPinRequestTask());
    EXPECT_EQ(host.notices, QStringList{PinRequestRoad::importerBusyMessage()});
    ASSERT_TRUE(idle());
    // The refused hot key leaves the running batch alone: its one file is still pinned.
    EXPECT_EQ(host.pins.size(), 1u);
}

TEST_F(PinRoadTest, EachFurtherImageSitsOneStepRightAndLower)
{
    const QList<QUrl> three{png(QStringLiteral("a.png")), png(QStringLiteral("b.png")), png(QStringLiteral("c.png"))};
    ASSERT_TRUE(road->beginImport(three, std::nullopt, Point{500, 400}, std::nullopt, std::nullopt));
    ASSERT_TRUE(idle());
    // Each step adds 24 to both coordinates: {500,400}, then 500+24=524 and 400+24=424, then 548
    // and 448.
    EXPECT_EQ(pinPoints(), (std::vector<Point>{{500, 400}, {524, 424}, {548, 448}}));
    ASSERT_EQ(host.pins.size(), 3u);
    // Each pin is placed knowing the earlier pins of its batch, none of which it may bury.
    const QUuid first = host.pins[0].document->id(), second = host.pins[1].document->id();
    EXPECT_EQ(host.pins[0].after, std::vector<QUuid>{});
    EXPECT_EQ(host.pins[1].after, std::vector<QUuid>{first});
    EXPECT_EQ(host.pins[2].after, (std::vector<QUuid>{first, second}));
    EXPECT_EQ(currentToast()->message, QStringLiteral("已置顶3张图片"));

    SCOPED_TRACE("the workspace refuses the second image: the batch stops, the first pin stays");
    host.pins.clear();
    host.addCalls = 0;
    // addCalls is reset just above, so refusing add call 1 refuses the second image, b.png. The
    // batch then stops and c.png is never tried, giving one pinned plus two items to review: one
    // failed, one unprocessed.
    host.refusedAdds = {1};
    ASSERT_TRUE(road->beginImport(three, std::nullopt, Point{500, 400}, std::nullopt, std::nullopt));
    ASSERT_TRUE(idle());
    // Only the first pin stands; it is not taken back when a later add is refused.
    EXPECT_EQ(pinPoints(), (std::vector<Point>{{500, 400}}));
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->phase, Phase::failure);
    EXPECT_EQ(currentToast()->message, QStringLiteral("已置顶1张，另有2项需查看"));
    EXPECT_EQ(currentToast()->renderer->detailsText,
              QStringLiteral("已置顶 1 张图片\n未能置顶：\nb.png：无法创建置顶图片，原有图片仍然保留。\n尚未处理 1 项：\nc.png"));
}

TEST_F(PinRoadTest, FinishImportReportsEachOutcome)
{
    using Failure = ImageImportService::Failure;
    struct Case {
        const char* name;
        BatchStatus status;
        int accepted;
        QStringList skipped;
        QList<Failure> failures;
        QStringList unprocessed;
        // A case without a phase expects finishImport to remove the toast rather than report.
        std::optional<Phase> phase; // absent: removed
        QString message;
        std::optional<QString> details;
    };
    // The batches' bookkeeping in a store of its own, apart from the toasts' leases.
    auto batches = std::make_shared<ImageResourceStore>(qint64(1) << 20);
    const Failure changed{QStringLiteral("剪贴板图片"), ImageImportService::clipboardChangedReason()};
    const std::vector<Case> cases{
        {"three pinned", BatchStatus::completed(), 3, {}, {}, {}, Phase::success, QStringLiteral("已置顶3张图片"), {}},
        {"two pinned, one skipped", BatchStatus::completed(), 2, {QStringLiteral("notes.txt")}, {}, {}, Phase::failure,
         QStringLiteral("已置顶2张，另有1项需查看"), QStringLiteral("已置顶 2 张图片\n已跳过：\nnotes.txt")},
        {"busy", BatchStatus::busy(), 0, {}, {}, {}, Phase::failure, PinRequestRoad::importerBusyMessage(), {}},
        {"cancelled without issues", BatchStatus::cancelled(), 1, {}, {}, {}, std::nullopt, {}, {}},
        {"cancelled with one left", BatchStatus::cancelled(), 1, {}, {}, {QStringLiteral("b.png")}, Phase::failure,
         QStringLiteral("已置顶1张，另有1项需查看"),
         QStringLiteral("已置顶 1 张图片\n尚未处理 1 项：\nb.png\n操作已取消，已置顶的图片仍保留。")},
        {"clipboard changed", BatchStatus::stopped(ImageImportService::StopReason::clipboardChanged), 0, {}, {changed}, {},
         Phase::failure, QStringLiteral("已置顶0张，另有1项需查看"),
         QStringLiteral("已置顶 0 张图片\n未能置顶：\n剪贴板图片：剪贴板内容已变化，请重新置顶。\n剪贴板内容已变化，已停止读取剩余图片。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid id = QUuid::createUuid();
        // The toast finishImport reports on, begun under the host's owner with the pinning
        // message, as a real batch would have.
        ASSERT_TRUE(feedback->begin(id, host.toast.owner, pointer, PinRequestRoad::pinningMessage(), {}));
        // 1000 bytes reserved as the batch's bookkeeping, held through the result built next.
        const auto metadata = batches->reserveWork(1000, ImageResourceStore::WorkKind::input, 0);
        auto result = std::make_shared<ImageImportService::BatchResult>(c.status, batches, metadata);
        for (int i = 0; i < c.accepted; ++i)
            result->acceptedIDs << QUuid::createUuid();
        result->skipped = c.skipped;
        result->failures = c.failures;
        result->unprocessed = c.unprocessed;
        // Chooses phase, message and details from status and from the counts of accepted, skipped,
        // failed and unprocessed entries.
        road->finishImport(result, id);
        const FeedbackCoordinator::Record* record = feedback->record(id);
        if (!c.phase) {
            // Cancelled with nothing left over: the toast is removed and no report is shown.
            EXPECT_FALSE(record);
        } else {
            ASSERT_TRUE(record);
            EXPECT_EQ(record->phase, *c.phase);
            EXPECT_EQ(record->message, c.message);
            EXPECT_EQ(record->renderer->detailsText, c.details);
        }
        // The bookkeeping is held while the details can be read, and ends with the toast.
        EXPECT_EQ(batches->reservedBytes() > 0, c.details.has_value());
        // Both the test's result and the toast must go before the reservation can return to zero.
        result.reset();
        feedback->remove(id);
        EXPECT_EQ(batches->reservedBytes(), 0);
    }

    SCOPED_TRACE("the toast is gone: the bookkeeping ends at once");
    const auto metadata = batches->reserveWork(1000, ImageResourceStore::WorkKind::input, 0);
    auto result = std::make_shared<ImageImportService::BatchResult>(BatchStatus::completed(), batches, metadata);
    result->skipped << QStringLiteral("x");
    // A fresh id names no toast: even with a skipped entry to report, nothing keeps the
    // bookkeeping.
    road->finishImport(result, QUuid::createUuid());
    EXPECT_EQ(batches->reservedBytes(), 0);
}

TEST_F(PinRoadTest, CancellingWhileReadingLeavesNothing)
{
    focus->setFront(fileManagerApp);
    // 150 ms keeps reading long enough for the toast's cancel action to be shown.
    endpoint->script.delay = 150ms; // a slow file manager
    clipboardImage();
    road->beginSmartPin(std::nullopt);
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->message, PinRequestRoad::readingMessage());
    ASSERT_TRUE(runUntil([&] { return bool(currentToast()->renderer->action()); })); // shown after its delay
    // Cancelling here must also keep any import from starting once the delayed read returns.
    currentToast()->renderer->invokeAction(); // the toast's cancel button
    ASSERT_TRUE(idle());
    EXPECT_TRUE(feedback->recordIDs().empty());
    EXPECT_TRUE(host.pins.empty());
    EXPECT_FALSE(road->hasImportTask());
}

TEST_F(PinRoadTest, AMessageBecomesTheRequestsFailureToast)
{
    focus->setFront(fileManagerApp);
    // The endpoint refuses, so the request ends with the coordinator's own denial as a failure
    // toast.
    endpoint->script.permission = FileManagerEndpoint::Permission::denied;
    road->beginSmartPin(std::nullopt);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->phase, Phase::failure);
    EXPECT_EQ(currentToast()->message, PinRequestCoordinator::deniedMessage());
    EXPECT_TRUE(host.pins.empty());
}

TEST_F(PinRoadTest, TheToastRegistryRefusingEndsTheRequestWithANotice)
{
    // 32 pending toasts of another owner fill the registry.
    for (int i = 0; i < FeedbackCoordinator::pendingCap; ++i)
        ASSERT_TRUE(feedback->begin(QUuid::createUuid(), QUuid::createUuid(), pointer, QStringLiteral("…"), {}));
    road->beginSmartPin(std::nullopt);
    // A refused toast ends the request before it starts: no task is left behind.
    EXPECT_FALSE(road->hasPinRequestTask());
    EXPECT_EQ(host.notices, QStringList{PinRequestRoad::toastRefusedMessage()});
}

TEST_F(PinRoadTest, TheMenuItemClaimsThePreparedRequestOnlyWhileTheMenuIsOpen)
{
    clipboardImage();
    host.recordingPinShortcut = true; // the hot key would be refused; the menu item is not
    std::shared_ptr<PinMenuInvocation> seen;
    // The host calls this while the menu is open, the only window in which the prepared invocation
    // can be claimed.
    host.whileMenuOpen = [&] {
        seen = road->menuInvocation();
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->state, PinMenuInvocation::State::tracking);
        road->pasteAsPin();
        // Once claimed, the invocation is used up: the second choice starts no second request.
        road->pasteAsPin(); // a second choice claims nothing more
    };
    road->showStatusMenu();
    // Waits for the claimed request's one pin and for its import to end.
    ASSERT_TRUE(runUntil([&] { return host.pins.size() == 1 && !road->hasImportTask(); }));
    EXPECT_EQ(seen->state, PinMenuInvocation::State::claimed);
    EXPECT_EQ(seen->request.origin.trigger, PinTrigger::menu);
    // The invocation is dropped once the menu has closed.
    EXPECT_FALSE(road->menuInvocation());

    SCOPED_TRACE("closed without a choice: cancelled, and the item afterwards starts nothing");
    host.pins.clear();
    // The menu is opened and closed without a choice.
    host.whileMenuOpen = [&] { seen = road->menuInvocation(); };
    road->showStatusMenu();
    ASSERT_TRUE(runUntil([&] { return seen && !road->hasMenuPreparationTask(); }));
    // Lets queued events settle before the invocation's state is read.
    spin(20ms);
    EXPECT_EQ(seen->state, PinMenuInvocation::State::cancelled);
    EXPECT_FALSE(road->menuInvocation());
    // What the item would post, counted as posted: the earlier pin's toast may meanwhile
    // expire, so the toasts alive say nothing.
    const std::optional<QUuid> lastToast = host.toast.current;
    const QStringList noticesBefore = host.notices;
    road->pasteAsPin();
    spin(20ms);
    EXPECT_FALSE(road->hasPinRequestTask());
    // Comparing the host's last toast id shows whether the item began one, independent of expiry.
    EXPECT_EQ(host.toast.current, lastToast) << "a toast was begun";
    EXPECT_EQ(host.notices, noticesBefore);
    EXPECT_TRUE(host.pins.empty());
}

TEST_F(PinRoadTest, ASecondClickWhileTheMenuIsPreparedOpensNothing)
{
    focus->setFront(fileManagerApp);
    // A 100 ms delay keeps the preparation running when the second click comes.
    endpoint->script.delay = 100ms;
    road->showStatusMenu();
    ASSERT_TRUE(road->hasMenuPreparationTask());
    road->showStatusMenu();
    // The second click cancels the running preparation instead of opening anything.
    EXPECT_FALSE(road->hasMenuPreparationTask());
    // The cancelled preparation's reads end on their worker and hand back what they read; the
    // loop then delivers it: nothing may open from it.
    ASSERT_TRUE(ProcessPools::waitForAll(10s)) << "the cancelled preparation's reads never ended";
    // Ten turns of the loop deliver anything the workers queued before the checks.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(host.calls.contains(QStringLiteral("menu")));
    EXPECT_FALSE(road->menuInvocation());
}

TEST_F(PinRoadTest, TheOpenPanelSuspendsHotKeysOnlyWhileOpenAndItsFinishChecksTheGuardsAgain)
{
    const QUrl a = png(QStringLiteral("a.png"));
    SCOPED_TRACE("cancelled: no toast");
    road->openAsPin();
    // The host keeps the panel's callback; the test calls it later to play the user's choice.
    ASSERT_TRUE(host.openPanelFinished);
    // While the panel is open the host's alert flag is set, suspending hot keys.
    EXPECT_TRUE(host.alert);
    // Cancelled panel: the alert flag is cleared and no toast is begun.
    host.openPanelFinished(std::nullopt);
    EXPECT_FALSE(host.alert);
    EXPECT_TRUE(feedback->recordIDs().empty());

    SCOPED_TRACE("a capture began meanwhile: nothing is imported");
    road->openAsPin();
    // Set between opening and finishing: the finish checks the guards again and imports nothing.
    host.captureTask = true;
    host.openPanelFinished(QList<QUrl>{a});
    EXPECT_FALSE(road->hasImportTask());
    EXPECT_TRUE(feedback->recordIDs().empty());
    host.captureTask = false;

    SCOPED_TRACE("chosen: pinned at the pointer of the moment the panel opened");
    road->openAsPin();
    // Moved after the panel opened; the pin still stands at the {100, 100} taken then.
    pointer = Point{900, 900};
    host.openPanelFinished(QList<QUrl>{a});
    ASSERT_TRUE(idle());
    EXPECT_EQ(pinPoints(), (std::vector<Point>{{100, 100}}));
}

// --- What the user sees ----------------------------------------------------------------------

QImage renderPanel(QWidget* panel, double scale)
{
    // Device pixels are the panel's size times scale; with the device pixel ratio set, the widget
    // paints in logical coordinates. The fill behind it shows wherever the panel is transparent.
    QImage image((QSizeF(panel->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(214, 222, 230));
    QPainter painter(&image);
    panel->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(PinRoadTest, ToastsOfARequestFromReadingToItsReport)
{
    for (double scale : {1.0, 2.0}) {
        std::vector<QImage> tiles;
        const auto take = [&](const FeedbackCoordinator::Record* record) {
            ASSERT_TRUE(record);
            // A toast's panel and presentation appear only after a loop turn, so the picture is
            // taken once both exist.
            ASSERT_TRUE(runUntil([&] { return record->renderer->panel() && record->renderer->presentation(); }));
            tiles.push_back(renderPanel(record->renderer->panel(), scale));
            const QRectF body = record->renderer->surface()->bodyRect();
            // Samples 8 logical pixels in from the body's left edge at its vertical middle,
            // converted to device pixels by scale. At scale 2 and a body left of 10, x is 36.
            const QColor inside = tiles.back().pixelColor(QPoint(int((body.left() + 8) * scale), int(body.center().y() * scale)));
            EXPECT_GT(qGray(inside.rgb()), 240) << "the light body";
        };
        // Reading: a slow file manager in front.
        focus->setFront(fileManagerApp);
        endpoint->script.delay = 150ms;
        road->beginSmartPin(std::nullopt);
        ASSERT_TRUE(runUntil([&] { return currentToast() && bool(currentToast()->renderer->action()); }));
        take(currentToast());
        // Cancels the reading request so the next one starts on an idle road.
        currentToast()->renderer->invokeAction();
        ASSERT_TRUE(idle());
        focus->setFront(editorApp);

        // Pinning: a clipboard whose owner is slow to list its types.
        pasteboard->typesStall = true;
        pasteboard->stallFor = 300ms;
        // Reading finds the pasteboard slow to list its types; the same toast is expected to
        // switch to the pinning message in place.
        road->beginSmartPin(std::nullopt); // "正在读取图片…" restarted in place as "正在置顶图片…"
        ASSERT_TRUE(runUntil([&] {
            return currentToast() && currentToast()->renderer->labelText() == PinRequestRoad::pinningMessage()
                && bool(currentToast()->renderer->action());
        })) << (currentToast() ? currentToast()->message.toStdString() + " " + std::to_string(int(currentToast()->phase)) : "none")
            << " " << pasteboard->reads;
        take(currentToast());
        ASSERT_TRUE(idle());
        pasteboard->typesStall = false;
        // Removed so the next batch's toast is the one captured, not this one.
        feedback->remove(*host.toast.current);

        // Success, then a report with details.
        ASSERT_TRUE(road->beginImport(QList<QUrl>{png(QStringLiteral("a.png"))}, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        ASSERT_TRUE(idle());
        take(currentToast());
        feedback->remove(*host.toast.current);
        // Adding a file that is no image makes the batch report with details, whose action opens a
        // details window.
        ASSERT_TRUE(road->beginImport(QList<QUrl>{png(QStringLiteral("a.png")), text(QStringLiteral("notes.txt"))},
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        ASSERT_TRUE(idle());
        take(currentToast());
        currentToast()->renderer->invokeAction(); // 详情
        ASSERT_TRUE(runUntil([&] { return currentToast()->renderer->detailsWindow(); }));
        QWidget* details = currentToast()->renderer->detailsWindow();
        // The details window is never shown, so it is given its size hint before rendering.
        details->resize(details->sizeHint());
        tiles.push_back(renderPanel(details, scale));
        feedback->remove(*host.toast.current);

        // One sheet per scale, its tiles stacked on the same backdrop colour renderPanel fills
        // with.
        saveTestImage(stackedSheet(tiles, QColor(214, 222, 230)), QStringLiteral("pin-request-toasts-scale%1").arg(int(scale)));
    }
}

// --- Requests from other programs ------------------------------------------------------------

TEST_F(PinRoadTest, ServiceRequestsPinTheirFilesAndEndTheirAccessOnce)
{
    const QUrl a = png(QStringLiteral("a.png"));
    const QUrl b = png(QStringLiteral("b.png"));
    PinServiceProvider& services = road->pinServices();

    using Refusal = PinServiceProvider::Refusal;
    SCOPED_TRACE("plain paths pin; access ends when the batch is reported");
    // b.toString() is a file: URL and a.toLocalFile() a plain path; both name local files, so
    // access starts for both.
    EXPECT_EQ(services.pinSelectedImages({a.toLocalFile(), b.toString()}), std::nullopt);
    EXPECT_EQ(access->open(), (QStringList{a.toLocalFile(), b.toLocalFile()}));
    ASSERT_TRUE(idle());
    EXPECT_EQ(host.pins.size(), 2u);
    // Second pin: pointer {100,100} plus one 24 step, {124,124}.
    EXPECT_EQ(pinPoints()[1], (Point{124, 124}));
    EXPECT_TRUE(access->open().isEmpty());
    // Once the batch is reported, the provider keeps no open access records.
    EXPECT_TRUE(services.access().empty());

    SCOPED_TRACE("only a web address");
    const QStringList before = access->log();
    EXPECT_EQ(services.pinSelectedImages({QStringLiteral("https://example.com/a.png")}), Refusal{PinServiceProvider::noFilesMessage()});
    // The log is unchanged, so a refusal for lack of files started no access at all.
    EXPECT_EQ(access->log(), before);

    SCOPED_TRACE("refused during an import: no access left open");
    ASSERT_TRUE(road->beginImport(QList<QUrl>{a}, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    // Refused while the earlier import runs; access started for b.png must already be stopped on
    // return.
    EXPECT_EQ(services.pinSelectedImages({b.toLocalFile()}), Refusal{PinServiceProvider::refusedMessage()});
    EXPECT_TRUE(access->open().isEmpty());
    ASSERT_TRUE(idle());

    SCOPED_TRACE("quitting mid-import ends the access");
    EXPECT_EQ(services.pinSelectedImages({a.toLocalFile()}), std::nullopt);
    EXPECT_EQ(access->open(), QStringList{a.toLocalFile()});
    // shutdown ends open access at once, before the cancelled batch has wound down.
    road->shutdown();
    EXPECT_TRUE(access->open().isEmpty());
    ASSERT_TRUE(idle());
    const QStringList log = access->log();
    // Start and stop entries for a.png balance across all rounds of this test.
    EXPECT_EQ(log.count(QStringLiteral("stop ") + a.toLocalFile()), log.count(QStringLiteral("start ") + a.toLocalFile()));
}

TEST_F(PinRoadTest, TheInstanceAnswersPinRequestsAndSaysRefusalsAtThePointer)
{
    const auto handle = road->pinRequestHandler();
    const auto request = [](const QStringList& files) { return InstanceChannel::pinRequestOf(files); };
    // A pinRequestOf object naming one local file is accepted right away; its import runs on.
    EXPECT_EQ(handle(request({png(QStringLiteral("a.png")).toLocalFile()})), InstanceChannel::accepted());
    EXPECT_EQ(handle(request({QStringLiteral("https://example.com/a.png")})),
              InstanceChannel::refused(PinServiceProvider::noFilesMessage()));
    EXPECT_EQ(host.notices, QStringList{PinServiceProvider::noFilesMessage()});
    // The path need not exist: the request is refused because the first import still runs.
    EXPECT_EQ(handle(request({QStringLiteral("/b.png")})), InstanceChannel::refused(PinServiceProvider::refusedMessage()))
        << "the first is still importing";
    // A pin request object with no files entry is malformed.
    EXPECT_EQ(handle(QJsonObject{{QStringLiteral("request"), InstanceChannel::pinRequest}}),
              InstanceChannel::refused(InstanceChannel::malformedMessage()));
    ASSERT_TRUE(idle());
    EXPECT_EQ(host.pins.size(), 1u);
    EXPECT_TRUE(access->open().isEmpty());
}

// Every refusal of another program's request says why, and the user is told once.
TEST_F(PinRoadTest, ARefusedRequestCarriesItsReasonAndIsToldOnce)
{
    const QString file = png(QStringLiteral("a.png")).toLocalFile();
    QJsonArray tooMany;
    // `<=` appends maxEntries + 1 entries, one more than a request may carry.
    for (int i = 0; i <= InstanceChannel::maxEntries; ++i)
        tooMany.append(file);
    struct Case {
        const char* name;
        std::function<void()> set;
        QJsonObject request;
        QString reason;
        // Malformed requests are refused without a notice at the pointer, so those cases set this
        // to false.
        bool told = true; // at the pointer, once
    };
    const std::vector<Case> cases{
        {"more files than a request may carry", [] {},
         QJsonObject{{QStringLiteral("request"), InstanceChannel::pinRequest}, {QStringLiteral("files"), tooMany}},
         InstanceChannel::tooManyFilesMessage(), false},
        {"files that are not names", [] {},
         QJsonObject{{QStringLiteral("request"), InstanceChannel::pinRequest}, {QStringLiteral("files"), QJsonArray{1, 2}}},
         InstanceChannel::malformedMessage(), false},
        {"a pin restoring", [&] { host.restoring = true; }, InstanceChannel::pinRequestOf({file}),
         PinRequestRoad::restoringMessage()},
        {"an output running", [&] { host.outputBusy = true; }, InstanceChannel::pinRequestOf({file}),
         PinRequestRoad::outputBusyMessage()},
        {"32 notices waiting",
         [&] {
             // Fills the coordinator to pendingCap so the road's own toast is refused.
             for (int i = 0; i < FeedbackCoordinator::pendingCap; ++i)
                 feedback->begin(QUuid::createUuid(), QUuid::createUuid(), pointer, QStringLiteral("…"), {});
         },
         InstanceChannel::pinRequestOf({file}), PinRequestRoad::toastRefusedMessage()},
    };
    const auto handle = road->pinRequestHandler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.reset();
        c.set();
        // Each refusal reaches the caller with the same reason the user is shown.
        EXPECT_EQ(handle(c.request), InstanceChannel::refused(c.reason));
        EXPECT_EQ(host.notices, c.told ? QStringList{c.reason} : QStringList{});
        EXPECT_TRUE(host.pins.empty());
        // No case may leave access open, even one refused after the files were read.
        EXPECT_TRUE(access->open().isEmpty());
    }
}

TEST(PinServiceProvider, FilesOfARequestAndBalancedAccess)
{
    // Plain paths and file: URLs give local file URLs, with %20 decoded. Relative names, web
    // addresses and empty strings give none.
    const std::vector<std::pair<QStringList, QList<QUrl>>> cases{
        {{QStringLiteral("/home/u/a.png")}, {QUrl::fromLocalFile(QStringLiteral("/home/u/a.png"))}},
        {{QStringLiteral("file:///home/u/b%20c.png")}, {QUrl::fromLocalFile(QStringLiteral("/home/u/b c.png"))}},
        {{QStringLiteral("relative.png"), QStringLiteral("https://example.com/x.png"), QString()}, {}},
        // A name that is not UTF-8 keeps its bytes; one with a NUL names no file of its own.
        {{QStringLiteral("file:///home/u/%C4%E3.png")}, {QUrl::fromEncoded("file:///home/u/%C4%E3.png")}},
        {{QStringLiteral("file:///home/u/a.png%00.txt"), QStringLiteral("/home/u/a.png") + QChar(0) + QStringLiteral(".txt")},
         {}},
    };
    for (const auto& [entries, urls] : cases)
        EXPECT_EQ(PinServiceProvider::files(entries), urls) << entries.join(QLatin1Char(' ')).toStdString();
    // The bytes of the non-UTF-8 name reach localFilePath::of unchanged.
    EXPECT_EQ(localFilePath::of(PinServiceProvider::files({QStringLiteral("file:///home/u/%C4%E3.png")}).value(0)),
              QByteArray("/home/u/\xc4\xe3.png"));

    auto access = std::make_shared<FakeFolderAccess>();
    QUuid last;
    PinServiceProvider provider(
        [&](const QList<QUrl>&, const PinOriginContext& origin) -> std::optional<PinServiceProvider::Refusal> {
            last = origin.id;
            return std::nullopt;
        },
        access, [] { return PinOriginContext{QUuid::createUuid(), PinTrigger::service}; });
    EXPECT_EQ(provider.pinSelectedImages({QStringLiteral("/a.png")}), std::nullopt);
    provider.finishRequest(last);
    // Finishing the same request again, or an unknown id, stops nothing more: the log holds
    // exactly one start and one stop.
    provider.finishRequest(last);
    provider.finishRequest(QUuid::createUuid());
    EXPECT_EQ(access->log(), (QStringList{QStringLiteral("start /a.png"), QStringLiteral("stop /a.png")}));

    access->accessGranted = false; // access that did not start is never stopped
    EXPECT_EQ(provider.pinSelectedImages({QStringLiteral("/b.png")}), std::nullopt);
    // Ends every request still held; b.png's access never started, so no stop is logged for it.
    provider.finishAllRequests();
    EXPECT_FALSE(access->log().contains(QStringLiteral("stop /b.png")));
}

} // namespace
} // namespace vorlith
