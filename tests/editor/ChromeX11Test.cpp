// The toolbar and strip under a real X server and window manager, driven with xdotool: real
// button events, implicit pointer grabs, focus set by the server.
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ColorSwatch.h"
#include "app/editor/chrome/StripField.h"
#include "app/editor/chrome/ToolButton.h"
#include "app/editor/chrome/ToolProperties.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"
#include "editor/Xdotool.h"
#include "support/X11Environment.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;
using Role = ToolProperties::FieldRole;

namespace {

// Builds a window holding the capture toolbar with the property strip embedded. Every toolbar and
// strip callback is recorded into the fields below, so tests can assert on what real X events
// produced. The constructor returns only after the window server has focused the window.
struct Stage {
    QWidget window;
    // The toolbar is a child of the window; the strip is created without a parent and handed to
    // embedProperties.
    CaptureToolbar* toolbar = new CaptureToolbar(&window);
    ToolProperties* strip = new ToolProperties;
    std::vector<QString> actions;
    int began = 0, dragged = 0, ended = 0;
    // Each style passed to strip->onChange, in call order.
    std::vector<AnnotationStyle> changes;

    Stage()
    {
        window.setWindowTitle(QStringLiteral("chrome"));
        window.setGeometry(100, 100, 900, 300);
        window.setFocusPolicy(Qt::StrongFocus);
        toolbar->move(40, 40);
        toolbar->embedProperties(strip);
        // Width 2 is the value the width field falls back to when Escape abandons an edit, checked
        // near the end of the third test.
        strip->configure(CaptureTool::shape, Annotation::Kind::roundedRectangle,
                         AnnotationStyle{.color = RGBA::Red, .width = 2});
        toolbar->layoutEmbeddedProperties();
        toolbar->refresh(CaptureTool::shape, true, true, false);
        toolbar->onAction = [this](const QString& key) { actions.push_back(key); };
        // Returns true after counting, so every drag the toolbar offers is accepted and began
        // counts them.
        toolbar->onDragBegan = [this](const QMouseEvent&) { return ++began > 0; };
        toolbar->onDragged = [this](const QMouseEvent&) { ++dragged; };
        toolbar->onDragEnded = [this](const QMouseEvent&) { ++ended; };
        strip->onChange = [this](const AnnotationStyle& s, Annotation::Kind) { changes.push_back(s); };
        // Moves focus back to the window, so a test can see the strip field lose focus.
        strip->onReturnToCanvas = [this] { window.setFocus(); };
        window.show();
        window.activateWindow();
        // The focus checks later depend on the keyboard reaching this window, so wait until Qt
        // reports it as the focus window.
        EXPECT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
        spin(100ms);
    }

    // mapToGlobal turns widget-local points into the screen coordinates xdotool works in.
    QPoint global(QWidget* w, QPoint local) const { return w->mapToGlobal(local); }
    QPoint centre(QWidget* w) const { return w->mapToGlobal(w->rect().center()); }
};

} // namespace

// Each button click must append its own key and never start a drag. A press near the bar's top
// edge, followed by a move and a release, must then begin and end exactly one drag.
TEST(ChromeX11, ButtonsReportTheirKeysAndTheBarDragsOnce)
{
    Stage stage;
    for (const char* key : {"arrow", "undo", "copy"}) {
        xdotool(at(stage.centre(stage.toolbar->button(QString::fromLatin1(key)))) << QStringLiteral("click") << "1");
        ASSERT_TRUE(runUntil([&] { return !stage.actions.empty() && stage.actions.back() == key; })) << key;
    }
    EXPECT_EQ(stage.began, 0) << "buttons never start a drag";

    // The press point, centred horizontally and 4 pixels below the bar's top edge.
    const QPoint grip = stage.global(stage.toolbar, QPoint(stage.toolbar->width() / 2, 4));
    xdotool(at(grip) << QStringLiteral("mousedown") << "1");
    ASSERT_TRUE(runUntil([&] { return stage.toolbar->dragging(); }));
    // An intermediate move makes at least one onDragged fire before the release.
    pointTo(grip + QPoint(30, 10));
    xdotool(at(grip + QPoint(60, 20)) << QStringLiteral("mouseup") << "1");
    ASSERT_TRUE(runUntil([&] { return stage.ended == 1; }));
    EXPECT_EQ(stage.began, 1);
    EXPECT_GE(stage.dragged, 1);
    // Re-checked after Qt has processed all pending events, so a late duplicate end would be
    // caught.
    ASSERT_TRUE(qtCaughtUp());
    EXPECT_EQ(stage.ended, 1);
}

TEST(ChromeX11, HidingTheBarMidDragEndsItOnceAndTheLateReleaseChangesNothing)
{
    Stage stage;
    const QPoint grip = stage.global(stage.toolbar, QPoint(stage.toolbar->width() / 2, 4));
    xdotool(at(grip) << QStringLiteral("mousedown") << "1");
    ASSERT_TRUE(runUntil([&] { return stage.toolbar->dragging(); }));
    pointTo(grip + QPoint(20, 0));
    ASSERT_TRUE(runUntil([&] { return stage.dragged >= 1; }));
    stage.window.hide();
    // Checked right after hide with no event pumping, so hiding must end the drag synchronously.
    EXPECT_EQ(stage.ended, 1);
    // The release is sent without a position, while the window is hidden.
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    stage.window.show();
    ASSERT_TRUE(qtCaughtUp());
    pointTo(grip + QPoint(5, 0));
    ASSERT_TRUE(qtCaughtUp());
    EXPECT_EQ(stage.ended, 1);
    EXPECT_FALSE(stage.toolbar->dragging());
}

// An invalid width keeps keyboard focus: a swatch click then changes no style, toolbar buttons
// still report, and a click elsewhere in the window does not take focus away for good. Escape
// restores the width, after which a swatch click applies.
TEST(ChromeX11, AnInvalidWidthKeepsTheKeyboardWhileToolbarButtonsStillWork)
{
    Stage stage;
    StripField* width = stage.strip->field(Role::width);
    xdotool(at(stage.centre(width)) << QStringLiteral("click") << "1");
    ASSERT_TRUE(runUntil([&] { return width->hasFocus(); }));
    // Selects the current "2" so the typed digit replaces it.
    width->selectAll();
    xdotool({QStringLiteral("type"), QStringLiteral("0")});
    ASSERT_TRUE(runUntil([&] { return width->text() == "0"; }));

    xdotool(at(stage.centre(stage.strip->swatches()[2])) << QStringLiteral("click") << "1");
    xdotool(at(stage.centre(stage.toolbar->button("text"))) << QStringLiteral("click") << "1");
    ASSERT_TRUE(runUntil([&] { return !stage.actions.empty(); }));
    EXPECT_EQ(stage.actions, std::vector<QString>{"text"});
    EXPECT_TRUE(stage.changes.empty());
    // A click on the window under the bar would take the keyboard; the field takes it back.
    xdotool(at(stage.global(&stage.window, QPoint(450, 260))) << QStringLiteral("click") << "1");
    // Without this wait, runUntil could pass on the focus the field held before the click was even
    // processed.
    spin(150ms);
    EXPECT_TRUE(runUntil([&] { return width->hasFocus(); }));
    EXPECT_EQ(width->text(), "0");

    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    // Escape reverts the text to the configured width 2 and returns focus to the window through
    // onReturnToCanvas.
    ASSERT_TRUE(runUntil([&] { return width->text() == "2" && !width->hasFocus(); }));
    xdotool(at(stage.centre(stage.strip->swatches()[2])) << QStringLiteral("click") << "1");
    ASSERT_TRUE(runUntil([&] { return stage.changes.size() == 1; }));
    // The single change carries the colour of swatch 2, compared with this RGBA value.
    EXPECT_EQ(stage.changes[0].color, (RGBA{0, 122 / 255.0, 1, 1}));
}
