#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/pins/PinActionButton.h"
#include "app/pins/PinChromeSurface.h"
#include "core/Uuid.h"
#include "app/pins/PinContentView.h"
#include "app/pins/PinDecorationView.h"
#include "app/pins/PinGeometry.h"
#include "app/pins/PinResizeView.h"
#include "app/pins/PinScaleView.h"
#include "editor/HeldRenderSlot.h"
#include "pins/PinFixtures.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>

using namespace vorlith;
using namespace vorlith::test;

namespace {

std::vector<QWidget*> visibleStack(const FakeFloatingWindows& kit)
{
    std::vector<QWidget*> shown;
    for (QWidget* window : kit.stacking())
        if (window->isVisible())
            shown.push_back(window);
    return shown;
}

// A left-button press, move or release on `view` at `global`, with `buttons` held after it.
void mouseAt(QWidget* view, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, view->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

} // namespace

TEST(PinWindowController, FitsAndLaysOutItsWindows)
{
    // A 4000 × 3000 image on a 1440 × 875 visible frame.
    PinFixture f(solidImage(QSize(4000, 3000), Qt::gray), Size{4000, 3000});
    auto pin = f.pin(Rect(0, 0, 4000, 3000));
    ASSERT_TRUE(pin);
    EXPECT_NEAR(pin->viewport().scale(), 859.0 / 3000, 1e-9);
    EXPECT_EQ(pin->scaleLabel()->percentage(), 29);
    const QRect content = pin->contentWindow()->geometry();
    EXPECT_NEAR(content.width(), 1145, 1);
    EXPECT_EQ(content.height(), 859);
    EXPECT_EQ(content.top(), 33);
    EXPECT_EQ(pin->borderWindow()->geometry(), content.adjusted(-44, -44, 44, 44));
    EXPECT_EQ(pin->scaleWindow()->geometry().topLeft(), content.topLeft() + QPoint(8, 8));
    EXPECT_EQ(pin->controlsWindow()->geometry(), QRect(content.right() + 1 - 7 - 135, content.top() + 7, 135, 39));
    // The ring takes the pointer on the resize bands: corners 24 wide centred on the image's.
    ASSERT_TRUE(pin->ringInputRegion());
    EXPECT_TRUE(pin->ringInputRegion()->contains(QRect(44 - 12, 44 - 12, 24, 24)));
    EXPECT_FALSE(pin->ringInputRegion()->contains(QPoint(44 - 13, 44)));
    // The host shows the selection at the exact scale.
    EXPECT_EQ(pin->host()->bounds(), Rect(0, 0, 4000, 3000));
    EXPECT_DOUBLE_EQ(pin->host()->viewScale(), 859.0 / 3000);
    // Nothing is on screen until shown.
    EXPECT_FALSE(pin->contentWindow()->isVisible());
    // Identifiers.
    const QString id = uuidString(f.document->id());
    EXPECT_TRUE(pin->contentWindow()->objectName().startsWith("pin." + id + "."));
    EXPECT_TRUE(pin->contentWindow()->objectName().endsWith(".image"));
    EXPECT_TRUE(pin->controlsWindow()->objectName().endsWith(".actions"));
    EXPECT_TRUE(pin->borderWindow()->objectName().endsWith(".decoration"));
    EXPECT_EQ(pin->button(1)->toolTip(), "恢复100%");
    EXPECT_EQ(pin->button(3)->accessibleName(), "关闭并丢弃");
    // The ring lets clicks through but where it takes them for the resize bands.
    EXPECT_FALSE(f.kit->placed(pin->borderWindow())->clickThrough);
    EXPECT_TRUE(f.kit->placed(pin->scaleWindow())->clickThrough);
    EXPECT_FALSE(f.kit->placed(pin->controlsWindow())->clickThrough);
}

TEST(PinWindowController, ShowsASelectionOfALargerDocument)
{
    PinFixture f;
    auto pin = f.pin(Rect(300, 200, 400, 300), Point{700, 400});
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->host()->bounds(), Rect(300, 200, 400, 300));
    EXPECT_EQ(pin->host()->size(), QSize(400, 300));
    EXPECT_EQ(pin->contentWindow()->geometry(), QRect(500, 250, 400, 300));
    // A document point maps onto the widget through the shown rectangle.
    EXPECT_EQ(pin->host()->documentToView().map(QPointF(300, 200)), QPointF(0, 0));
    // A viewport that cannot be formed is never applied to the host.
    EXPECT_FALSE(pin->host()->setViewport(Rect(0, 0, NAN, 10), 1));
    EXPECT_FALSE(pin->host()->setViewport(Rect(0, 0, 10, 10), 0));
    EXPECT_EQ(pin->host()->bounds(), Rect(300, 200, 400, 300));
    // Refused outright: a selection without area.
    EXPECT_FALSE(PinWindowController::make(f.document, f.make(true), Rect(0, 0, 0, 10), std::nullopt,
                                           f.pinEnvironment()));
}

// A pin's window is sized by rounding its corners to pixels, so it can be a pixel wider and
// higher than the scaled image. The image is stretched onto the whole window, and what is
// repainted after a change is reckoned through the same mapping: a last row left out of both
// kept what the window showed at an earlier, larger size.
TEST(PinWindowController, TheImageFillsItsWindowToTheLastPixel)
{
    PinFixture f;
    auto pin = f.pin(Rect(300, 200, 400, 300), Point{700, 400});
    ASSERT_TRUE(pin);
    // 400 × 300 at 1.25433 is 501.73 × 376.30 from (500.4, 250.4): the window, from the corners
    // rounded, is 502 × 377.
    const std::optional<DocumentViewport> viewport =
        DocumentViewport::make(Rect(300, 200, 400, 300), Point{500.4, 250.4}, 1.25433);
    ASSERT_TRUE(viewport);
    pin->apply(*viewport);
    const EditorHostView* host = pin->host();
    ASSERT_EQ(host->size(), QSize(502, 377));
    EXPECT_EQ(host->documentToView().mapRect(QRectF(300, 200, 400, 300)), QRectF(host->rect()));
    // The scale the pin reports is still the viewport's.
    EXPECT_DOUBLE_EQ(host->viewScale(), 1.25433);
}

TEST(PinWindowController, StacksImageRingBadgeStrip)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    int changes = 0;
    pin->onVisibilityChanged = [&] { ++changes; };
    pin->show();
    EXPECT_EQ(changes, 1);
    const std::vector<QWidget*> expected{pin->contentWindow(), pin->borderWindow(), pin->scaleWindow(),
                                         pin->controlsWindow()};
    EXPECT_EQ(visibleStack(*f.kit), expected);
    EXPECT_EQ(f.kit->satelliteOwner(pin->controlsWindow()), pin->contentWindow());
    // Shown again while visible: only refreshed and restacked.
    pin->show();
    EXPECT_EQ(changes, 1);

    // Inactive and not hovered: no strip, no badge.
    pin->isActive = false;
    pin->activateControls();
    EXPECT_FALSE(pin->controlsWindow()->isVisible());
    EXPECT_FALSE(pin->scaleWindow()->isVisible());
    EXPECT_FALSE(pin->decoration()->active);
    // Hovered: back above the ring.
    f.pinPointer = Point{100, 100} + Point{pin->contentWindow()->x() * 1.0, pin->contentWindow()->y() * 1.0};
    pin->updateHover();
    EXPECT_TRUE(pin->isHovered);
    EXPECT_EQ(visibleStack(*f.kit), expected);
    EXPECT_TRUE(pin->decoration()->hovered);
}

TEST(PinWindowController, SmallPinKeepsOnlyCornerBands)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 20, 20));
    pin->show();
    // The edges' bands have no length: the corners' alone, 24 wide, centred on the image's.
    QRegion corners;
    for (const QPoint corner : {QPoint(44, 44), QPoint(64, 44), QPoint(44, 64), QPoint(64, 64)})
        corners += QRect(corner - QPoint(12, 12), QSize(24, 24));
    EXPECT_EQ(pin->ringInputRegion(), std::optional(corners));
}

TEST(PinWindowController, WithoutCompositorShapesItsWindows)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    const auto ringRoles = [&] {
        return std::count_if(f.kit->roles.begin(), f.kit->roles.end(), [&](const auto& role) {
            return role.first == pin->borderWindow() && role.second == pin->borderWindow()->objectName();
        });
    };
    const auto rolesBefore = ringRoles();
    EXPECT_TRUE(pin->borderWindow()->testAttribute(Qt::WA_TranslucentBackground));
    f.kit->setCompositor(false);
    EXPECT_FALSE(pin->decoration()->shadowsShown);
    // Opaque now, so the X server keeps no blended copy of it; made again under its name,
    // still shown, and taking the presses where it draws (its window is cut to that).
    EXPECT_FALSE(pin->borderWindow()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(pin->borderWindow()->isVisible());
    EXPECT_FALSE(f.kit->placed(pin->borderWindow())->clickThrough);
    EXPECT_EQ(ringRoles(), rolesBefore + 1);
    EXPECT_FALSE(pin->contentWindow()->mask().isEmpty());
    EXPECT_FALSE(pin->contentWindow()->mask().contains(QPoint(0, 0))); // a rounded corner
    EXPECT_TRUE(pin->borderWindow()->mask().contains(QPoint(43, 150))); // the border, just outside the image
    EXPECT_FALSE(pin->borderWindow()->mask().contains(QPoint(44, 150)));
    EXPECT_FALSE(pin->borderWindow()->mask().contains(QPoint(10, 10))); // the shadow
    // The ring takes the presses where it draws, its border and handles, no further out.
    const QPoint ring = pin->borderWindow()->geometry().topLeft();
    EXPECT_EQ(pin->ringInputRegion(), std::nullopt);
    EXPECT_TRUE(f.ringTakes(*pin, ring + QPoint(43, 150)));
    EXPECT_FALSE(f.ringTakes(*pin, ring + QPoint(40, 150)));
    pin->activateControls();
    EXPECT_FALSE(f.ringTakes(*pin, ring + QPoint(40, 150)));
    f.kit->setCompositor(true);
    pin->activateControls();
    EXPECT_TRUE(pin->decoration()->shadowsShown);
    EXPECT_TRUE(pin->borderWindow()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(pin->borderWindow()->isVisible());
    EXPECT_EQ(ringRoles(), rolesBefore + 2);
    // The image keeps its rounded shape; the ring shows its shadow but not over the image.
    EXPECT_FALSE(pin->contentWindow()->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(pin->borderWindow()->mask().contains(QPoint(10, 10)));
    EXPECT_FALSE(pin->borderWindow()->mask().contains(QPoint(244, 194)));
    // Mostly shadow again: clicks pass, but on the resize bands across the image's edges.
    EXPECT_TRUE(f.ringTakes(*pin, ring + QPoint(40, 150)));
    EXPECT_FALSE(f.ringTakes(*pin, ring + QPoint(37, 150)));
    EXPECT_FALSE(f.ringTakes(*pin, ring + QPoint(10, 10)));
}

// Where the window manager draws the shadow beneath the image window (KWin, which paints the
// ring above every window it manages, so a covered pin's shadow lay over the pins above it),
// the image window carries the shadow the ring drew, and the ring draws none: it shows only
// while it has a border or handles to draw. When the compositor stops the shadow is taken back.
TEST(PinWindowController, WhereTheWindowManagerDrawsShadowsTheImageWindowCarriesThem)
{
    PinFixture f;
    f.kit->managerDrawsShadows = true;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    const auto handed = [&] {
        const auto found = f.kit->shadows.find(pin->contentWindow());
        return found == f.kit->shadows.end() ? std::pair<QImage, int>() : found->second;
    };
    const double ratio = pin->contentWindow()->devicePixelRatioF();
    ASSERT_FALSE(handed().first.isNull());
    EXPECT_EQ(handed().second, int(std::ceil(PinDecorationView::inset * ratio)));
    // Odd, with the card in the middle: one row and one column to stretch.
    EXPECT_EQ(handed().first.width() % 2, 1);
    EXPECT_GT(handed().first.width(), 2 * handed().second);
    // Shadow below the card, nothing inside it.
    const QImage shadow = handed().first;
    EXPECT_GT(qAlpha(shadow.pixel(shadow.width() / 2, shadow.height() - handed().second + 4)), 0);
    EXPECT_EQ(qAlpha(shadow.pixel(shadow.width() / 2, shadow.height() / 2)), 0);
    EXPECT_FALSE(pin->decoration()->shadowsShown);
    EXPECT_TRUE(pin->decoration()->composited);
    EXPECT_TRUE(pin->borderWindow()->isVisible()); // active: its border and handles
    const QPoint corner = pin->contentWindow()->geometry().topLeft() - QPoint(8, 8);
    EXPECT_TRUE(f.ringTakes(*pin, corner));
    pin->isActive = false;
    pin->activateControls();
    EXPECT_FALSE(pin->borderWindow()->isVisible());
    EXPECT_FALSE(f.ringTakes(*pin, corner)); // the resize bands go with the ring
    pin->setHovered(true);
    EXPECT_TRUE(pin->borderWindow()->isVisible());
    EXPECT_TRUE(f.ringTakes(*pin, corner));
    pin->setHovered(false);
    EXPECT_FALSE(pin->borderWindow()->isVisible());
    f.kit->setCompositor(false);
    EXPECT_TRUE(handed().first.isNull());
    EXPECT_FALSE(pin->decoration()->composited);
    f.kit->setCompositor(true);
    EXPECT_FALSE(handed().first.isNull());
    // A window manager that draws none: the ring's shadow again, on every pin.
    f.kit->managerDrawsShadows = false;
    f.kit->setCompositor(false);
    f.kit->setCompositor(true);
    EXPECT_TRUE(handed().first.isNull());
    EXPECT_TRUE(pin->decoration()->shadowsShown);
    EXPECT_TRUE(pin->borderWindow()->isVisible());
}

TEST(PinWindowController, HeldRenderDecidesWhetherThePinShows)
{
    struct Case {
        const char* name;
        bool hideWhilePending;
        bool expectShown;
    };
    const Case cases[] = {{"late success after hiding", true, false}, {"success", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinFixture f;
        auto pin = f.pin(Rect(0, 0, 400, 300));
        f.commitMarks({boxMark(Rect(20, 20, 100, 60))});
        int changes = 0;
        pin->onVisibilityChanged = [&] { ++changes; };
        QString failure;
        pin->onDisplayFailure = [&](const QString& message) { failure = message; };
        {
            HeldSlot slot;
            pin->show();
            EXPECT_TRUE(pin->isRestoringVisibility());
            EXPECT_TRUE(pin->isBlocked());
            EXPECT_FALSE(pin->bringToFront());
            EXPECT_FALSE(pin->contentWindow()->isVisible());
            const QUuid revision = f.document->compositor().revision();
            pin->show(); // starts nothing new
            EXPECT_EQ(f.document->compositor().revision(), revision);
            if (c.hideWhilePending) {
                pin->setVisible(false);
                EXPECT_FALSE(pin->isRestoringVisibility());
            }
        }
        if (c.expectShown) {
            EXPECT_TRUE(runUntil([&] { return pin->contentWindow()->isVisible(); }));
        }
        // The render has ended and its result, late or not, has been handed on or dropped.
        EXPECT_TRUE(runUntil([&] { return !f.document->compositor().hasPreviewInFlight() && outputsIdle(); }));
        EXPECT_EQ(pin->contentWindow()->isVisible(), c.expectShown);
        EXPECT_EQ(changes, c.expectShown ? 1 : 0);
        EXPECT_TRUE(failure.isEmpty());
        EXPECT_FALSE(pin->isRestoringVisibility());
    }
}

TEST(PinWindowController, FailedRestoreStaysHiddenAndSaysSo)
{
    for (bool hideFirst : {false, true}) {
        SCOPED_TRACE(hideFirst);
        PinFixture f;
        auto pin = f.pin(Rect(0, 0, 400, 300));
        // A mark the renderer refuses: the restoring render fails.
        Annotation broken = boxMark(Rect(20, 20, 100, 60));
        broken.points[0].x = NAN;
        f.document->session.beginEdit(EditorSession::EditKind::gesture);
        f.document->session.setAnnotations({broken});
        f.document->session.commit();
        if (f.document->session.annotations() == f.document->compositor().cachedMarks())
            GTEST_SKIP() << "the session refused the broken mark";
        QStringList failures;
        pin->onDisplayFailure = [&](const QString& message) { failures << message; };
        {
            HeldSlot slot;
            pin->show();
            if (hideFirst)
                pin->setVisible(false);
        }
        // The render has ended and its failure, when the pin still wanted it, has been said.
        EXPECT_TRUE(runUntil([&] { return !f.document->compositor().hasPreviewInFlight() && outputsIdle(); }));
        EXPECT_FALSE(pin->contentWindow()->isVisible());
        EXPECT_EQ(failures, hideFirst ? QStringList{} : QStringList{PinWindowController::displayFailureMessage});
    }
}

TEST(PinWindowController, ConstrainAfterAScreenIsRemoved)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300), Point{2500, 500});
    // Fitted on the main screen whatever the point.
    EXPECT_LE(pin->contentWindow()->geometry().right(), 1440 - 8);
    // Moved onto the second screen, which then goes.
    pin->apply(*DocumentViewport::make(Rect(0, 0, 400, 300), Point{2600, 400}, 1));
    f.screens.pop_back();
    pin->constrainToAvailableScreens();
    EXPECT_EQ(pin->viewport().screenOrigin(), Point(1440 - 32, 400));
    EXPECT_EQ(pin->viewport().documentRect(), Rect(0, 0, 400, 300));
    // Without screens nothing moves.
    f.screens.clear();
    pin->constrainToAvailableScreens();
    EXPECT_EQ(pin->viewport().screenOrigin(), Point(1440 - 32, 400));
}

TEST(PinWindowController, DisposedPinDoesNothing)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    int changes = 0;
    pin->onVisibilityChanged = [&] { ++changes; };
    pin->dispose();
    pin->dispose();
    EXPECT_TRUE(pin->isDisposed());
    EXPECT_FALSE(pin->requestedVisible());
    EXPECT_FALSE(pin->contentWindow()->isVisible());
    EXPECT_FALSE(pin->controlsWindow()->isVisible());
    const DocumentViewport before = pin->viewport();
    pin->show();
    pin->setVisible(true);
    pin->apply(*DocumentViewport::make(Rect(0, 0, 400, 300), Point{5, 5}, 2));
    pin->constrainToAvailableScreens();
    EXPECT_FALSE(pin->bringToFront());
    EXPECT_FALSE(pin->requestActivation());
    EXPECT_EQ(pin->viewport(), before);
    EXPECT_FALSE(pin->contentWindow()->isVisible());
    EXPECT_EQ(changes, 0);
}

TEST(PinWindowController, ActivationAsksTheWorkspace)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    QUuid asked;
    bool allow = false;
    pin->onRequestActivation = [&](const QUuid& id) {
        asked = id;
        return allow;
    };
    EXPECT_FALSE(pin->requestActivation());
    EXPECT_FALSE(pin->bringToFront());
    EXPECT_EQ(asked, f.document->id());
    allow = true;
    EXPECT_TRUE(pin->bringToFront());
    pin->captureSuspended = true;
    EXPECT_FALSE(pin->requestActivation());
}

TEST(PinWindowController, TheRingsResizeBandsForwardToTheContentView)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    pin->isActive = false;
    pin->activateControls();
    PinResizeView* panel = pin->ringInput();
    // 9 and 8 points outside the image's top-left corner: the corner's handle.
    const QPointF global = QPointF(pin->contentWindow()->geometry().topLeft()) - QPointF(9, 8);
    EXPECT_TRUE(f.ringTakes(*pin, global.toPoint()));
    const QPointF local = panel->mapFromGlobal(global);
    QEnterEvent enter(local, local, global);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(pin->isHovered);
    EXPECT_EQ(panel->cursor().shape(), pin->content()->cursor().shape());
    EXPECT_EQ(pin->content()->cursor().shape(), Qt::BitmapCursor); // the diagonal arrows
    mouseAt(panel, QEvent::MouseButtonPress, global, Qt::LeftButton);
    EXPECT_EQ(pin->content()->resizeHandle(), SelectionHandle::topLeft);
    mouseAt(panel, QEvent::MouseButtonRelease, global, Qt::NoButton);
    EXPECT_FALSE(pin->content()->hasGesture());
}

TEST(PinWindowController, DeletingAnEditedPinIsClean)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    pin->isEditing = true;
    pin->host()->setEditingEnabled(true);
    pin->positionChrome();
    pin->activateControls();
    EXPECT_TRUE(pin->chromeWindow()->isVisible());
    EXPECT_EQ(pin->host()->toolbar()->window(), pin->chromeWindow());
    EXPECT_EQ(visibleStack(*f.kit).back(), pin->chromeWindow());
    pin->dispose();
    pin.reset();
}

// Without a compositor a ring draws something only for the active or hovered pin; the others'
// rings are hidden (an opaque window that draws nothing is a black frame) and give their native
// window back, with a backing store larger than the image. Followed as the compositor comes and
// goes, and as the pin is activated or left.
TEST(PinWindowController, ARingThatDrawsNothingIsHiddenAndLetGo)
{
    struct Case {
        const char* name;
        bool compositor;
        bool active;
        bool hovered;
        bool ringShown;
    };
    const Case cases[] = {
        {"composited, idle: its shadow", true, false, false, true},
        {"plain, idle: nothing to draw", false, false, false, false},
        {"plain, active: border and handles", false, true, false, true},
        {"plain, hovered: border and handles", false, false, true, true},
    };
    for (const Case& c : cases) {
        PinFixture f;
        auto pin = f.pin(Rect(0, 0, 400, 300));
        pin->show();
        // Idle first, then the compositor changes to the case's.
        pin->isActive = false;
        pin->activateControls();
        f.kit->setCompositor(!c.compositor);
        f.kit->setCompositor(c.compositor);
        pin->isActive = c.active;
        pin->setHovered(c.hovered);
        pin->activateControls();
        QWidget* ring = pin->borderWindow();
        EXPECT_EQ(ring->isVisible(), c.ringShown) << c.name;
        EXPECT_EQ(ring->testAttribute(Qt::WA_WState_Created), c.ringShown) << c.name;
        if (c.ringShown) {
            // Remade: taking the presses on its resize bands only (letting those on its shadow
            // through), or where it draws.
            EXPECT_FALSE(f.kit->placed(ring)->clickThrough) << c.name;
            EXPECT_EQ(f.kit->placed(ring)->input, pin->ringInputRegion()) << c.name;
            EXPECT_EQ(pin->ringInputRegion().has_value(), c.compositor) << c.name;
            EXPECT_EQ(f.kit->roles.back().second, ring->objectName()) << c.name;
        }
    }
}

// Where the image window stands comes from the window system's reports. A place the window
// manager chose itself when it mapped the window is asked away once; a later one (a monitor
// went away) is followed at once: the ring with its resize bands, the badge and the strip stand
// around it. A late answer to a place we asked for is not taken back (the
// pin would jump to where it was), and nothing is taken during a drag: the window manager's own
// choice then waits for the release.
TEST(PinWindowController, TheImageStandsWhereTheWindowSystemReportsIt)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    const auto laidOutAround = [&](const char* when) {
        const QRect content = pinGeometry::windowRect(pin->viewport().screenRect());
        EXPECT_EQ(pin->contentWindow()->geometry(), content) << when;
        EXPECT_EQ(pin->borderWindow()->geometry(), content.adjusted(-44, -44, 44, 44)) << when;
        EXPECT_EQ(pin->scaleWindow()->geometry().topLeft(), content.topLeft() + QPoint(8, 8)) << when;
        EXPECT_EQ(pin->controlsWindow()->geometry().topRight(), content.topRight() + QPoint(-7, 7)) << when;
        EXPECT_TRUE(f.ringTakes(*pin, content.topLeft() - QPoint(11, 11))) << when;
    };
    const QPoint first = pin->contentWindow()->pos();

    // The window manager's own place when it maps the window (i3 puts a floating window's frame
    // where the window was asked to stand) is asked away once: the pin stays where it was made.
    const Point made = pin->viewport().screenOrigin();
    f.kit->report(pin->contentWindow(), first + QPoint(2, 22));
    ASSERT_TRUE(runUntil([&] { return pin->contentWindow()->pos() == first; }));
    EXPECT_EQ(pin->viewport().screenOrigin(), made);
    laidOutAround("after the window manager's place on the map");

    // The window manager's own place.
    const QPoint placed = first - QPoint(8, 0);
    f.kit->report(pin->contentWindow(), placed);
    ASSERT_TRUE(runUntil([&] { return pin->viewport().screenOrigin() == Point(placed.x(), placed.y()); }));
    laidOutAround("after the window manager's move");
    EXPECT_EQ(pin->viewport().scale(), 1);

    // A drag of 60 × 40 in three steps, answered late: the answers arrive after the release.
    const QPointF press = QPointF(pin->contentWindow()->geometry().center());
    mouseAt(pin->content(), QEvent::MouseButtonPress, press, Qt::LeftButton);
    std::vector<QPoint> asked;
    for (int step = 1; step <= 3; ++step) {
        mouseAt(pin->content(), QEvent::MouseMove, press + QPointF(20 * step, 40 * step / 3.0), Qt::LeftButton);
        asked.push_back(pin->contentWindow()->pos());
    }
    // Meanwhile the window manager chose a place of its own: not taken under the pointer.
    f.kit->report(pin->contentWindow(), placed + QPoint(0, 500));
    EXPECT_EQ(pin->viewport().screenOrigin(), Point(placed.x() + 60, placed.y() + 40));
    mouseAt(pin->content(), QEvent::MouseButtonRelease, press + QPointF(60, 40), Qt::NoButton);
    for (const QPoint& answer : asked)
        f.kit->report(pin->contentWindow(), answer);
    spin(50ms);
    EXPECT_EQ(pin->viewport().screenOrigin(), Point(placed.x() + 60, placed.y() + 40)) << "the drag ends where it went";
    laidOutAround("after the drag");
}

// A window manager that puts the window elsewhere than a drag's last step asked (openbox keeps
// a pin resized past the screen's edge inside it) never confirms that step: its own place,
// reported after the step, is taken when the drag ends, and the windows around stand there.
TEST(PinWindowController, APlaceTheWindowManagerKeptInsteadOfTheLastStepIsTakenAtTheRelease)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    const QPoint first = pin->contentWindow()->pos();
    f.kit->report(pin->contentWindow(), first); // mapped where it was asked
    const QPointF press = QPointF(pin->contentWindow()->geometry().center());
    mouseAt(pin->content(), QEvent::MouseButtonPress, press, Qt::LeftButton);
    mouseAt(pin->content(), QEvent::MouseMove, press + QPointF(60, 0), Qt::LeftButton);
    const QPoint asked = pin->contentWindow()->pos();
    ASSERT_EQ(asked, first + QPoint(60, 0));
    // The manager's answer to the step: 6 to the left of it.
    const QPoint kept = asked - QPoint(6, 0);
    f.kit->report(pin->contentWindow(), kept);
    mouseAt(pin->content(), QEvent::MouseButtonRelease, press + QPointF(60, 0), Qt::NoButton);
    EXPECT_TRUE(runUntil([&] { return pin->viewport().screenOrigin().x == kept.x(); }, 1s))
        << "the viewport stands at " << pin->viewport().screenOrigin().x << ", the window at " << kept.x();
    EXPECT_EQ(pin->scaleWindow()->geometry().topLeft(), kept + QPoint(8, 8));
}

// The pointer crossing into another window of ours as a restack moves it (or moving on the
// image) asks whether the pin is hovered again and gets the same answer: nothing is restacked
// then. Only a change restacks.
TEST(PinWindowController, HoverAskedAgainRestacksOnlyWhenItChanges)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    pin->isActive = false;
    const QPoint inside = pin->contentWindow()->geometry().center();
    f.pinPointer = Point{double(inside.x()), double(inside.y())};
    pin->updateHover();
    ASSERT_TRUE(pin->controlsWindow()->isVisible());
    const int restacks = f.kit->satelliteRestacks;
    for (int i = 0; i < 5; ++i) {
        pin->updateHover();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(pin->controls(), &leave);
    }
    EXPECT_EQ(f.kit->satelliteRestacks, restacks);
    f.pinPointer = Point{5, 5};
    pin->updateHover();
    EXPECT_FALSE(pin->controlsWindow()->isVisible());
    EXPECT_GT(f.kit->satelliteRestacks, restacks);
}
