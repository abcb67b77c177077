// The settings window's looks at scale 1 and 2 (build/test-output/settings-window-*.png):
// idle, recording, red feedback, each login status, and on a 700-pt screen; pixels sampled.
#include "app/base/InterfaceColors.h"
#include "app/base/panel/PanelPopUpButton.h"
#include "app/settings/ShortcutRecorder.h"
#include "settings/SettingsWindowFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetGallery.h"

#include <QApplication>
#include <QLabel>
#include <QAbstractItemView>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// Pixels of the feedback strip (y-down from the footer's top) near the error colour.
int redPixels(const QImage& image, int contentHeight, double scale)
{
    int count = 0;
    // The strip runs from contentHeight − 103 to contentHeight − 67 in half-point steps, so at
    // scale 2 every device row is sampled; at 748 that is y 645 to 680.5, the feedback line's
    // 36-point band.
    for (double y = contentHeight - 103; y < contentHeight - 67; y += 0.5)
        for (double x = 28; x < 512; x += 0.5) {
            const QColor c = pixelAt(image, x, y, scale, 0);
            // A pixel counts as error red when red is above 200 while green and blue both stay
            // below 150.
            count += c.red() > 200 && c.green() < 150 && c.blue() < 150;
        }
    return count;
}

} // namespace

TEST(SettingsWindowGallery, StatesAtScaleOneAndTwo)
{
    // Each scale builds its own fixture, so no session state or feedback carries from the 1× pass
    // into the 2× pass.
    for (const double scale : {1.0, 2.0}) {
        std::vector<GalleryTile> tiles;
        // Renders the window at the loop's scale and saves it with a suffix such as "idle-2x"; the
        // image is returned so pixels can be checked.
        const auto shot = [&](const QString& name, SettingsWindowController& w) {
            QImage image = renderAtScale(w, scale, 0);
            saveTestImage(image, QStringLiteral("settings-window-%1-%2x").arg(name).arg(int(scale)));
            return image;
        };

        SettingsWindowFixture f;
        SettingsWindowController& w = *f.window;
        f.login.current = LoginItemStatus::enabled;
        w.present();
        const QImage idle = shot(QStringLiteral("idle"), w);
        EXPECT_TRUE(nearColor(pixelAt(idle, 10, 120, scale, 0), InterfaceColors::settingsBody()));
        EXPECT_TRUE(nearColor(pixelAt(idle, 300, 290, scale, 0), InterfaceColors::white())); // in a box
        // 748 − 30 = 718 lies inside the 59-high footer, which starts at 689.
        EXPECT_TRUE(nearColor(pixelAt(idle, 10, 748 - 30, scale, 0), InterfaceColors::settingsFooter()));
        // (444, 719) falls inside the Save button, which spans x 440 to 514 and y 705 to 733 at
        // this height.
        EXPECT_TRUE(nearColor(pixelAt(idle, 444, 748 - 29, scale, 0), InterfaceColors::brand()));
        // The icon shows at 28, 35 (y-down), 48 × 48: its green body.
        EXPECT_TRUE(nearColor(pixelAt(idle, 28 + 6, 35 + 24, scale, 0), QColor(216, 235, 85), 10));
        // The idle window has no feedback line, so the strip must hold no red at all.
        EXPECT_EQ(redPixels(idle, 748, scale), 0);
        if (scale == 2) {
            // A separator 0.5 high: one device row of rowSeparator at y-down 90 + (600 − 494.5).
            const double y = 90 + 600 - 494.5;
            EXPECT_TRUE(nearColor(pixelAt(idle, 200, y, scale, 0), InterfaceColors::rowSeparator()));
        }

        // Clicking the recorder starts recording, which shows the prompt text checked below.
        QTest::mouseClick(w.recorder(), Qt::LeftButton);
        shot(QStringLiteral("recording"), w);
        EXPECT_EQ(w.recorder()->text(), QStringLiteral("请按快捷键…"));
        // Recording is ended so the next click starts a fresh recording rather than toggling this
        // one.
        w.recorder()->endRecording();

        // The fake registrar refuses this chord, so the save below fails and shows the red
        // feedback line.
        f.registrar->taken.insert({0, 0x100});
        QTest::mouseClick(w.recorder(), Qt::LeftButton);
        w.recorder()->accept(ShortcutSpec{0, 0x100, QStringLiteral("Ctrl+A")});
        w.saveSettings();
        const QImage failed = shot(QStringLiteral("error"), w);
        EXPECT_GT(redPixels(failed, 748, scale), 20);
        // Closing ends the session, so each present below reloads the login status set just before
        // it.
        w.close();

        for (const auto& [status, name] :
             {std::pair{LoginItemStatus::requiresApproval, "approval"}, std::pair{LoginItemStatus::notRegistered, "off"},
              std::pair{LoginItemStatus::unavailable, "unavailable"}}) {
            f.login.current = status;
            w.present();
            // The body scrolled to its end, where the login rows are.
            w.scrollView()->ensureWidgetVisible(w.loginStatus());
            shot(QStringLiteral("login-%1").arg(QString::fromLatin1(name)), w);
            w.close();
        }

        // This fixture has no login service and is sized for a 700-point screen, where the content
        // is 640 high.
        SettingsWindowFixture small({.loginService = false});
        small.window->setContentHeight(640);
        small.window->present();
        const QImage low = shot(QStringLiteral("640"), *small.window);
        // The footer follows the content height: 640 − 30 = 610 is inside it.
        EXPECT_TRUE(nearColor(pixelAt(low, 10, 640 - 30, scale, 0), InterfaceColors::settingsFooter()));
        EXPECT_TRUE(nearColor(pixelAt(low, 444, 640 - 29, scale, 0), InterfaceColors::brand()));
        small.window->scrollView()->ensureWidgetVisible(small.window->loginStatus());
        shot(QStringLiteral("640-scrolled-no-login-service"), *small.window);
    }
}

// A dark desktop sets a dark application palette before any window opens: the light window's
// format list stays light, its current row in the light palette's selection colour.
TEST(SettingsWindowGallery, FormatListStaysLightUnderADarkDesktop)
{
    const QPalette desktop = QApplication::palette();
    // The guard restores the desktop palette even when an ASSERT returns early.
    auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    QPalette dark = desktop;
    for (const auto& [role, color] : {std::pair{QPalette::Window, QColor(42, 46, 50)}, {QPalette::Base, QColor(27, 30, 32)},
                                      {QPalette::Button, QColor(49, 54, 59)}, {QPalette::WindowText, QColor(252, 252, 252)},
                                      {QPalette::Text, QColor(252, 252, 252)}, {QPalette::ButtonText, QColor(252, 252, 252)},
                                      {QPalette::Highlight, QColor(61, 174, 233)}})
        dark.setColor(role, color);
    // The dark palette is set before the fixture creates the window, as a dark desktop would set
    // it.
    QApplication::setPalette(dark);

    SettingsWindowFixture f;
    f.window->present();
    PanelPopUpButton* format = f.window->format();
    format->showPopup();
    // The popup may show only after events are processed, so this polls until its view is visible.
    ASSERT_TRUE(runUntil([&] { return format->view()->isVisible(); }));
    QWidget* list = format->view()->window();
    const QImage image = list->grab().toImage();
    saveTestImage(image, QStringLiteral("settings-window-format-list-dark-desktop"));

    const auto rowColour = [&](int row) {
        const QRect rect = format->view()->visualRect(format->model()->index(row, 0));
        // Samples 3 points in from the row's left edge at its vertical centre, mapped into the
        // popup window's coordinates.
        const QPoint at = format->view()->viewport()->mapTo(list, QPoint(rect.left() + 3, rect.center().y()));
        // Grabbed images are in device pixels, so the point is scaled by the image's ratio.
        return image.pixelColor(at * image.devicePixelRatio());
    };
    // Row 0 is the current row and must show the light palette's selection colour, not the dark
    // highlight.
    EXPECT_TRUE(nearColor(rowColour(0), InterfaceColors::selection(), 8)) << rowColour(0).name().toStdString();
    // The other row on the window's own light ground.
    EXPECT_TRUE(nearColor(rowColour(1), f.window->palette().color(QPalette::Window), 8)) << rowColour(1).name().toStdString();
    // Lightness above 230 rules out the dark palette's base colour for the other row.
    EXPECT_GT(rowColour(1).lightness(), 230);
    format->hidePopup();
}
