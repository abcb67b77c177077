// The quit and update-install gate on the coordinator's fakes: real overlays and editors on
// the offscreen platform, scripted pins, alerts and update engine.
#include "CaptureRoadFixture.h"

#include "app/base/AlertDialog.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/settings/SettingsWindowController.h"
#include "app/shell/quit/TerminationPolicy.h"
#include "app/shell/quit/TerminationReviewView.h"
#include "app/updates/UpdateService.h"
#include "support/WidgetGallery.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// The capture road with notices recorded and the Edit menu built.
struct Gate : CaptureRoad {
    QStringList notices;

    Gate()
    {
        c().environment.toast = [this](const QString& message) { notices << message; };
        if (!c().editingMenu())
            c().installEditingMenu();
    }

    void addPins(int count)
    {
        for (int i = 0; i < count; ++i)
            pins->states.push_back({QUuid::createUuid(), true});
    }

    // A capture with a marked selection on display 2, ended with Esc: kept for reopening.
    QUuid keepCapture()
    {
        open();
        markUp(*view(2));
        const QUuid id = view(2)->record().id();
        view(2)->onExit();
        return id;
    }

    // Everything the freeze holds is held, or everything is given back.
    void expectFrozen(bool frozen)
    {
        EXPECT_EQ(c().terminationFrozen(), frozen);
        EXPECT_EQ(pins->suspended, frozen);
        if (c().hasOverlays()) {
            for (OverlayView* editor : {view(1), view(2)}) {
                EXPECT_EQ(editor->inputSuspended(), frozen);
                if (frozen) {
                    // Inert: a tool's key changes nothing.
                    const CaptureTool tool = editor->record().tool;
                    QTest::keyClick(editor, Qt::Key_W);
                    EXPECT_EQ(editor->record().tool, tool);
                }
            }
            // Never click-through: the frozen picture keeps the pointer.
            for (CaptureOverlayWindow* overlay : c().overlays())
                EXPECT_FALSE(overlay->windowHandle() && overlay->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
        }
        bool anyEnabled = false;
        for (QAction* action : c().editingMenu()->actions())
            anyEnabled = anyEnabled || action->isEnabled();
        EXPECT_EQ(anyEnabled, !frozen);
        // An open capture holds the hot keys on its own.
        if (frozen || !c().hasOverlays()) {
            EXPECT_EQ(suspended(ShortcutAction::capture), frozen);
            EXPECT_EQ(suspended(ShortcutAction::pin), frozen);
        }
    }
};

} // namespace

TEST(TerminationGate, NothingPendingIsApprovedAtOnceAndTheApprovalStands)
{
    Gate f;
    const quint64 epoch = f.c().workEpoch();
    EXPECT_TRUE(f.c().authorizeTermination(TerminationIntent::quit));
    EXPECT_TRUE(f.alerts->shown.empty());
    ASSERT_TRUE(f.c().approvedTermination());
    EXPECT_EQ(f.c().approvedTermination()->intent, TerminationIntent::quit);
    f.expectFrozen(true);
    // The freeze is not a change: a second request in the same state needs no review.
    EXPECT_EQ(f.c().workEpoch(), epoch);
    EXPECT_TRUE(f.c().authorizeTermination(TerminationIntent::quit));
    // Another intent is reviewed again.
    f.c().releaseTerminationFreeze();
    f.expectFrozen(false);
    EXPECT_FALSE(f.c().approvedTermination());
}

TEST(TerminationGate, TheReviewAlertsFormsAndTheirAnswers)
{
    struct Case {
        const char* name;
        int pins;
        bool pending;
        int answer;
        const char* message;
        bool allowed;
    };
    for (const Case test : {
             Case{"three pins only, go back", 3, false, Alert::firstButton, "关闭贴图并退出？", false},
             Case{"three pins only, close and quit", 3, false, Alert::secondButton, "关闭贴图并退出？", true},
             Case{"two pending and three pins, discard", 3, true, Alert::secondButton, "还有未复制或保存的内容", true},
         }) {
        SCOPED_TRACE(test.name);
        Gate f;
        f.addPins(test.pins);
        if (test.pending) {
            f.keepCapture();
            f.open();
            CaptureRoad::markUp(*f.view(1));
        }
        f.alerts->answers = {test.answer};
        const quint64 epoch = f.c().workEpoch();
        EXPECT_EQ(f.c().authorizeTermination(TerminationIntent::quit), test.allowed);
        ASSERT_EQ(f.alerts->shown.size(), 1u);
        const Alert& alert = f.alerts->shown.front();
        EXPECT_EQ(alert.message, QString::fromUtf8(test.message));
        EXPECT_EQ(alert.buttons.front(), QStringLiteral("返回处理"));
        if (test.pending) {
            EXPECT_TRUE(alert.informativeText.startsWith(QStringLiteral("有2张图片尚未完成输出。")));
        } else {
            EXPECT_EQ(alert.informativeText,
                      QStringLiteral("当前打开的3张贴图已输出。下次启动时，这些窗口不会自动恢复。"));
            EXPECT_EQ(alert.accessory, nullptr);
        }
        EXPECT_EQ(f.c().workEpoch(), epoch);
        f.expectFrozen(test.allowed);
        EXPECT_FALSE(f.c().presentingAlert());
    }
}

// Going back with nothing to locate, or quitting, gives the keyboard back to the window that had
// it before the review; an open capture under the review keeps it.
TEST(TerminationGate, AReviewThatLeadsNowhereOfOursGivesTheKeyboardBack)
{
    struct Case {
        const char* name;
        bool captureOpen;
        int answer;
        bool restores;
    };
    for (const Case test : {
             Case{"pins only, back", false, Alert::firstButton, true},
             Case{"pins only, quit", false, Alert::secondButton, true},
             Case{"over a capture, back", true, Alert::firstButton, false},
             Case{"over a capture, quit", true, Alert::secondButton, false},
         }) {
        SCOPED_TRACE(test.name);
        Gate f;
        f.addPins(2);
        if (test.captureOpen)
            f.open(); // nothing marked: not pending, the pins-only alert over it
        f.restored.clear();
        f.alerts->answers = {test.answer};
        EXPECT_EQ(f.c().authorizeTermination(TerminationIntent::quit), test.answer == Alert::secondButton);
        EXPECT_EQ(f.c().hasOverlays(), test.captureOpen);
        ASSERT_EQ(f.restored.size(), test.restores ? 1u : 0u);
        if (test.restores) {
            ASSERT_TRUE(f.restored.front());
            EXPECT_EQ(f.restored.front()->window, 77u);
        }
    }
}

TEST(TerminationGate, GoingBackLocatesTheFirstPendingImageByItsUuidString)
{
    Gate f;
    f.addPins(3);
    const QUuid kept = f.keepCapture();
    f.open();
    CaptureRoad::markUp(*f.view(1));
    const QUuid current = f.view(1)->record().id();

    // The accessory lists both, sorted; the thumbnails are read while the alert is up.
    QStringList titles;
    QList<QUuid> ids;
    f.alerts->whileShown = [&](const Alert& alert) {
        auto* review = qobject_cast<TerminationReviewView*>(alert.accessory);
        ASSERT_NE(review, nullptr);
        for (const TerminationReviewView::Entry& entry : review->entries()) {
            titles << entry.title;
            ids << entry.id;
            EXPECT_FALSE(entry.image.isNull());
        }
    };
    EXPECT_FALSE(f.c().authorizeTermination(TerminationIntent::quit));
    EXPECT_EQ(ids, TerminationPolicy::sortedByUuidString({kept, current}));
    EXPECT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles.contains(QStringLiteral("当前未完成截图")));
    EXPECT_TRUE(titles.contains(QStringLiteral("上次未完成截图")));
    f.expectFrozen(false);

    // The first in order: the kept capture gives the notice while a capture is open; the
    // current one is brought to the front.
    if (ids.front() == kept)
        EXPECT_EQ(f.notices, QStringList{QString::fromUtf8(TerminationPolicy::recoveryBlockedNotice)});
    else
        EXPECT_TRUE(f.notices.isEmpty());
    EXPECT_TRUE(f.c().hasOverlays());
    EXPECT_EQ(f.view(1)->record().id(), current);
}

TEST(TerminationGate, TheKeptCaptureIsReopenedOnlyWhenNoCaptureIsOpen)
{
    Gate f;
    const QUuid kept = f.keepCapture();
    ASSERT_FALSE(f.c().hasOverlays());

    // A thumbnail click while the alert is up: the kept capture comes back.
    f.alerts->whileShown = [&](const Alert& alert) {
        auto* review = qobject_cast<TerminationReviewView*>(alert.accessory);
        ASSERT_NE(review, nullptr);
        ASSERT_EQ(review->entries().size(), 1);
        EXPECT_EQ(review->entries().front().title, QStringLiteral("上次未完成截图"));
        review->buttons().front()->click();
    };
    f.alerts->answers = {TerminationReviewView::abortedResponse};
    EXPECT_FALSE(f.c().authorizeTermination(TerminationIntent::quit));
    ASSERT_TRUE(f.c().hasOverlays());
    EXPECT_EQ(f.view(2)->record().id(), kept);
    EXPECT_EQ(f.view(2)->record().session.annotations().size(), 1u);
    EXPECT_TRUE(f.view(2)->canInteract());
    EXPECT_TRUE(f.notices.isEmpty());

    // Another capture open: locating the kept one only says why not.
    f.c().finishCapture(false);
    f.open();
    ASSERT_NE(f.view(2)->record().id(), kept);
    f.c().locateDocument(kept);
    EXPECT_EQ(f.notices, QStringList{QString::fromUtf8(TerminationPolicy::recoveryBlockedNotice)});
}

TEST(TerminationGate, RefusalsSayWhyAndLeaveNothingFrozen)
{
    struct Case {
        const char* name;
        TerminationIntent intent;
        std::function<void(Gate&)> arrange;
        std::optional<QString> notice; // none: allowed
    };
    const auto dirtySettings = [](Gate& f) {
        SettingsWindowController& window = f.c().settingsWindow();
        window.present();
        window.changeUpdates();
        ASSERT_TRUE(window.hasUnsavedChanges());
    };
    const std::vector<Case> cases = {
        {"unsaved settings refuse an update", TerminationIntent::installUpdate, dirtySettings,
         QString::fromUtf8(TerminationPolicy::settingsNotice)},
        {"unsaved settings do not stop a quit", TerminationIntent::quit, dirtySettings, std::nullopt},
        {"an open capture refuses an update", TerminationIntent::installUpdate, [](Gate& f) { f.open(); },
         QString::fromUtf8(TerminationPolicy::captureNotice)},
        {"a pin's output refuses a quit", TerminationIntent::quit,
         [](Gate& f) {
             f.addPins(1);
             f.pins->states.front().outputBusy = true;
         },
         QString::fromUtf8(TerminationPolicy::outputNotice)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Gate f;
        test.arrange(f);
        f.alerts->answers = {Alert::secondButton};
        EXPECT_EQ(f.c().authorizeTermination(test.intent), !test.notice.has_value());
        if (test.notice) {
            EXPECT_EQ(f.notices, QStringList{*test.notice});
            f.expectFrozen(false);
        } else {
            EXPECT_TRUE(f.notices.isEmpty());
        }
    }
}

TEST(TerminationGate, ADragRefusesWithNothingFrozen)
{
    Gate f;
    f.addPins(2);
    f.pins->states.back().dragging = true;
    EXPECT_FALSE(f.c().authorizeTermination(TerminationIntent::quit));
    EXPECT_EQ(f.notices, QStringList{QString::fromUtf8(TerminationPolicy::dragNotice)});
    EXPECT_TRUE(f.alerts->shown.empty());
    EXPECT_FALSE(f.pins->calls.contains(QStringLiteral("suspend")));
    f.expectFrozen(false);
}

TEST(TerminationGate, AChangeWhileTheAlertIsUpRefusesAndLocates)
{
    Gate f;
    f.open();
    CaptureRoad::markUp(*f.view(2));
    f.alerts->answers = {Alert::secondButton};
    f.alerts->whileShown = [&](const Alert&) { f.c().refreshAfterChange(); };
    EXPECT_FALSE(f.c().authorizeTermination(TerminationIntent::quit));
    EXPECT_FALSE(f.c().approvedTermination());
    f.expectFrozen(false);
    EXPECT_TRUE(f.c().hasOverlays());
}

TEST(TerminationGate, AnApprovedUpdateNeedsNoSecondAlertAndItsReleaseUnfreezes)
{
    Gate f;
    f.addPins(2);
    f.open();
    f.c().finishCapture(false);
    std::optional<bool> granted;
    f.alerts->answers = {Alert::secondButton};
    f.c().updater().requestInstallationPermission([&](bool answer) { granted = answer; });
    ASSERT_EQ(granted, std::optional<bool>(true));
    ASSERT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_EQ(f.alerts->shown.front().message, QStringLiteral("关闭贴图并安装更新？"));
    f.expectFrozen(true);

    // The engine then terminates: the standing approval answers without a second alert.
    f.c().updater().installationScheduled = true;
    EXPECT_TRUE(f.c().authorizeTermination(TerminationIntent::installUpdate));
    EXPECT_EQ(f.alerts->shown.size(), 1u);

    // Abandoned instead: everything frozen is given back.
    f.c().updater().installationScheduled = false;
    f.c().updater().finishUpdateSession();
    f.expectFrozen(false);
    EXPECT_FALSE(f.c().approvedTermination());
}

TEST(TerminationGate, AnApprovedQuitClosesEverythingAndWritesNothing)
{
    Gate f;
    f.addPins(3);
    f.keepCapture();
    f.open();
    f.alerts->answers = {Alert::secondButton};
    EXPECT_EQ(f.c().applicationShouldTerminate(), AppCoordinator::TerminateReply::now);
    EXPECT_FALSE(f.c().hasOverlays());
    EXPECT_FALSE(f.c().recoveryStore().current());
    EXPECT_TRUE(f.pins->states.empty());
    EXPECT_EQ(f.pins->calls.count(QStringLiteral("remove")), 3);

    // Going back instead cancels and leaves every image as it was.
    Gate g;
    g.addPins(3);
    g.keepCapture();
    EXPECT_EQ(g.c().applicationShouldTerminate(), AppCoordinator::TerminateReply::cancel);
    EXPECT_EQ(g.pins->states.size(), 3u);
    EXPECT_TRUE(g.c().recoveryStore().current());
}

// A logout that another program calls off: the session manager says nothing, so an approval
// the process's end does not follow is given back after the grace; the session's own quit
// within the grace finds it standing.
TEST(TerminationGate, ALogoutThatDoesNotHappenGivesTheFreezeBack)
{
    Gate f;
    f.addPins(2);
    f.alerts->answers = {Alert::secondButton};
    ASSERT_TRUE(f.c().answerLogout());
    ASSERT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_EQ(f.alerts->shown.front().message, QStringLiteral("关闭贴图并退出？"));
    f.expectFrozen(true);
    // The logout goes on: its quit needs no second alert.
    EXPECT_TRUE(f.c().authorizeTermination(TerminationIntent::quit));
    EXPECT_EQ(f.alerts->shown.size(), 1u);

    // No end within the grace: everything frozen is given back, and a quit reviews again.
    ASSERT_TRUE(runUntil([&] { return !f.c().terminationFrozen(); }, std::chrono::seconds(5)));
    f.expectFrozen(false);
    EXPECT_FALSE(f.c().approvedTermination());
    EXPECT_EQ(f.pins->states.size(), 2u);
    f.alerts->answers = {Alert::firstButton};
    EXPECT_FALSE(f.c().authorizeTermination(TerminationIntent::quit));
    EXPECT_EQ(f.alerts->shown.size(), 2u);
    f.expectFrozen(false);
}

TEST(TerminationGate, TheUserAtTheMenuAfterALogoutsApprovalGetsTheProgramBack)
{
    Gate f;
    f.c().refreshMenu();
    ASSERT_TRUE(f.c().answerLogout()); // nothing to review: approved at once
    EXPECT_TRUE(f.alerts->shown.empty());
    f.expectFrozen(true);
    bool captureOffered = false;
    f.statusItem->whileMenuOpen = [&](QMenu&) { captureOffered = f.c().captureMenuItem()->isEnabled(); };
    f.statusItem->click();
    ASSERT_TRUE(runUntil([&] { return f.statusItem->menusRun == 1; }));
    f.expectFrozen(false);
    EXPECT_TRUE(captureOffered);
    // The grace of the approval given back ends without touching a later one.
    ASSERT_TRUE(f.c().authorizeTermination(TerminationIntent::quit));
    QTest::qWait(int(f.logoutGrace.count()) + 200);
    f.expectFrozen(true);
}

// An update's approval is the engine's: a logout that finds it standing neither gives it back
// after the grace nor when the menu opens; `releaseInstallation` still does.
TEST(TerminationGate, ALogoutLeavesAnUpdatesApprovalAsItIs)
{
    Gate f;
    f.addPins(1);
    std::optional<bool> granted;
    f.alerts->answers = {Alert::secondButton};
    f.c().updater().requestInstallationPermission([&](bool answer) { granted = answer; });
    ASSERT_EQ(granted, std::optional<bool>(true));
    f.c().updater().installationScheduled = true;
    EXPECT_TRUE(f.c().answerLogout());
    EXPECT_EQ(f.alerts->shown.size(), 1u);
    QTest::qWait(int(f.logoutGrace.count()) + 200);
    f.statusItem->click();
    ASSERT_TRUE(runUntil([&] { return f.statusItem->menusRun == 1; }));
    f.expectFrozen(true);
    ASSERT_TRUE(f.c().approvedTermination());
    EXPECT_EQ(f.c().approvedTermination()->intent, TerminationIntent::installUpdate);
    f.c().updater().installationScheduled = false;
    f.c().updater().finishUpdateSession();
    f.expectFrozen(false);

    // The other way round: an update approved while a logout's approval stands is the engine's.
    Gate g;
    g.addPins(1);
    g.alerts->answers = {Alert::secondButton, Alert::secondButton};
    ASSERT_TRUE(g.c().answerLogout());
    granted.reset();
    g.c().updater().requestInstallationPermission([&](bool answer) { granted = answer; });
    ASSERT_EQ(granted, std::optional<bool>(true));
    EXPECT_EQ(g.alerts->shown.size(), 2u);
    QTest::qWait(int(g.logoutGrace.count()) + 200);
    g.expectFrozen(true);
    ASSERT_TRUE(g.c().approvedTermination());
    EXPECT_EQ(g.c().approvedTermination()->intent, TerminationIntent::installUpdate);
}

// The alerts the gate shows when only pins are open (two, both output), for a quit and for an
// update, and beside them the form with a kept capture pending, at 1× and 2×:
// build/test-output/termination-gate-alerts-<scale>x.png.
TEST(TerminationGate, GalleryOfThePinsOnlyAlerts)
{
    for (double scale : {1.0, 2.0}) {
        std::vector<GalleryTile> tiles;
        const auto review = [&](const QString& name, TerminationIntent intent, bool keep) {
            Gate f;
            f.addPins(2);
            if (keep)
                f.keepCapture();
            f.alerts->whileShown = [&](const Alert& alert) {
                AlertDialog dialog(alert);
                dialog.adjustSize();
                tiles.push_back({name, renderAtScale(dialog, scale)});
            };
            EXPECT_FALSE(f.c().authorizeTermination(intent));
            ASSERT_EQ(f.alerts->shown.size(), 1u);
            // Only pending images bring the list.
            EXPECT_EQ(f.alerts->shown.front().accessory != nullptr, keep) << name.toStdString();
        };
        review(QStringLiteral("2 pins, quit"), TerminationIntent::quit, false);
        review(QStringLiteral("2 pins, update"), TerminationIntent::installUpdate, false);
        review(QStringLiteral("a kept capture and 2 pins, quit"), TerminationIntent::quit, true);
        ASSERT_EQ(tiles.size(), 3u);
        // The pins-only alert is as tall as its texts and buttons: the list adds at least a row.
        EXPECT_GE(tiles[2].image.height() - tiles[0].image.height(), int(64 * scale));
        saveTestImage(gallerySheet(tiles, scale), QStringLiteral("termination-gate-alerts-%1x").arg(int(scale)));
    }
}

// The review over an open capture leaves that capture in sight: the selection with its outline,
// handles and size label, the toolbar beside it, the rest dimmed; all of it inert while the
// alert asks. Rendered into build/test-output/termination-review-over-capture.png.
TEST(TerminationGate, TheReviewLeavesTheOpenCaptureInSight)
{
    CaptureRoad f(std::nullopt, false, QSize(760, 470));
    f.c().environment.toast = [](const QString&) {};
    f.capture->fill = QColor(70, 120, 170);
    f.open();
    OverlayView* view = f.view(1);
    EditorSession& session = view->record().session;
    session.setSelection(Rect(200, 120, 300, 200));
    ASSERT_TRUE(session.commit());
    session.beginEdit(EditorSession::EditKind::gesture);
    session.setAnnotations({penMark(420, 280)});
    ASSERT_TRUE(session.commit());
    const CaptureTool tool = view->record().tool;

    QImage during;
    bool toolbarShown = false;
    f.alerts->whileShown = [&](const Alert& alert) {
        EXPECT_EQ(alert.message, QStringLiteral("还有未复制或保存的内容"));
        toolbarShown = !view->toolbar()->isHidden();
        QTest::keyClick(view, Qt::Key_W);
        during = renderAtScale(*view, 1.0, 0);
    };
    EXPECT_FALSE(f.c().authorizeTermination(TerminationIntent::quit));
    ASSERT_FALSE(during.isNull());
    saveTestImage(during, QStringLiteral("termination-review-over-capture"));
    EXPECT_TRUE(toolbarShown) << "the toolbar went away";
    EXPECT_EQ(view->record().tool, tool) << "a key reached the editor under the review";
    const QColor fill(70, 120, 170);
    // Inside the selection the picture as it is; outside, dimmed; on its edge the white line.
    EXPECT_TRUE(nearColor(pixelAt(during, 350, 220, 1.0, 0), fill)) << pixelAt(during, 350, 220, 1.0, 0).name().toStdString();
    EXPECT_FALSE(nearColor(pixelAt(during, 100, 400, 1.0, 0), fill, 12));
    EXPECT_TRUE(nearColor(pixelAt(during, 200, 250, 1.0, 0), Qt::white, 24)) << pixelAt(during, 200, 250, 1.0, 0).name().toStdString();
    // Going back gives the editor its input again, the capture as it was.
    EXPECT_FALSE(view->inputSuspended());
    EXPECT_TRUE(f.c().hasOverlays());
}
