// Pins of the vorlith program under the window managers of the big desktops, each test on the
// managers that read what a pin asks for in a way of their own: pins made while the user types
// in another program (KWin hid an inactive program's utility windows; xfwm4, i3 and icewm gave a
// new pin the keyboard), pins through a capture (KWin hid them), an edited pin's toolbar coming
// (xfwm4) and its 完成 (openbox), which gave the keyboard to another program, a drag on a pin
// right after a click on another (xfwm4), a corner resized past the screen's edge (openbox
// pushed the image back, its ring stayed); the toolbar, 完成 and the drag under every manager.
// Windows are read on the server.
#include "editor/Xdotool.h"
#include "pins/PinDesktopsTable.h"
#include "platform/x11/XcbConnection.h"
#include "support/ForeignTypingWindow.h"
#include "support/ProgramWindows.h"
#include "support/RunningProgram.h"
#include "support/ScreenColours.h"
#include "support/ServerCondition.h"
#include "support/TestSupport.h"
#include "support/X11ClientStacking.h"
#include "support/X11Environment.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

// Pins made while the user types in another program, by F2 (the clipboard's picture) and by
// another program (`--pin`): each comes up without the keyboard, the keys typed next reach the
// program typed in, and every pin stays on screen once that program is active. Under xfwm4 the
// keys went to an older pin from the second F2 on; i3 and icewm gave each new pin the keyboard
// (Ctrl+C then copied the pin); KWin hid every pin but the first while another program was
// active, the satellites standing around an empty hole.
X11_TEST_WHERE(PinDesktopsX11, PinsMadeWhileTheUserTypesElsewhereTakeNoKeysAndStayShown,
               "under KWin, i3, icewm and xfwm4", managerIs(options, {"kwin", "i3", "icewm", "xfwm4"}))
{
    const QString file = writePicture(QColor(40, 120, 230), QSize(300, 200), QStringLiteral("typed"));
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    QGuiApplication::clipboard()->setImage(QImage(file));
    ForeignTypingWindow terminal(QRect(60, 400, 400, 250), "terminal");
    RunningProgram program(VORLITH_PROGRAM);
    ASSERT_TRUE(RunningProgram::holdsF2()) << "the program never took F2";
    ASSERT_TRUE(clickInto(terminal, whereNewPinsGo));

    const struct {
        const char* how;
        const char* typed;
    } asks[] = {{"F2", "a"}, {"F2", "b"}, {"--pin", "c"}};
    QString expected;
    for (size_t i = 0; i < std::size(asks); ++i) {
        SCOPED_TRACE(asks[i].how);
        pointTo(whereNewPinsGo + QPoint(int(i) * 60, int(i) * 40));
        if (QByteArray(asks[i].how) == "F2")
            xdotool({QStringLiteral("key"), QStringLiteral("F2")});
        else
            ASSERT_TRUE(program.pinFile(file));
        ASSERT_TRUE(runUntil([&] { return pinImages().size() == i + 1; }, 30s)) << "no new pin";
        // The window manager has had the new window's map in hand once its frame stands.
        ASSERT_TRUE(runUntil([&] { return frameOf(pinImages().back().id) != 0; }, 5s));
        xdotool({QStringLiteral("type"), QString::fromLatin1(asks[i].typed)});
        expected += QString::fromLatin1(asks[i].typed);
        EXPECT_TRUE(runUntil([&] { return terminal.typed() == expected; }, 5s))
            << "typed " << terminal.typed().toStdString() << " of " << expected.toStdString();
        EXPECT_TRUE(terminal.hasKeyboard());
    }
    // Every pin stays on screen while the other program is active (KWin hid them about 0.2 s
    // after it took the keyboard).
    const auto imagesShown = [] { return pinImages().size(); };
    EXPECT_FALSE(runUntil([&] { return imagesShown() < std::size(asks); }, 1500ms))
        << imagesShown() << " of " << std::size(asks) << " pins shown";
    program.saveScreens(QStringLiteral("pin-desktops-typed-elsewhere"));
}

// Every pin stays on screen through a capture, and the pin that had the keyboard has it again
// once the capture ends. Qt names a window that lets clicks through a utility window again,
// and KWin hid such a pin while the capture's overlay had the keyboard (to KWin no window of
// the program was active then); at the capture's end the keyboard found no pin to go back to.
X11_TEST_WHERE(PinDesktopsX11, PinsStayShownThroughACaptureAndGetTheKeyboardBack,
               "under KWin", managerIs(options, {"kwin"}))
{
    const QString file = writePicture(QColor(40, 160, 90), QSize(300, 200), QStringLiteral("capture"));
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    RunningProgram program(VORLITH_PROGRAM);
    const QPoint places[] = {QPoint(450, 250), QPoint(300, 650), QPoint(1300, 300)};
    for (size_t i = 0; i < std::size(places); ++i) {
        pointTo(places[i]);
        ASSERT_TRUE(program.pinFile(file));
        ASSERT_TRUE(runUntil([&] { return pinImages().size() == i + 1; }, 30s)) << "no new pin";
    }
    std::optional<PinWindow> clicked;
    for (const PinWindow& image : pinImages())
        if (image.rect.contains(places[0]))
            clicked = image;
    ASSERT_TRUE(clicked);
    const quint32 clickedFrame = frameOf(clicked->id);
    xdotool(at(places[0]) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return focusedTopLevel() == clickedFrame; }, 5s)) << "the click gave the pin nothing";

    const int width = QGuiApplication::primaryScreen()->geometry().width();
    ASSERT_TRUE(captureByF1(width));
    // KWin hides an inactive program's utility windows 0.2 s after it finds it inactive.
    EXPECT_FALSE(runUntil([] { return pinImages().size() < 3; }, 1500ms)) << "a pin was hidden during the capture";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([&] { return programOverlaysShown(width) == 0; }, 10s));
    EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == clickedFrame; }, 5s))
        << "the keyboard is on " << focusedTopLevel() << ", not the pin's " << clickedFrame;
    EXPECT_EQ(pinImages().size(), std::size(places));
}

// An edited pin keeps the keyboard while its toolbar is up, and 完成 on the toolbar leaves it on
// the pin, as its strip's ✓ and Escape do: the toolbar's panel had it, and openbox gave it to the
// window beneath when the panel went. Under xfwm4 the toolbar's coming gave the keyboard to the
// other program when the pin had it already (the pin was put beneath its toolbar, which xfwm4
// reads as the user lowering the active window).
X11_TEST_WHERE(PinDesktopsX11, DoneOnTheToolbarLeavesTheKeyboardOnThePin, "under a window manager alone",
               options.windowManager && !options.compositor)
{
    const QString file = writePicture(QColor(230, 120, 40), QSize(400, 300), QStringLiteral("done"));
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    ForeignTypingWindow terminal(QRect(60, 100, 500, 600), "terminal");
    RunningProgram program(VORLITH_PROGRAM);
    ASSERT_TRUE(clickInto(terminal, whereNewPinsGo));
    ASSERT_TRUE(program.pinFile(file));
    ASSERT_TRUE(runUntil([] { return pinImages().size() == 1 && partsOf(pinImages().front()).count(QStringLiteral("actions")); }, 30s));
    const PinWindow image = pinImages().front();
    const quint32 pinFrame = frameOf(image.id);
    // Edited from the other program, then from the pin itself once a click gave it the keyboard.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(clickInto(terminal, image.rect.center()));
        if (round == 1) {
            xdotool(at(image.rect.center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
            ASSERT_TRUE(runUntil([&] { return focusedTopLevel() == pinFrame; }, 5s)) << "the click gave the pin nothing";
        }
        // The strip's first button: edit.
        const PinWindow strip = partsOf(image).at(QStringLiteral("actions"));
        xdotool(at(strip.rect.topLeft() + QPoint(19, 19)) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
        std::optional<PinWindow> toolbar;
        ASSERT_TRUE(runUntil(
            [&] {
                const std::map<QString, PinWindow> parts = partsOf(image);
                const auto found = parts.find(QStringLiteral("editor"));
                if (found != parts.end())
                    toolbar = found->second;
                return found != parts.end();
            },
            10s))
            << "no toolbar";
        ASSERT_TRUE(runUntil([&] { return focusedTopLevel() == pinFrame; }, 5s))
            << "the edited pin has not the keyboard; it is on " << focusedTopLevel();
        EXPECT_FALSE(runUntil([&] { return focusedTopLevel() != pinFrame; }, 500ms)) << "the toolbar took the keyboard from the pin";
        EXPECT_FALSE(terminal.hasKeyboard());
        program.saveScreens(QStringLiteral("pin-desktops-editing"));
        // 完成, the toolbar's last button (44 wide, 6 in from its right end).
        xdotool(at(QPoint(toolbar->rect.right() - 6 - 22, toolbar->rect.top() + 10 + 23)) +
                QStringList{QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(runUntil([&] { return !partsOf(image).count(QStringLiteral("editor")); }, 10s)) << "still editing";
        EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == pinFrame; }, 5s))
            << "the focus is on " << focusedTopLevel() << ", not the pin's " << pinFrame;
        EXPECT_FALSE(runUntil([&] { return focusedTopLevel() != pinFrame; }, 500ms)) << "the pin lost the keyboard again";
        EXPECT_FALSE(terminal.hasKeyboard());
        // Through the window manager: its panels show the pin as the active window (xfwm4 named
        // none while the pin had the keyboard).
        EXPECT_TRUE(runUntil([&] { return activeWindow() == image.id; }, 5s)) << "the active window is " << activeWindow();
    }
}

// A drag on one pin right after a click on another moves it at once: under xfwm4 the first
// drag gave the pin the keyboard and left it where it stood.
X11_TEST_WHERE(PinDesktopsX11, ADragRightAfterAClickOnAnotherPinMovesIt,
               "under a window manager alone", options.windowManager && !options.compositor)
{
    const QString file = writePicture(QColor(230, 120, 40), QSize(300, 200), QStringLiteral("drag"));
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    RunningProgram program(VORLITH_PROGRAM);
    for (const QPoint where : {QPoint(500, 400), QPoint(1200, 400)}) {
        pointTo(where);
        const size_t before = pinImages().size();
        ASSERT_TRUE(program.pinFile(file));
        ASSERT_TRUE(runUntil([&] { return pinImages().size() == before + 1; }, 30s));
    }
    ASSERT_TRUE(runUntil([] { return pinImages().size() == 2; }, 5s));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<PinWindow> images = pinImages();
        std::sort(images.begin(), images.end(), [](const PinWindow& a, const PinWindow& b) { return a.rect.x() < b.rect.x(); });
        const PinWindow clicked = images[size_t(round)];
        const quint32 draggedId = images[size_t(1 - round)].id;
        xdotool(at(clicked.rect.center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(runUntil([&] { return focusedTopLevel() == frameOf(clicked.id); }, 5s)) << "the click gave nothing";
        // Where the other pin stands once the manager has handled all the program asked of it:
        // i3 shows a new floating window with its border and title first, and the pin stood 2 px
        // right and 18 px lower until it read that the pin has none (the click was no barrier:
        // the pin was read in its old place, then dragged from its new one). The barrier is
        // i3's alone: KWin never answered its request for frame extents here.
        if (managerIs(X11Environment::server()->options(), {"i3"})) {
            ASSERT_TRUE(programAndWindowManagerCaughtUp(program.home.socketPath(X11Environment::server()->display())));
        }
        PinWindow dragged;
        for (const PinWindow& image : pinImages())
            if (image.id == draggedId)
                dragged = image;
        ASSERT_EQ(dragged.id, draggedId);
        const QPoint by(round == 0 ? -100 : 100, 60);
        dragFrom(dragged.rect.center(), by);
        const auto movedTo = [&] {
            for (const PinWindow& image : pinImages())
                if (image.id == dragged.id)
                    return image.rect.topLeft();
            return QPoint(-1, -1);
        };
        EXPECT_TRUE(runUntil([&] { return movedTo() == dragged.rect.topLeft() + by; }, 5s))
            << "the pin stands at " << movedTo().x() << "," << movedTo().y() << ", it stood at " << dragged.rect.x()
            << "," << dragged.rect.y();
    }
    program.saveScreens(QStringLiteral("pin-desktops-dragged"));
}

// A pin's corner dragged outwards past the screen's right edge: openbox moves the image window
// back towards the screen, and the ring, badge and strip stand around it where it stands (the
// strip kept on the screen); a drag afterwards moves it by the pointer's way. They stayed where
// the drag asked, and the next move jumped by openbox's offset.
X11_TEST_WHERE(PinDesktopsX11, ACornerResizedPastTheScreensEdgeKeepsItsWindowsTogether,
               "under openbox alone", managerIs(options, {"openbox"}) && !options.compositor)
{
    const QString file = writePicture(QColor(230, 120, 40), QSize(300, 200), QStringLiteral("edge"));
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    RunningProgram program(VORLITH_PROGRAM);
    const int screenRight = QGuiApplication::primaryScreen()->geometry().right();
    pointTo(QPoint(screenRight - 270, 250));
    ASSERT_TRUE(program.pinFile(file));
    ASSERT_TRUE(runUntil([] { return pinImages().size() == 1 && partsOf(pinImages().front()).count(QStringLiteral("actions")); }, 30s));
    const PinWindow before = pinImages().front();
    ASSERT_GT(before.rect.right(), screenRight - 250) << "the pin stands too far from the edge";
    // The bottom right handle, a pixel inside the image's corner, dragged past the edge as a hand
    // drags, each step once the pin has taken the one before (sent at once, the steps came as
    // one). openbox moves the window back inside as it grants a step's size that only grows it
    // (the next step, which asks for the old place again, it grants as asked) and tells that
    // move in no event of its own. The drag ends on a step it moved back.
    const QPoint corner = before.rect.bottomRight() - QPoint(1, 1);
    xdotool(at(corner) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")});
    QRect taken = before.rect;
    const auto stepTo = [&](QPoint pointer) {
        pointTo(pointer);
        runUntil([&] {
            const std::vector<PinWindow> images = pinImages();
            if (images.size() != 1 || images.front().rect.size() == taken.size())
                return false;
            taken = images.front().rect;
            return true;
        }, 5s);
    };
    for (int step = 1; step <= 12; ++step)
        stepTo(corner + QPoint(60, 10) * step);
    for (int step = 1; step <= 6 && taken.right() > screenRight; ++step)
        stepTo(corner + QPoint(720, 120 + 10 * step));
    ASSERT_LE(taken.right(), screenRight) << "openbox kept no step inside the screen";
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const auto together = [] {
        const std::vector<PinWindow> images = pinImages();
        if (images.size() != 1)
            return false;
        const std::map<QString, PinWindow> parts = partsOf(images.front());
        const QRect image = images.front().rect;
        return parts.count(QStringLiteral("decoration")) && parts.count(QStringLiteral("scale"))
            && parts.count(QStringLiteral("actions"))
            && parts.at(QStringLiteral("decoration")).rect == image.adjusted(-44, -44, 44, 44)
            && parts.at(QStringLiteral("scale")).rect.topLeft() == image.topLeft() + QPoint(8, 8)
            && parts.at(QStringLiteral("actions")).rect.top() == image.top() + 7;
    };
    const auto where = [] {
        std::string text;
        for (const PinWindow& image : pinImages())
            for (const auto& [part, window] : partsOf(image))
                text += QStringLiteral(" %1 %2,%3 %4x%5")
                            .arg(part)
                            .arg(window.rect.x())
                            .arg(window.rect.y())
                            .arg(window.rect.width())
                            .arg(window.rect.height())
                            .toStdString();
        return text;
    };
    ASSERT_TRUE(runUntil([&] { return pinImages().size() == 1 && pinImages().front().rect.width() > before.rect.width(); }, 5s))
        << "the corner did not resize the pin";
    EXPECT_TRUE(runUntil(together, 5s)) << "the ring, badge and strip stand apart from the image:" << where();
    program.saveScreens(QStringLiteral("pin-desktops-resized-past-the-edge"));
    const QRect resized = pinImages().front().rect;
    const QPoint by(-100, 40);
    dragFrom(resized.center(), by);
    EXPECT_TRUE(runUntil([&] { return pinImages().size() == 1 && pinImages().front().rect.topLeft() == resized.topLeft() + by; }, 5s))
        << "the pin stands at " << pinImages().front().rect.x() << "," << pinImages().front().rect.y() << ", it stood at "
        << resized.x() << "," << resized.y();
    EXPECT_TRUE(runUntil(together, 5s)) << "after the move:" << where();
}

// Three pins of growing size made at one place while another program has the keyboard, under
// KWin (compositing, as KDE runs it): no covered pin's shadow lies over the pin on top, where
// KWin painted the covered pins' rings, windows that bypass it, above every window it manages;
// no pin asks for attention, where KWin marked every new pin it kept from the keyboard until it
// was clicked; each pin has a title of its own and the quit review reads "Vorlith", where every
// pin was titled "Vorlith" too and KWin numbered the review "Vorlith <4>".
X11_TEST_WHERE(PinDesktopsX11, PinsAtOnePlaceCastNoShadowOverTheTopPinAndAskForNoAttention, "under KWin",
               managerIs(options, {"kwin"}))
{
    ForeignTypingWindow terminal(QRect(60, 100, 400, 250), "terminal");
    RunningProgram program(VORLITH_PROGRAM);
    const QPoint place(960, 540);
    ASSERT_TRUE(clickInto(terminal, place));
    const struct {
        QColor colour;
        QSize size;
    } made[] = {{QColor(210, 60, 60), QSize(200, 140)}, {QColor(60, 170, 60), QSize(300, 210)},
                {QColor(60, 110, 230), QSize(440, 310)}};
    std::vector<QString> files;
    const auto removeFiles = qScopeGuard([&] {
        for (const QString& file : files)
            QFile::remove(file);
    });
    for (size_t i = 0; i < std::size(made); ++i) {
        SCOPED_TRACE(i);
        files.push_back(writePicture(made[i].colour, made[i].size, QStringLiteral("grown%1").arg(i)));
        // The last by F2, of the clipboard's picture: a pin not output, which the review lists.
        if (i + 1 < std::size(made)) {
            ASSERT_TRUE(program.pinFile(files.back()));
        } else {
            QGuiApplication::clipboard()->setImage(QImage(files.back()));
            ASSERT_TRUE(RunningProgram::holdsF2()) << "the program never took F2";
            xdotool({QStringLiteral("key"), QStringLiteral("F2")});
        }
        ASSERT_TRUE(runUntil([&] { return pinImages().size() == i + 1; }, 30s)) << "no new pin";
        ASSERT_TRUE(runUntil([&] { return frameOf(pinImages().back().id) != 0; }, 5s));
        EXPECT_TRUE(runUntil([] { return !anyPinAsksForAttention(); }, 5s)) << "a pin asks for attention";
    }
    EXPECT_FALSE(runUntil(anyPinAsksForAttention, 1s)) << "a pin asks for attention";
    EXPECT_TRUE(terminal.hasKeyboard());

    std::vector<PinWindow> images = pinImages();
    ASSERT_EQ(images.size(), std::size(made));
    std::sort(images.begin(), images.end(),
              [](const PinWindow& a, const PinWindow& b) { return a.rect.width() < b.rect.width(); });
    // Titles of their own, none numbered by the window manager.
    QStringList titles;
    for (const PinWindow& image : images) {
        const QString title = windowText(image.id, "_NET_WM_NAME");
        EXPECT_TRUE(title.startsWith(QStringLiteral("贴图"))) << title.toStdString();
        EXPECT_EQ(windowText(image.id, "_NET_WM_VISIBLE_NAME"), QString()) << title.toStdString();
        titles << title;
    }
    titles.removeDuplicates();
    EXPECT_EQ(titles.size(), int(images.size()));

    // Around each covered pin, inside the pin on top (the largest, made last), the screen shows
    // the top pin's own colour.
    const PinWindow& top = images.back();
    const QColor topColour = made[std::size(made) - 1].colour;
    std::vector<QPoint> around;
    for (size_t i = 0; i + 1 < images.size(); ++i) {
        const QRect covered = images[i].rect;
        const QPoint centre = covered.center();
        for (const int d : {2, 6, 12, 20})
            for (const QPoint p : {QPoint(centre.x(), covered.bottom() + d), QPoint(centre.x(), covered.top() - d),
                                   QPoint(covered.left() - d, centre.y()), QPoint(covered.right() + d, centre.y()),
                                   covered.bottomRight() + QPoint(d, d), covered.topLeft() - QPoint(d, d)})
                if (top.rect.adjusted(10, 10, -10, -10).contains(p))
                    around.push_back(p);
    }
    ASSERT_GT(around.size(), 8u) << "the covered pins stand too far from the top pin's middle";
    QImage screen;
    QString stained;
    const auto clean = [&] {
        screen = screenNow();
        stained.clear();
        if (colourDistance(screen.pixelColor(top.rect.center()), topColour) > 4)
            return false; // not drawn yet
        for (const QPoint p : around)
            if (const QColor seen = screen.pixelColor(p); colourDistance(seen, topColour) > 4)
                stained += QStringLiteral(" %1,%2 is %3").arg(p.x()).arg(p.y()).arg(seen.name());
        return stained.isEmpty();
    };
    EXPECT_TRUE(runUntil(clean, 5s)) << "on the top pin:" << stained.toStdString();
    saveTestImage(screen, QStringLiteral("pin-desktops-grown-at-one-place"));

    // The quit review, above the pins, reads "Vorlith".
    program.process.terminate();
    QString review;
    ASSERT_TRUE(runUntil([&] { return !(review = programAlertWindows().value(0)).isEmpty(); }, 10s)) << "no review";
    EXPECT_EQ(windowText(review.toUInt(), "_NET_WM_NAME"), QStringLiteral("Vorlith"));
    EXPECT_EQ(windowText(review.toUInt(), "_NET_WM_VISIBLE_NAME"), QString());
    program.saveScreens(QStringLiteral("pin-desktops-grown-reviewed"));
}

namespace {

// The cases of the table below, and where a window manager does not honour one, why: the case
// runs there too, and its result is told, not asserted.
enum class TableCase {
    newPinOnTop,
    clickRaises,
    newPinOverOurs,
    clickElsewhere,
    reviewAbove,
    panelAbove,
    dialogNotMaximised,
    dialogNotMinimised
};

const char* notHonoured(TableCase c)
{
    const XvfbOptions& options = X11Environment::server()->options();
    switch (c) {
    case TableCase::newPinOnTop:
        if (managerIs(options, {"i3"}))
            return "i3 stacks floating windows by focus alone: a pin that comes up without the keyboard stands "
                   "beneath the others until it is clicked";
        return nullptr;
    case TableCase::dialogNotMinimised:
        if (managerIs(options, {"openbox", "kwin"}))
            return "openbox and KWin offer every dialog a minimise, whatever functions it asks for (openbox reads "
                   "its type alone, KWin whether it takes the keyboard)";
        return nullptr;
    case TableCase::clickRaises:
    case TableCase::newPinOverOurs:
    case TableCase::clickElsewhere:
    case TableCase::reviewAbove:
    case TableCase::panelAbove:
    case TableCase::dialogNotMaximised:
        return nullptr;
    }
    return nullptr;
}

// Asserts `held` (waited for) unless the manager does not honour the case, where it says what it saw.
void expectCase(TableCase c, bool held, const std::string& what)
{
    expectHonoured(notHonoured(c), held, what);
}

// An alert's frame offers neither to maximise nor to minimise it.
void expectADialogsFrame(quint32 dialog, const std::string& which)
{
    const QString maximise = frameActionOffered(dialog, FrameAction::maximise);
    expectCase(TableCase::dialogNotMaximised, maximise.isEmpty(), which + " may be maximised: " + maximise.toStdString());
    const QString minimise = frameActionOffered(dialog, FrameAction::minimise);
    expectCase(TableCase::dialogNotMinimised, minimise.isEmpty(), which + " may be minimised: " + minimise.toStdString());
}

} // namespace

// One table over the window managers: what a pin and our dialogs ask of the stacking and the
// keyboard, on one program. New pins made over an older one while another program is typed in
// stand above it and take no keys; a click on the covered pin raises it and gives it the keyboard
// (KWin left it covered when asked to put the others beneath it); a pin made while a pin of ours
// has the keyboard comes up on top (i3 hid it wholly beneath that pin); the quit review, twice,
// stands above every pin and its satellites (mutter kept the pins' rings, badge and strip over
// it: they bypass it), and the keyboard goes back to a pin after it; a thumbnail of the review
// brings its pin back in front; that pin's save panel and its question whether to replace a
// file stand above every pin and satellite (mutter kept the satellites over both), and Escape on
// the question gives the keyboard back to the panel (xfwm4 gave it to the terminal). xfwm4
// failed each stacking case while Qt changed a pin's first window type after its map.
X11_TEST_WHERE(PinDesktopsX11, PinsAndDialogsStandAndTakeTheKeyboardAsTheUserAsks, "under a window manager alone",
               !options.compositor)
{
    const QSize sizes[] = {QSize(360, 260), QSize(300, 200), QSize(240, 160), QSize(180, 120), QSize(120, 80)};
    std::vector<QString> files;
    for (size_t i = 0; i < std::size(sizes); ++i)
        files.push_back(writePicture(QColor::fromHsv(int(i) * 60, 200, 220), sizes[i], QStringLiteral("table%1").arg(i)));
    const auto removeFiles = qScopeGuard([&] {
        for (const QString& file : files)
            QFile::remove(file);
    });
    ForeignTypingWindow terminal(QRect(1000, 100, 500, 400), "terminal");
    RunningProgram program(VORLITH_PROGRAM);
    const QPoint middle(500, 300);
    ASSERT_TRUE(clickInto(terminal, middle));

    // New pins, each smaller, made at one place while the terminal has the keyboard.
    QString expected;
    std::vector<quint32> made;
    for (size_t i = 0; i + 1 < std::size(sizes); ++i) {
        SCOPED_TRACE("new pin " + std::to_string(i));
        const quint32 fresh = pinMade(program, files[i], made);
        ASSERT_NE(fresh, 0u) << "no new pin";
        expectCase(TableCase::newPinOnTop, runUntil([&] { return standsAboveAll(fresh, made); }, 5s),
                   "the new pin stands beneath an older one:" + stackingOf(made));
        const QString letter(QChar('a' + int(i)));
        xdotool({QStringLiteral("type"), letter});
        expected += letter;
        EXPECT_TRUE(runUntil([&] { return terminal.typed() == expected; }, 5s)) << "typed " << terminal.typed().toStdString();
        EXPECT_TRUE(terminal.hasKeyboard());
    }
    program.saveScreens(QStringLiteral("pin-desktops-table-new-pins"));

    // A click on the band the others leave of the oldest, biggest pin.
    const PinWindow oldest = [&] {
        for (const PinWindow& image : pinImages())
            if (image.id == made.front())
                return image;
        return PinWindow{};
    }();
    ASSERT_EQ(oldest.id, made.front());
    const quint32 oldestFrame = frameOf(oldest.id);
    xdotool(at(oldest.rect.topLeft() + QPoint(12, 60)) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == oldestFrame; }, 5s)) << "the click gave the pin nothing";
    expectCase(TableCase::clickRaises,
               runUntil([&] { return standsAboveAll(oldest.id, made); }, 5s)
                   && !runUntil([&] { return !standsAboveAll(oldest.id, made); }, 500ms),
               "the clicked pin stays covered:" + stackingOf(made));
    program.saveScreens(QStringLiteral("pin-desktops-table-clicked"));

    // A pin made while the clicked pin has the keyboard, the pointer on it.
    pointTo(oldest.rect.topLeft() + QPoint(12, 60));
    const quint32 last = pinMade(program, files.back(), made);
    ASSERT_NE(last, 0u) << "no new pin";
    expectCase(TableCase::newPinOverOurs, runUntil([&] { return standsAboveAll(last, made); }, 5s),
               "the pin made while a pin had the keyboard stands beneath:" + stackingOf(made));
    const auto onAPin = [&] {
        const quint32 focused = focusedTopLevel();
        return focused != 0 && (focused == frameOf(last) || focused == oldestFrame);
    };
    EXPECT_TRUE(runUntil(onAPin, 5s)) << "the keyboard left our pins for " << focusedTopLevel();

    // The quit review, asked from the terminal, stands above every pin and its satellites; each
    // answer that goes back leaves the keyboard on a pin.
    for (const char* answer : {"Escape", "Return"}) {
        SCOPED_TRACE(answer);
        expectCase(TableCase::clickElsewhere, clickInto(terminal, middle), "the terminal never took the keyboard");
        program.process.terminate();
        const quint32 review = alertWithTheKeyboard();
        ASSERT_NE(review, 0u) << "no review with the keyboard";
        expectCase(TableCase::reviewAbove, staysAboveEveryPinWindow(review),
                   "a pin's window stands over the review:" + stackingOf(everyPinWindow()));
        expectADialogsFrame(review, "the review");
        program.saveScreens(QStringLiteral("pin-desktops-table-review"));
        // No key answers it in its first moment.
        ASSERT_TRUE(programAlertAnswerable(program.home.socketPath(X11Environment::server()->display())));
        xdotool({QStringLiteral("key"), QString::fromLatin1(answer)});
        // Back where it was, the terminal, or on a pin the review goes back to.
        const std::vector<quint32> images = imageIds();
        const quint32 terminalFrame = frameOf(terminal.id());
        EXPECT_TRUE(runUntil(
            [&] {
                const quint32 focused = focusedTopLevel();
                return focused != 0 && (focused == terminalFrame || std::any_of(images.begin(), images.end(), [&](quint32 id) {
                    return frameOf(id) == focused;
                }));
            },
            5s))
            << "the keyboard is on " << focusedTopLevel() << ", neither the terminal nor a pin";
        EXPECT_EQ(program.process.state(), QProcess::Running);
    }

    // A pin of the clipboard's picture has not been output: the review shows its thumbnail, and a
    // click on the thumbnail ends the review and brings that pin, covered by the oldest meanwhile,
    // in front of every pin with the keyboard.
    const QColor unsaved(200, 40, 200);
    QImage picture(QSize(200, 140), QImage::Format_RGB32);
    picture.fill(unsaved);
    QGuiApplication::clipboard()->setImage(picture);
    ASSERT_TRUE(RunningProgram::holdsF2()) << "the program never took F2";
    const std::vector<quint32> before = imageIds();
    xdotool(at(middle) + QStringList{QStringLiteral("key"), QStringLiteral("F2")});
    quint32 copied = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            for (const quint32 id : imageIds())
                if (std::find(before.begin(), before.end(), id) == before.end())
                    copied = id;
            return copied != 0;
        },
        30s))
        << "F2 pinned nothing";
    // Its lower band: the pin made while it had the keyboard stands on the upper one.
    xdotool(at(oldest.rect.bottomLeft() + QPoint(12, -20)) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return focusedTopLevel() == oldestFrame && standsAboveAll(oldest.id, imageIds()); }, 5s))
        << "the oldest pin did not come in front:" << stackingOf(imageIds());
    expectCase(TableCase::clickElsewhere, clickInto(terminal, middle), "the terminal never took the keyboard");
    program.process.terminate();
    const quint32 review = alertWithTheKeyboard();
    ASSERT_NE(review, 0u) << "no review with the keyboard";
    ASSERT_TRUE(programAlertAnswerable(program.home.socketPath(X11Environment::server()->display())));
    // Read until the review is drawn: it may have the keyboard before its first paint.
    const QRect shown = windowRect(review);
    QRect thumbnail;
    const bool drawn = runUntil(
        [&] {
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            thumbnail = QRect();
            for (int y = shown.top(); y <= shown.bottom(); ++y)
                for (int x = shown.left(); x <= shown.right(); ++x)
                    if (screen.rect().contains(x, y) && colourDistance(screen.pixelColor(x, y), unsaved) <= 8)
                        thumbnail |= QRect(x, y, 1, 1);
            return !thumbnail.isEmpty();
        },
        10s);
    program.saveScreens(QStringLiteral("pin-desktops-table-thumbnail"));
    ASSERT_TRUE(drawn) << "no thumbnail in the review";
    xdotool(at(thumbnail.center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(runUntil([] { return programAlertWindows().isEmpty(); }, 5s)) << "the review stayed";
    EXPECT_TRUE(runUntil([&] { return standsAboveAll(copied, imageIds()); }, 5s))
        << "the pin the thumbnail names stands beneath another:" << stackingOf(imageIds());
    EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == frameOf(copied); }, 5s))
        << "the keyboard is on " << focusedTopLevel() << ", not the pin's " << frameOf(copied);
    EXPECT_EQ(program.process.state(), QProcess::Running);

    // That pin's save panel, from its menu, and the question whether to replace a file of the
    // name typed, each above every pin and satellite with the keyboard; Escape keeps the file and
    // goes back to the panel, Escape on the panel back to the pin.
    const QString existing = QDir(program.home.dir.path()).filePath(QStringLiteral("kept"));
    QImage keptPicture(QSize(8, 8), QImage::Format_RGB32);
    keptPicture.fill(Qt::black);
    ASSERT_TRUE(keptPicture.save(existing + QStringLiteral(".png")));
    const qint64 keptSize = QFileInfo(existing + QStringLiteral(".png")).size();
    const QRect copiedRect = windowRect(copied);
    xdotool(at(copiedRect.center()) + QStringList{QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(runUntil(programMenuTakesKeys, 10s)) << "the pin's menu never took the keys";
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
             QStringLiteral("Return")});
    // Titles are matched whole: the toast "已保存截图" is a window whose name holds the panel's.
    const quint32 panel = withTheKeyboard(
        [] { return visibleWindowsFound(QStringLiteral("--name"), QStringLiteral("^保存截图$")).value(0).toUInt(); });
    ASSERT_NE(panel, 0u) << "the save panel never took the keyboard";
    expectCase(TableCase::panelAbove, staysAboveEveryPinWindow(panel),
               "a pin's window stands over the save panel:" + stackingOf(everyPinWindow()));
    xdotool({QStringLiteral("type"), existing});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const quint32 question = alertWithTheKeyboard();
    ASSERT_NE(question, 0u) << "no question with the keyboard";
    expectCase(TableCase::panelAbove, staysAboveEveryPinWindow(question),
               "a pin's window stands over the question:" + stackingOf(everyPinWindow()));
    expectADialogsFrame(question, "the replace question");
    program.saveScreens(QStringLiteral("pin-desktops-table-replace"));
    // Escape, 取消, pressed once, when its first moment is over: the question weighs the key's own
    // time against the server's time of its showing and of its taking the keyboard, however late
    // the program reads them, and the name field's list, ready once the folder typed has been read
    // (late under the sanitizers on two cores), no longer opens over it to take the key.
    ASSERT_TRUE(programAlertAnswerable(program.home.socketPath(X11Environment::server()->display())));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(runUntil([&] { return programAlertWindows().isEmpty() && focusedTopLevel() == frameOf(panel); }, 5s))
        << "the keyboard is on " << focusedTopLevel() << ", not the panel's " << frameOf(panel);
    EXPECT_EQ(QFileInfo(existing + QStringLiteral(".png")).size(), keptSize) << "the file was replaced";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == frameOf(copied); }, 5s))
        << "the keyboard is on " << focusedTopLevel() << ", not the pin's " << frameOf(copied);
    EXPECT_EQ(program.process.state(), QProcess::Running);
}
