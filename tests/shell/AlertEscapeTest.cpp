// Escape (and the close button) on every alert the program shows: each names the choice that
// loses nothing, and answered so, nothing is discarded, quit or installed.
#include "CaptureRoadFixture.h"

#include "app/shell/quit/TerminationPolicy.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// One way to make the program show an alert, answered by Escape, and what must still stand.
struct Case {
    const char* message;
    const char* escapeTitle;
    std::function<void(CaptureRoad&)> arrange;
    std::function<void(CaptureRoad&)> show;
    std::function<void(CaptureRoad&)> expectAfter = [](CaptureRoad&) {};
};

void addPins(CaptureRoad& f, int count)
{
    for (int i = 0; i < count; ++i)
        f.pins->states.push_back({QUuid::createUuid(), true});
}

// A capture open with a marked selection on display 1.
void openMarked(CaptureRoad& f)
{
    f.open();
    CaptureRoad::markUp(*f.view(1));
}

void reviewQuit(CaptureRoad& f)
{
    EXPECT_FALSE(f.c().authorizeTermination(TerminationIntent::quit));
}

void reviewUpdate(CaptureRoad& f)
{
    EXPECT_FALSE(f.c().authorizeTermination(TerminationIntent::installUpdate));
}

// Nothing approved, nothing frozen, the pins still open.
void nothingEnded(CaptureRoad& f)
{
    EXPECT_FALSE(f.c().approvedTermination());
    EXPECT_FALSE(f.c().terminationFrozen());
    EXPECT_FALSE(f.pins->suspended);
}

} // namespace

TEST(AlertEscape, EveryAlertAnsweredByEscapeLosesNothing)
{
    const auto none = [](CaptureRoad&) {};
    const Case cases[] = {
        {"部分快捷键暂时无法使用", "知道了", none,
         [](CaptureRoad& f) { f.c().showError(AppCoordinator::hotKeyAlertMessage(), AppCoordinator::hotKeyAlertDetail(), false); }},
        {"无法开始截图", "知道了",
         [](CaptureRoad& f) { f.capture->contentError = std::make_exception_ptr(std::runtime_error("broken")); },
         [](CaptureRoad& f) {
             f.c().startCapture(std::nullopt);
             ASSERT_TRUE(runUntil([&] { return !f.c().captureRunning(); }));
         }},
        {"显示器配置已改变", "知道了", openMarked,
         [](CaptureRoad& f) { f.c().captureDisplaysChanged(); },
         [](CaptureRoad& f) { EXPECT_TRUE(f.c().recoveryStore().current()); }},
        {"暂时无法保留最近截图", "返回编辑",
         [](CaptureRoad& f) {
             openMarked(f);
             f.fillBudget();
         },
         [](CaptureRoad& f) { f.view(1)->onExit(); },
         [](CaptureRoad& f) {
             // The capture is still open, its marks in place.
             EXPECT_TRUE(f.c().hasOverlays());
             ASSERT_TRUE(f.view(1));
             EXPECT_EQ(f.view(1)->record().session.annotations().size(), 1u);
             f.releaseBudget();
         }},
        {"还有未复制或保存的内容", "返回处理", openMarked, reviewQuit,
         [](CaptureRoad& f) {
             nothingEnded(f);
             EXPECT_TRUE(f.c().hasOverlays());
         }},
        {"关闭贴图并退出？", "返回处理", [](CaptureRoad& f) { addPins(f, 2); }, reviewQuit, nothingEnded},
        {"还有未复制或保存的内容", "返回处理",
         [](CaptureRoad& f) {
             openMarked(f);
             f.view(1)->onExit(); // kept, never output
         },
         reviewUpdate,
         [](CaptureRoad& f) {
             nothingEnded(f);
             EXPECT_TRUE(f.c().recoveryStore().current());
         }},
        {"关闭贴图并安装更新？", "返回处理", [](CaptureRoad& f) { addPins(f, 3); }, reviewUpdate, nothingEnded},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        CaptureRoad f;
        f.c().environment.toast = [](const QString&) {};
        test.arrange(f);
        f.alerts->shown.clear();
        f.alerts->escapes = true;
        test.show(f);
        ASSERT_EQ(f.alerts->shown.size(), 1u);
        const Alert& alert = f.alerts->shown.front();
        EXPECT_EQ(alert.message, QString::fromUtf8(test.message));
        ASSERT_TRUE(alert.escapeAnswer()) << "Escape answers nothing";
        EXPECT_EQ(alert.buttons.value(*alert.escapeAnswer() - Alert::firstButton), QString::fromUtf8(test.escapeTitle));
        test.expectAfter(f);
        EXPECT_FALSE(f.c().presentingAlert());
    }

    // Launch's question about update checks: Escape declines, as checking by hand changes
    // nothing the user has.
    CoordinatorFixture launch;
    launch.alerts->escapes = true;
    launch.launch();
    ASSERT_EQ(launch.alertMessages(), QStringList{QStringLiteral("允许自动检查 Vorlith 更新？")});
    const Alert& question = launch.alerts->shown.front();
    ASSERT_TRUE(question.escapeAnswer());
    EXPECT_EQ(question.buttons.value(*question.escapeAnswer() - Alert::firstButton), QStringLiteral("手动检查"));
    EXPECT_EQ(launch.coordinator->settings().current().automaticUpdateChecks, std::optional<bool>(false));
}
