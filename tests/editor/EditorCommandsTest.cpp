// The editor view's commands and outputs: the toolbar's keys, history, copy and save through
// the application-wide output gate, cancel and retry, and the loupe's colour copy.
#include "app/editor/chrome/CaptureLoupeView.h"
#include "app/editor/chrome/StripField.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/output/OutputService.h"
#include "core/SharedWorkQueues.h"
#include "editor/HeldRenderSlot.h"
#include "editor/HostViewFixture.h"
#include "support/FakeSavePanel.h"

#include <QImageReader>
#include <QBuffer>
#include <QLabel>
#include <QTemporaryDir>

using namespace vorlith;
using namespace vorlith::test;

namespace {

using Phase = FeedbackCoordinator::Phase;

const Rect selection(100, 100, 200, 150); // 400 × 300 pixels at density 2

// What the owner of a view was told.
struct OwnerLog {
    std::vector<EditorOutputSuccess> completed;
    // Holds the document's pending flag as it stands inside the completion callback, so a test can
    // check that the output was recorded before the owner was told.
    std::vector<bool> pendingWhenCompleted;
    QStringList successes;
    int exits = 0;

    void watch(EditorHostView& view)
    {
        view.onOutputCompleted = [this](const EditorOutputSuccess& success) {
            completed.push_back(success);
            pendingWhenCompleted.push_back(success.document.isPendingOutput());
        };
        view.onOutputSuccess = [this](const QString& message) { successes << message; };
        view.onExit = [this] { ++exits; };
    }
};

// Reads the first item of the last clipboard write as PNG; gives nullopt when nothing was written,
// the last write was empty, it has no PNG data, or the data does not decode.
std::optional<QImage> clipboardImage(const FakePasteboard& pasteboard)
{
    if (pasteboard.writes.isEmpty() || pasteboard.writes.last().isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> png = pasteboard.writes.last().first().data(PasteboardType::png());
    if (!png)
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(*png, "PNG"))
        return std::nullopt;
    return image;
}

// A view over a committed selection with one arrow, its owner log, and the fake clipboard.
struct OutputFixture {
    // The same fake clipboard is handed to the output service below, so tests can read the writes
    // back and make them fail.
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    HostViewFixture f;
    std::unique_ptr<EditorHostView> view;
    OwnerLog owner;
    // The arrow runs from (120, 120) to (250, 200) in points; against the selection's origin (100,
    // 100) it starts at (20, 20), which is pixel (40, 40) at density 2.
    Annotation arrow{QUuid::createUuid(), Annotation::Kind::arrow, {{120, 120}, {250, 200}}, plainStyle, QString(), 1};

    // Passing another fixture's coordinator makes two views share one output gate; with none
    // given, the fixture's own coordinator is kept.
    explicit OutputFixture(std::shared_ptr<OutputCoordinator> outputs = {})
    {
        f.output = std::make_shared<OutputService>(pasteboard);
        if (outputs)
            f.outputs = std::move(outputs);
        f.commitSelection(selection);
        f.commitMarks({arrow});
        view.reset(f.make());
        owner.watch(*view);
    }
    // The view is destroyed before the queued output work is drained; destroying a view gives back
    // the gate and the lock, as a later test checks.
    ~OutputFixture()
    {
        view.reset();
        drainOutputs();
    }

    bool locked() const { return f.document->session.isOutputLocked(); }
    const FeedbackCoordinator::Record* toast(const QUuid& id) const { return f.feedback->record(id); }
    // Gives nullopt while no output holds the gate, otherwise the request ID of the output that
    // holds it.
    std::optional<QUuid> activeRequest() const
    {
        return f.outputs->active() ? std::optional<QUuid>(f.outputs->active()->requestID) : std::nullopt;
    }
};

} // namespace

TEST(EditorOutput, CopyPutsTheSelectionsPixelsOnTheClipboardAndRecordsTheOutputBeforeTheOwnerHears)
{
    OutputFixture o;
    ASSERT_TRUE(o.f.document->session.document()->isPendingOutput());
    o.view->performTool(QStringLiteral("copy"));
    // The lock and the in-progress toast are in place as soon as the copy starts, before the copy
    // itself is finished.
    ASSERT_TRUE(o.locked());
    const std::optional<QUuid> id = o.activeRequest();
    ASSERT_TRUE(id);
    ASSERT_NE(o.toast(*id), nullptr);
    EXPECT_EQ(o.toast(*id)->message, QStringLiteral("正在复制…"));

    ASSERT_TRUE(runUntil([&] { return !o.owner.successes.isEmpty(); }));
    const std::optional<QImage> png = clipboardImage(*o.pasteboard);
    ASSERT_TRUE(png);
    // The selection is 200 × 150 points, so at density 2 the clipboard holds 400 × 300 pixels.
    EXPECT_EQ(png->size(), QSize(400, 300));
    // The arrow's red at its start, the picture's colour in a corner the arrow does not reach.
    EXPECT_TRUE(near(png->pixelColor(2 * 20 + 2, 2 * 20 + 2), QColor(255, 59, 48), 40));
    EXPECT_TRUE(near(png->pixelColor(390, 10), HostViewFixture::pictureColor));

    ASSERT_EQ(o.owner.completed.size(), 1u);
    const EditorOutputSuccess& success = o.owner.completed.front();
    EXPECT_EQ(success.requestID, *id);
    // The document no longer counts as pending output inside the owner's callback, so the output
    // was recorded before the owner heard of it.
    EXPECT_FALSE(o.owner.pendingWhenCompleted.front());
    EXPECT_FALSE(success.isPinned);
    EXPECT_EQ(success.message, QStringLiteral("已复制截图"));
    EXPECT_EQ(o.owner.successes, QStringList{QStringLiteral("已复制截图")});
    EXPECT_EQ(o.toast(*id)->phase, Phase::success);
    EXPECT_EQ(o.toast(*id)->message, QStringLiteral("已复制截图"));
    EXPECT_FALSE(o.locked());
    EXPECT_FALSE(o.f.outputs->isBusy());
}

TEST(EditorOutput, ASecondEditorIsRefusedWhileOneOutputs)
{
    OutputFixture first;
    // The second view shares the first one's gate, so the first view's copy makes the gate busy
    // for both.
    OutputFixture second(first.f.outputs);
    // While the slot is held the first copy stays in composition, so the gate stays busy through
    // the loop.
    HeldSlot slot; // the first editor's composition waits (let go before the fixtures end)
    first.view->performTool(QStringLiteral("copy"));
    ASSERT_TRUE(first.f.outputs->isBusy());

    for (const char* key : {"copy", "save"}) {
        SCOPED_TRACE(key);
        // The label is hidden before each key, so seeing it afterwards proves that this key's
        // refusal showed it.
        second.view->feedbackLabel()->hide();
        second.view->performTool(QString::fromLatin1(key));
        EXPECT_TRUE(second.view->feedbackLabel()->isVisibleTo(second.view.get()));
        EXPECT_EQ(second.view->feedbackLabel()->text(), QStringLiteral("请先完成或取消当前输出。"));
        EXPECT_FALSE(second.locked());
    }
    saveTestImage(renderedView(*first.view), QStringLiteral("editor-output-composing"));
    saveTestImage(renderedView(*second.view), QStringLiteral("editor-output-refused"));
    first.view->cancelOutput();
    EXPECT_FALSE(first.f.outputs->isBusy());
}

TEST(EditorOutput, CancellingDuringCompositionEndsAtOnceAndIgnoresTheLateResult)
{
    // Held through a unique_ptr so the slot can be let go halfway through, after the cancel, to
    // let the late result arrive.
    auto slot = std::make_unique<HeldSlot>();
    OutputFixture o;
    // The view is put in a shown window so that its keyboard focus, given back after the cancel,
    // can be observed.
    QWidget window;
    o.view->setParent(&window);
    window.show();
    o.view->performTool(QStringLiteral("copy"));
    // Waits until the composition is queued on the render workers, so the cancel falls inside
    // composition and not before it.
    ASSERT_TRUE(runUntil([&] { return CompositeRenderer::workers().waitingOutputCount() == 1; }));
    const QUuid id = *o.activeRequest();
    ASSERT_TRUE(o.view->isComposingOutput());

    o.view->cancelOutput();
    EXPECT_FALSE(o.view->isComposingOutput());
    EXPECT_FALSE(o.locked());
    EXPECT_FALSE(o.f.outputs->isBusy());
    EXPECT_EQ(o.toast(id), nullptr);
    EXPECT_TRUE(runUntil([&] { return o.view->hasFocus(); }));

    // Letting go of the slot lets the cancelled composition finish; its result must not reach the
    // clipboard or the owner.
    slot.reset();
    ASSERT_TRUE(runUntil(outputsIdle));
    QCoreApplication::processEvents();
    EXPECT_TRUE(o.pasteboard->writes.isEmpty());
    EXPECT_TRUE(o.owner.completed.empty());
    EXPECT_FALSE(o.locked());
    // A new output afterwards runs normally.
    o.view->performTool(QStringLiteral("copy"));
    EXPECT_TRUE(runUntil([&] { return o.owner.completed.size() == 1; }));
    // The view is taken out of the window before the window goes out of scope; otherwise the
    // window would delete its child and the unique_ptr would delete it again.
    o.view->setParent(nullptr);
}

TEST(EditorOutput, ASaveCancelledInThePanelKeepsTheChosenNameAndReleasesEverything)
{
    OutputFixture o;
    QPointer<FakeSavePanel> panel;
    // A QPointer is used because it turns null once the panel is deleted, so the waits below can
    // test it safely.
    o.f.output->setSavePanelFactory([&] {
        panel = new FakeSavePanel;
        return panel.data();
    });
    o.f.document->saveDraft = SaveDraft{QStringLiteral("截图 1"), ImageFormat::png, QDir::tempPath(), std::nullopt};
    o.view->performTool(QStringLiteral("save"));
    const QUuid id = *o.activeRequest();
    EXPECT_EQ(o.toast(id)->message, QStringLiteral("正在准备保存…"));
    ASSERT_TRUE(runUntil([&] { return panel && panel->opened; }));
    // While the panel is open the output's toast is suspended, not failed and not done.
    EXPECT_EQ(o.toast(id)->phase, Phase::suspended);

    // A name typed before cancelling is carried back into the document's save draft.
    panel->nameField = QStringLiteral("别的名字.png");
    panel->userCancels();
    ASSERT_TRUE(runUntil([&] { return !o.locked(); }));
    EXPECT_EQ(o.f.document->saveDraft.name, QStringLiteral("别的名字.png"));
    EXPECT_EQ(o.toast(id), nullptr);
    EXPECT_FALSE(o.f.outputs->isBusy());
    EXPECT_TRUE(o.owner.completed.empty());
    // Nothing was output, so the document still counts as pending output.
    EXPECT_TRUE(o.f.document->session.document()->isPendingOutput());
}

TEST(EditorOutput, AConfirmedJpegSaveWritesTheSelectionAndSaysSo)
{
    // QTemporaryDir removes the folder and the saved file when the test ends.
    QTemporaryDir folder;
    OutputFixture o;
    QPointer<FakeSavePanel> panel;
    o.f.output->setSavePanelFactory([&] {
        panel = new FakeSavePanel;
        return panel.data();
    });
    o.f.document->saveDraft = SaveDraft{QStringLiteral("截图.jpg"), ImageFormat::jpeg, folder.path(), std::nullopt};
    o.view->performTool(QStringLiteral("save"));
    ASSERT_TRUE(runUntil([&] { return panel && panel->opened; }));
    panel->confirm();
    ASSERT_TRUE(runUntil([&] { return !o.owner.completed.empty(); }));
    EXPECT_EQ(o.owner.completed.front().message, QStringLiteral("已保存截图"));
    QImageReader reader(folder.filePath(QStringLiteral("截图.jpg")));
    // QImageReader reports the format it finds in the file, so this checks a JPEG was really
    // written under the chosen name.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(400, 300));
}

TEST(EditorOutput, AFailureOffersARetryThatRepeatsTheSameOutput)
{
    OutputFixture o;
    // Only the first write fails, so the retry's write goes through.
    o.pasteboard->failingWrites = 1;
    o.view->performTool(QStringLiteral("copy"));
    const QUuid id = *o.activeRequest();
    ASSERT_TRUE(runUntil([&] { return !o.locked(); }));
    const FeedbackCoordinator::Record* failed = o.toast(id);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->phase, Phase::failure);
    EXPECT_FALSE(failed->message.isEmpty());
    // Both callbacks are checked before either is called, because calling an empty std::function
    // throws.
    ASSERT_TRUE(failed->retry && failed->canRetry);
    EXPECT_TRUE(failed->canRetry());
    EXPECT_FALSE(o.f.outputs->isBusy());
    EXPECT_TRUE(o.owner.completed.empty());

    failed->retry();
    ASSERT_TRUE(runUntil([&] { return o.owner.completed.size() == 1; }));
    EXPECT_EQ(clipboardImage(*o.pasteboard)->size(), QSize(400, 300));
}

TEST(EditorOutput, AFailureWhoseToastWasDismissedStillReleasesTheLock)
{
    OutputFixture o;
    o.pasteboard->failingWrites = 1;
    // The hook removes the output's toast during the write itself, so the failure comes after its
    // toast is gone; the lock must still be released.
    o.pasteboard->onWrite = [&](FakePasteboard&) {
        if (o.activeRequest())
            o.f.feedback->remove(*o.activeRequest());
    };
    o.view->performTool(QStringLiteral("copy"));
    ASSERT_TRUE(runUntil([&] { return !o.locked(); }));
    EXPECT_TRUE(o.f.feedback->recordIDs().empty());
    EXPECT_FALSE(o.f.outputs->isBusy());
}

TEST(EditorOutput, AFullToastRegistryRefusesTheOutputAndSaysWhatStays)
{
    OutputFixture o;
    // Fills the toast registry up to its pending limit, so the copy cannot begin a toast of its
    // own.
    for (int i = 0; i < FeedbackCoordinator::pendingCap; ++i)
        ASSERT_TRUE(o.f.feedback->begin(QUuid::createUuid(), QUuid::createUuid(), Point{0, 0}, QStringLiteral("x"), {}));
    o.view->performTool(QStringLiteral("copy"));
    EXPECT_FALSE(o.locked());
    EXPECT_FALSE(o.f.outputs->isBusy());
    // The refusal is shown in the view's own label, because the registry has no room for a toast.
    EXPECT_EQ(o.view->feedbackLabel()->text(), QStringLiteral("请先关闭或处理已有错误提示，再重试。当前内容已保留。"));
}

TEST(EditorOutput, NothingIsOutputBeforeTheFirstCommitOrDuringAGestureOrWithoutEditing)
{
    struct Case {
        const char* name;
        std::function<void(OutputFixture&)> arrange;
    };
    const std::vector<Case> cases{
        {"no document", [](OutputFixture& o) {
             // A fresh session with only a selection has no committed document, which is the first
             // of the cases that must output nothing.
             o.f.document->session = EditorSession(QUuid::createUuid(), selection, DocumentOrigin::screenCapture);
         }},
        {"gesture", [](OutputFixture& o) { o.view->setGesture(gesture::Select{{0, 0}, selection}); }},
        {"editing off", [](OutputFixture& o) { o.view->setEditingEnabled(false); }},
        {"owner refuses", [](OutputFixture& o) { o.view->canInteract = [] { return false; }; }},
        {"suspended", [](OutputFixture& o) { o.view->setInputSuspended(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new fixture, so no case's setup carries into the next one.
        OutputFixture o;
        c.arrange(o);
        // beginOutput is called directly, without a toolbar key, so each refusal comes from the
        // output path itself.
        o.view->beginOutput(false);
        EXPECT_FALSE(o.f.outputs->isBusy());
        EXPECT_FALSE(o.locked());
    }
}

TEST(EditorOutput, DestroyingAViewMidOutputGivesBackTheGateAndTheLock)
{
    OutputFixture o;
    HeldSlot slot; // let go before o ends
    o.view->performTool(QStringLiteral("copy"));
    ASSERT_TRUE(o.f.outputs->isBusy());
    // Destroying the view while its copy is still held in composition must release the shared gate
    // and the session lock on its own.
    o.view.reset();
    EXPECT_FALSE(o.f.outputs->isBusy());
    EXPECT_FALSE(o.locked());
}

TEST(EditorCommands, ToolButtonsChooseTheToolAndToggleTheStrip)
{
    HostViewFixture f;
    f.commitSelection(selection);
    std::unique_ptr<EditorHostView> view(f.make());
    struct Step {
        const char* key;
        CaptureTool tool;
        bool open;
    };
    // Pressing the current tool again toggles the strip: arrow opens, closes, then opens again;
    // pen keeps it open; select first closes it, then opens it; an unknown key changes neither the
    // tool nor the strip.
    const std::vector<Step> steps{
        {"arrow", CaptureTool::arrow, true},   {"arrow", CaptureTool::arrow, false},
        {"arrow", CaptureTool::arrow, true},   {"pen", CaptureTool::pen, true},
        {"select", CaptureTool::select, false}, {"select", CaptureTool::select, true},
        {"number", CaptureTool::number, true}, {"nonsense", CaptureTool::number, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        // A made-up selected mark is set before each step; every known key must clear it, and only
        // the unknown key may leave it.
        f.document->selectedMarkID = QUuid::createUuid();
        view->performTool(QString::fromLatin1(step.key));
        EXPECT_EQ(f.document->tool, step.tool);
        EXPECT_EQ(view->propertiesOpen(), step.open);
        if (QString::fromLatin1(step.key) != QLatin1String("nonsense")) {
            EXPECT_FALSE(f.document->selectedMarkID);
        }
    }
}

TEST(EditorCommands, PinOnlyOnACaptureDoneOnlyInAPin)
{
    for (bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pin" : "capture");
        HostViewFixture f;
        f.commitSelection(selection);
        std::unique_ptr<EditorHostView> view(f.make(pinned));
        int pins = 0, exits = 0;
        // The comma expression counts the pin and then returns true as the callback's result.
        view->onPin = [&](EditorDocument&) { return ++pins, true; };
        view->onExit = [&] { ++exits; };
        view->performTool(QStringLiteral("pin"));
        view->performTool(QStringLiteral("done"));
        // Pin acts only on a capture and done only on a pin, so each kind of view counts exactly
        // one of the two keys.
        EXPECT_EQ(pins, pinned ? 0 : 1);
        EXPECT_EQ(exits, pinned ? 1 : 0);
    }
}

TEST(EditorCommands, UndoAndRedoGoThroughTheMemoryGate)
{
    HostViewFixture f;
    f.commitSelection(selection);
    const Annotation mark = penMark(120, 120);
    f.commitMarks({mark});
    f.document->selectedMarkID = mark.id;
    std::unique_ptr<EditorHostView> view(f.make());
    int changes = 0;
    view->onContentChanged = [&] { ++changes; };

    bool allow = false;
    // The memory gate is asked before every session commit; while it says no, undo must leave the
    // marks, the message and the change count as they were.
    f.document->canCommitSession = [&](const EditorSession&) { return allow; };
    view->performTool(QStringLiteral("undo"));
    EXPECT_EQ(f.document->session.annotations().size(), 1u);
    EXPECT_EQ(view->feedbackLabel()->text(), QStringLiteral("内存预算不足，已有内容及撤销记录已保留。"));
    EXPECT_EQ(changes, 0);

    allow = true;
    view->performTool(QStringLiteral("undo"));
    EXPECT_TRUE(f.document->session.annotations().empty());
    EXPECT_FALSE(f.document->selectedMarkID);
    view->performTool(QStringLiteral("redo"));
    EXPECT_EQ(f.document->session.annotations().size(), 1u);
    // Two content changes: the allowed undo and the redo; the refused undo did not count.
    EXPECT_EQ(changes, 2);
}

TEST(EditorCommands, CommandsWaitForAnInvalidStripField)
{
    HostViewFixture f;
    f.commitSelection(selection);
    std::unique_ptr<EditorHostView> view(f.make());
    view->performTool(QStringLiteral("pen"));
    StripField* width = view->properties()->field(ToolProperties::FieldRole::width);
    ASSERT_NE(width, nullptr);
    // A width of 99 is taken here as invalid input; while the field holds it, both a tool change
    // and an output must wait.
    width->setText(QStringLiteral("99"));
    view->performTool(QStringLiteral("arrow"));
    EXPECT_EQ(f.document->tool, CaptureTool::pen);
    view->beginOutput(false);
    EXPECT_FALSE(f.outputs->isBusy());
}

TEST(EditorLoupeCopy, TheColourUnderThePointerGoesToTheClipboardAndEndsTheCapture)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    // The whole picture is one colour, so any point under the loupe samples #123456.
    image.fill(QColor(0x12, 0x34, 0x56));
    auto pasteboard = std::make_shared<FakePasteboard>();
    HostViewFixture f(image, Size{200, 100});
    f.output = std::make_shared<OutputService>(pasteboard);
    f.pointer = {30, 40};
    std::unique_ptr<EditorHostView> view(f.make());
    OwnerLog owner;
    owner.watch(*view);
    view->updateLoupe({30, 40}, false);
    ASSERT_EQ(view->sampledHex(), QStringLiteral("#123456"));

    view->copySampledColor();
    // Copying a colour takes the shared output gate as well, until the clipboard write is done.
    EXPECT_TRUE(f.outputs->isBusy());
    // A successful colour copy ends the capture, which the owner hears as an exit.
    ASSERT_TRUE(runUntil([&] { return owner.exits == 1; }));
    EXPECT_FALSE(f.outputs->isBusy());
    ASSERT_FALSE(pasteboard->writes.isEmpty());
    EXPECT_EQ(pasteboard->writes.last().first().data(PasteboardType::plainText()), QByteArray("#123456"));
    EXPECT_FALSE(view->loupe()->isVisibleTo(view.get()));
    const auto ids = f.feedback->recordIDs();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(f.feedback->record(ids.front())->message, QStringLiteral("已复制颜色 #123456"));
}

TEST(EditorLoupeCopy, NothingIsCopiedOnceASelectionIsCommittedOrWhileAnotherOutputRuns)
{
    auto pasteboard = std::make_shared<FakePasteboard>();
    HostViewFixture f;
    f.output = std::make_shared<OutputService>(pasteboard);
    std::unique_ptr<EditorHostView> view(f.make());
    view->updateLoupe({30, 40}, false);
    ASSERT_TRUE(view->sampledHex());

    // Another request holds the gate, so the first copy is refused; once a selection is committed,
    // the loupe copy is refused too.
    const auto other = f.outputs->acquire(QUuid::createUuid());
    view->copySampledColor();
    f.outputs->release(*other);
    f.commitSelection(selection);
    view->copySampledColor();
    // Lets any queued work run, so an empty clipboard proves that nothing was written later.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pasteboard->writes.isEmpty());
    EXPECT_FALSE(f.outputs->isBusy());
}

TEST(EditorLoupeCopy, AClipboardFailureKeepsTheCaptureAndSaysWhy)
{
    auto pasteboard = std::make_shared<FakePasteboard>();
    // The clipboard write fails, so the capture must stay open and explain why in the view's
    // label.
    pasteboard->failingWrites = 1;
    HostViewFixture f;
    f.output = std::make_shared<OutputService>(pasteboard);
    std::unique_ptr<EditorHostView> view(f.make());
    OwnerLog owner;
    owner.watch(*view);
    view->updateLoupe({30, 40}, false);
    view->copySampledColor();
    ASSERT_TRUE(runUntil([&] { return !f.outputs->isBusy(); }));
    EXPECT_EQ(owner.exits, 0);
    EXPECT_TRUE(view->feedbackLabel()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->feedbackLabel()->text().isEmpty());
}
