// The editor's chrome on a real X server under a dark desktop palette: the toolbar's tool tip
// shows the chord in Linux words, light, in the interface fonts.
#include "app/base/InterfaceColors.h"
#include "app/base/InterfaceFonts.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ToolButton.h"
#include "app/editor/chrome/ToolProperties.h"
#include "editor/DarkApplicationPalette.h"
#include "editor/HostViewFixture.h"
#include "editor/X11EditorWindow.h"
#include "editor/Xdotool.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// Scans every top-level widget for a visible one of Qt's internal tool tip class QTipLabel, and
// returns it as a QLabel; returns nullptr while no tool tip is visible.
QLabel* shownToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}

} // namespace

TEST(EditorAppearanceX11, TheUndoToolTipShowsItsChordLightUnderADarkDesktop)
{
    // The dark desktop palette is installed first, so the view and its tool tip are built under
    // it.
    DarkApplicationPalette dark;

    HostViewFixture f{solidImage(QSize(900, 560), QColor(40, 120, 90)), Size{900, 560}};
    f.commitSelection(Rect(100, 80, 700, 300));
    f.commitMarks({penMark(150, 150)});
    f.document->tool = CaptureTool::pen;
    // A default environment is used instead of the fixture's, so the view reads the pointer
    // position the X server reports.
    EditorHostEnvironment environment; // the real clock and pointer
    auto view = std::make_unique<EditorHostView>(f.document, false, f.output, f.outputs, f.feedback, environment);
    showWithKeyboard(*view, QPoint(10, 10));
    // The properties strip is opened before the refresh, so the toolbar is laid out as it is with
    // the strip showing.
    EditorHostViewProbe::setPropertiesOpen(*view, true);
    ASSERT_TRUE(view->refresh());

    ToolButton* undo = view->toolbar()->button("undo");
    ASSERT_TRUE(undo);
    const QPoint centre = undo->mapToGlobal(undo->rect().center());
    // Moving to a point just left of the centre and then onto it makes the server report a real
    // motion over the button, not just a pointer that is already resting there.
    pointTo(centre + QPoint(-3, 0));
    pointTo(centre);
    // The tool tip appears after Qt's hover delay, so the test waits for it for up to five
    // seconds.
    ASSERT_TRUE(runUntil([] { return shownToolTip() != nullptr; }, std::chrono::milliseconds(5000)));
    QLabel* tip = shownToolTip();
    EXPECT_EQ(tip->text(), QStringLiteral("撤销（Ctrl+Z）"));
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipBase), InterfaceColors::white());
    EXPECT_EQ(tip->font().families().value(0), QString::fromLatin1(InterfaceFonts::latinFamily));
    spin(std::chrono::milliseconds(200));
    // Grabbing window 0 copies the whole X screen, so the capture holds the tool tip's own
    // top-level window as it is drawn.
    const QImage screen = view->screen()->grabWindow(0).toImage();
    saveTestImage(screen.copy(QRect(tip->geometry().topLeft() - QPoint(300, 160), QSize(640, 260))),
                  QStringLiteral("editor-dark-theme-x11-tooltip"));
    // The tool tip's body on screen is light.
    EXPECT_GT(qGray(screen.pixel(tip->geometry().center().x(), tip->geometry().top() + 2)), 200);
}
