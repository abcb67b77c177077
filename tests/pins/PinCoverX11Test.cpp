// Pins of the vorlith program that cover one another, under the six window managers and openbox
// with picom and with xcompmgr: nothing of a covered pin (its shadow, border, handles, resize
// bands, strip or badge) shows over a pin that stands above it, whatever order the window manager
// or the compositor paints the windows that bypass the window manager in. mutter and KWin paint
// those above every window they manage: mutter showed the covered pins' shadows over the pin on
// top, and both showed a hovered covered pin's strip, handle and border over the pin above it.
// Windows and pixels are read on the server.
#include "editor/Xdotool.h"
#include "pins/PinDesktopsTable.h"
#include "support/ProgramWindows.h"
#include "support/RunningProgram.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

// A pin on the server: its image window where it stands, and the colour of its picture.
struct CoverPin {
    PinWindow image;
    QColor colour;
    char name = '?';
};

// One pixel to read: the colour it must be, and what might have painted over it.
struct CoverCheck {
    QPoint at;
    QColor wanted;
    std::string what;
};

// How far a pin's shadow reaches beyond its image, with room to spare.
constexpr int shadowReach = 50;

// The strip (7 inside the image's top-right corner, 135 × 39) and the badge (8 inside its top-left
// corner) of a pin whose image stands at `image`, grown by a few pixels.
QRect stripZone(const QRect& image)
{
    return QRect(image.right() + 1 - 7 - 135, image.top() + 7, 135, 39).adjusted(-4, -4, 4, 4);
}

QRect badgeZone(const QRect& image)
{
    return QRect(image.left() + 8, image.top() + 8, 48, 18).adjusted(-4, -4, 4, 4);
}

// Where a pin's windows around its image may paint: its border and shadow beside each edge, its
// resize bands across the edges, its handles at the corners, its strip and its badge.
std::vector<std::pair<QPoint, std::string>> satellitePoints(const QRect& image)
{
    std::vector<std::pair<QPoint, std::string>> points;
    // Each edge from corner to corner (its outermost pixels), and the way out of the image there.
    const QPoint corners[] = {image.topLeft(), image.topRight(), image.bottomRight(), image.bottomLeft()};
    const QPoint outward[] = {QPoint(0, -1), QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0)};
    const struct {
        std::vector<int> offsets;
        const char* what;
    } bands[] = {{{0, 1}, "border"}, {{3, 8, 14, 22, 32}, "shadow"}, {{-5, 5}, "resize band"}, {{0}, "edge"}};
    for (int edge = 0; edge < 4; ++edge) {
        const QPoint from = corners[edge];
        const QPoint to = corners[(edge + 1) % 4];
        for (int step = 1; step < 10; ++step)
            for (const auto& band : bands)
                for (const int d : band.offsets)
                    points.emplace_back(from + (to - from) * step / 10 + outward[edge] * d, band.what);
    }
    for (const QPoint corner : corners)
        for (const int dx : {-9, -4, 4, 9})
            for (const int dy : {-9, -4, 4, 9})
                points.emplace_back(corner + QPoint(dx, dy), "handle");
    const QRect strip = stripZone(image).adjusted(4, 4, -4, -4);
    for (int x = strip.left() + 2; x < strip.right(); x += 12)
        for (int y = strip.top() + 3; y < strip.bottom(); y += 8)
            points.emplace_back(QPoint(x, y), "strip");
    const QRect badge = badgeZone(image).adjusted(4, 4, -4, -4);
    for (int x = badge.left() + 2; x < badge.right(); x += 8)
        points.emplace_back(QPoint(x, badge.center().y()), "badge");
    return points;
}

// The pins bottom first, as the server stacks their image windows' frames.
std::vector<CoverPin> stacked(std::vector<CoverPin> pins)
{
    std::vector<quint32> ids;
    for (const CoverPin& pin : pins)
        ids.push_back(pin.image.id);
    const std::map<quint32, int> at = standing(ids);
    std::stable_sort(pins.begin(), pins.end(),
                     [&](const CoverPin& a, const CoverPin& b) { return at.at(a.image.id) < at.at(b.image.id); });
    return pins;
}

// The pixels where a pin's windows around its image would fall on a pin above it, each to be that
// pin's own colour; where its resize bands cross its own image, inside it, its own colour; and,
// for the pins named `plain` (neither active nor hovered: no border), its image's outermost
// pixels its own colour too. A point is read only inside a pin, clear of its edges, outside its
// own strip and badge and out of reach of the shadows of the pins above it.
std::vector<CoverCheck> coverChecks(const std::vector<CoverPin>& bottomFirst, const std::string& plain = {})
{
    std::vector<CoverCheck> checks;
    for (size_t lower = 0; lower < bottomFirst.size(); ++lower) {
        const CoverPin& pin = bottomFirst[lower];
        for (const auto& [p, what] : satellitePoints(pin.image.rect)) {
            // The topmost pin the point lies well inside: clear of its border, handles and
            // corners, or, across the pin's own edge, of the ring's two pixels over the image.
            const int margin = what == "edge" ? 0 : what == "resize band" ? 3 : 10;
            std::optional<size_t> top;
            for (size_t i = 0; i < bottomFirst.size(); ++i)
                if (bottomFirst[i].image.rect.adjusted(margin, margin, -margin, -margin).contains(p))
                    top = i;
            if (!top || *top < lower)
                continue;
            if (*top == lower ? what != "resize band" && (what != "edge" || plain.find(pin.name) == std::string::npos)
                              : what == "edge")
                continue;
            const QRect upper = bottomFirst[*top].image.rect;
            if (stripZone(upper).contains(p) || badgeZone(upper).contains(p))
                continue;
            const bool nearAnotherAbove = std::any_of(bottomFirst.begin() + qsizetype(*top) + 1, bottomFirst.end(),
                                                      [&](const CoverPin& above) {
                                                          return above.image.rect
                                                              .adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach)
                                                              .contains(p);
                                                      });
            if (nearAnotherAbove)
                continue;
            checks.push_back({p, bottomFirst[*top].colour,
                              std::string(1, pin.name) + "'s " + what + " on " + bottomFirst[*top].name});
        }
    }
    return checks;
}

// How many checks read a pin above the one whose windows would paint there.
size_t onAPinAbove(const std::vector<CoverCheck>& checks)
{
    return size_t(std::count_if(checks.begin(), checks.end(), [](const CoverCheck& check) {
        return check.what[0] != check.what.back();
    }));
}

// Every check reads its colour exactly, once the screen shows the pins drawn; the stains otherwise.
std::string stains(const std::vector<CoverCheck>& checks, const std::vector<CoverPin>& pins, const QString& saveAs)
{
    std::string found;
    QImage screen;
    const auto clean = [&] {
        screen = screenNow();
        found.clear();
        for (const CoverPin& pin : pins)
            if (screen.pixelColor(pin.image.rect.center()) != pin.colour
                && !std::any_of(pins.begin(), pins.end(), [&](const CoverPin& other) {
                       return other.image.id != pin.image.id && other.image.rect.contains(pin.image.rect.center());
                   }))
                return false; // not drawn yet
        for (const CoverCheck& check : checks)
            if (const QColor seen = screen.pixelColor(check.at); seen != check.wanted)
                found += " " + check.what + " at " + std::to_string(check.at.x()) + "," + std::to_string(check.at.y())
                       + " is " + seen.name().toStdString() + " for " + check.wanted.name().toStdString() + ";";
        return found.empty();
    };
    if (!runUntil(clean, 5s) && found.empty())
        found = " the pins were never drawn";
    // Named after the desktop too: the test runs at once under several.
    const XvfbOptions& options = X11Environment::server()->options();
    const QString compositor = !options.compositor ? QString() : options.picom ? QStringLiteral("-picom") : QStringLiteral("-xcompmgr");
    saveTestImage(screen, saveAs + QLatin1Char('-') + QString::fromStdString(options.windowManagerProgram) + compositor);
    return found;
}

// The pins as they stand now, with their colours, bottom first.
std::vector<CoverPin> pinsNow(const std::vector<CoverPin>& made)
{
    std::vector<CoverPin> now;
    for (const PinWindow& image : pinImages())
        for (const CoverPin& pin : made)
            if (pin.image.id == image.id)
                now.push_back({image, pin.colour, pin.name});
    return stacked(now);
}

// A point well inside `pin` that no other pin covers or casts its shadow on.
std::optional<QPoint> freePointOf(const CoverPin& pin, const std::vector<CoverPin>& all)
{
    const QRect inside = pin.image.rect.adjusted(20, 60, -20, -20);
    for (int y = inside.top(); y <= inside.bottom(); y += 10)
        for (int x = inside.left(); x <= inside.right(); x += 10)
            if (std::none_of(all.begin(), all.end(), [&](const CoverPin& other) {
                    return other.image.id != pin.image.id
                        && other.image.rect.adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach).contains(x, y);
                }))
                return QPoint(x, y);
    return std::nullopt;
}

// A point just outside a corner of the pin, on its corner's resize handle, clear of every other pin.
std::optional<QPoint> freeHandleOf(const CoverPin& pin, const std::vector<CoverPin>& all)
{
    const QRect r = pin.image.rect;
    for (const QPoint p : {r.bottomLeft() + QPoint(-4, 4), r.topLeft() + QPoint(-4, -4), r.bottomRight() + QPoint(4, 4),
                           r.topRight() + QPoint(4, -4)})
        if (std::none_of(all.begin(), all.end(), [&](const CoverPin& other) {
                return other.image.rect.adjusted(-20, -20, 20, 20).contains(p) && other.image.id != pin.image.id;
            }))
            return p;
    return std::nullopt;
}

// The screen shows the pin's handle at its free corner (white): its ring is up and drawn, and with
// it every window around a pin that the compositor paints in the same frame.
bool handleShown(const CoverPin& pin, const std::vector<CoverPin>& all)
{
    const std::optional<QPoint> handle = freeHandleOf(pin, all);
    if (!handle)
        return false;
    const QColor seen = screenNow().pixelColor(*handle);
    return seen.red() > 230 && seen.green() > 230 && seen.blue() > 230;
}

// The screen shows the pin's strip whole: its body (light) between its buttons, at both ends.
bool stripShown(const CoverPin& pin)
{
    const std::map<QString, PinWindow> parts = partsOf(pin.image);
    const auto strip = parts.find(QStringLiteral("actions"));
    if (strip == parts.end())
        return false;
    const QImage screen = screenNow();
    const auto light = [&](QPoint p) {
        const QColor seen = screen.pixelColor(strip->second.rect.topLeft() + p);
        return seen.red() > 200 && seen.green() > 200 && seen.blue() > 200;
    };
    return light(QPoint(35, 20)) && light(QPoint(99, 20)) && light(QPoint(67, 36));
}

std::string namesOf(const std::vector<CoverPin>& bottomFirst)
{
    std::string names;
    for (const CoverPin& pin : bottomFirst)
        names += pin.name;
    return names;
}

} // namespace

// Three pins overlapping: A, then B over A's top-right corner, then C over both. Where the windows
// around a covered pin's image would fall (its shadow, border, handles, resize bands, strip and
// badge) the pin above shows its own colour exactly, with the covered pin hovered and not; inside
// each pin, across its edges, its own colour (the resize bands take presses unseen: a compositor
// showed their faint white as light squares and bands). The hovered covered pin still takes its
// resize handle after the quit review is answered with the pointer still (its resize panels
// stayed hidden until the pointer left and came back); a click on its visible part raises it,
// and the others' windows give way to it; dragged over them, it keeps them off it; its strip,
// whole once it is on top, hides it.
TEST(PinCoverX11, NothingOfACoveredPinShowsOverAPinAboveIt)
{
    struct Made {
        char name;
        QColor colour;
        QSize size;
        QPoint centre;
    };
    const Made made[] = {
        {'A', QColor(60, 170, 60), QSize(420, 300), QPoint(400, 420)},
        {'B', QColor(210, 60, 60), QSize(240, 180), QPoint(580, 330)},
        {'C', QColor(60, 110, 230), QSize(360, 260), QPoint(560, 530)},
    };
    std::vector<QString> files;
    const auto removeFiles = qScopeGuard([&] {
        for (const QString& file : files)
            QFile::remove(file);
    });
    RunningProgram program(VORLITH_PROGRAM);
    std::vector<quint32> ids;
    std::vector<CoverPin> pins;
    for (const Made& each : made) {
        SCOPED_TRACE(each.name);
        files.push_back(writePicture(each.colour, each.size, QStringLiteral("cover%1").arg(QChar(each.name))));
        ASSERT_TRUE(pointTo(each.centre));
        const quint32 id = pinMade(program, files.back(), ids);
        ASSERT_NE(id, 0u) << "no new pin";
        pins.push_back({PinWindow{windowRect(id), id}, each.colour, each.name});
    }
    const QPoint away(1700, 950);
    ASSERT_TRUE(pointTo(away));
    // None hovered: the last pin made is the active one, with its border and handles. Read where
    // the pins stand once the window manager has placed them: i3 shows a new floating window with
    // a border first, and moves it once it reads that it has none (the barrier is i3's alone:
    // KWin never answered its request for frame extents).
    if (managerIs(X11Environment::server()->options(), {"i3"})) {
        ASSERT_TRUE(programAndWindowManagerCaughtUp(program.home.socketPath(X11Environment::server()->display())));
    }
    std::vector<CoverPin> bottomFirst;
    const auto named = [&](char name) {
        return *std::find_if(bottomFirst.begin(), bottomFirst.end(), [&](const CoverPin& pin) { return pin.name == name; });
    };
    ASSERT_TRUE(runUntil(
        [&] {
            bottomFirst = pinsNow(pins);
            return bottomFirst.size() == 3 && handleShown(named('C'), bottomFirst);
        },
        5s))
        << "the active pin's handles never showed";
    std::vector<CoverCheck> checks = coverChecks(bottomFirst);
    EXPECT_GT(onAPinAbove(checks), 60u) << "the pins stand too far apart: " << namesOf(bottomFirst);
    EXPECT_EQ(stains(checks, bottomFirst, QStringLiteral("pin-cover-three")), "")
        << "bottom first " << namesOf(bottomFirst);

    // The lowest pin hovered on its visible part: its strip, handles and border come up.
    const CoverPin hovered = bottomFirst.front();
    const std::optional<QPoint> onHovered = freePointOf(hovered, bottomFirst);
    ASSERT_TRUE(onHovered) << hovered.name << " has no part clear of the others";
    ASSERT_TRUE(pointTo(*onHovered));
    ASSERT_TRUE(runUntil([&] { return partsOf(hovered.image).count(QStringLiteral("actions")) == 1; }, 5s))
        << "the hovered pin's strip never came";
    ASSERT_TRUE(runUntil([&] { return handleShown(hovered, bottomFirst); }, 5s)) << "the hovered pin's handles never showed";
    checks = coverChecks(bottomFirst);
    EXPECT_GT(onAPinAbove(checks), 60u);
    EXPECT_EQ(stains(checks, bottomFirst, QStringLiteral("pin-cover-hovered")), "")
        << "bottom first " << namesOf(bottomFirst) << ", " << hovered.name << " hovered";

    // The quit review, answered with the pointer still on the hovered pin: its handle, outside its
    // image, takes the pointer again.
    const std::optional<QPoint> handle = freeHandleOf(hovered, bottomFirst);
    ASSERT_TRUE(handle) << hovered.name << " has no corner clear of the others";
    ASSERT_TRUE(pinTakesPointerAt(hovered.image, *handle)) << "no handle before the review at " << handle->x() << ","
                                                           << handle->y();
    program.process.terminate();
    ASSERT_NE(alertWithTheKeyboard(), 0u) << "no review with the keyboard";
    ASSERT_TRUE(programAlertAnswerable(program.home.socketPath(X11Environment::server()->display())));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([] { return programAlertWindows().isEmpty(); }, 5s)) << "the review stayed";
    EXPECT_TRUE(runUntil([&] { return pinTakesPointerAt(hovered.image, *handle); }, 5s))
        << "after the review the handle at " << handle->x() << "," << handle->y() << " takes no press";

    // A click on its visible part raises it; the others' windows give way to it.
    xdotool(at(*onHovered) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return standsAboveAll(hovered.image.id, imageIds()); }, 5s))
        << "the clicked pin stays covered:" << stackingOf(imageIds());
    ASSERT_TRUE(runUntil(
        [&] {
            bottomFirst = pinsNow(pins);
            return bottomFirst.size() == 3 && handleShown(bottomFirst.back(), bottomFirst);
        },
        5s))
        << "the raised pin's handles never showed";
    checks = coverChecks(bottomFirst);
    EXPECT_GT(onAPinAbove(checks), 60u);
    EXPECT_EQ(stains(checks, bottomFirst, QStringLiteral("pin-cover-raised")), "") << "bottom first " << namesOf(bottomFirst);
    EXPECT_TRUE(runUntil([&] { return stripShown(bottomFirst.back()); }, 5s)) << "the raised pin's strip is not shown whole";

    // Dragged across the others, it keeps their windows off it at every place (pressed away from
    // the click, which a press there soon after would make a double click: edit mode).
    dragFrom(*onHovered + QPoint(0, 40), QPoint(160, 40));
    ASSERT_TRUE(runUntil(
        [&] {
            const std::vector<CoverPin> now = pinsNow(pins);
            return now.size() == 3 && now.back().image.rect.topLeft() == hovered.image.rect.topLeft() + QPoint(160, 40);
        },
        5s))
        << "the drag did not move the pin from " << hovered.image.rect.x() << "," << hovered.image.rect.y() << ":"
        << [&] {
               std::string where;
               for (const CoverPin& pin : pinsNow(pins))
                   where += " " + std::string(1, pin.name) + "@" + std::to_string(pin.image.rect.x()) + ","
                          + std::to_string(pin.image.rect.y());
               return where;
           }();
    ASSERT_TRUE(runUntil(
        [&] {
            bottomFirst = pinsNow(pins);
            return bottomFirst.size() == 3 && handleShown(bottomFirst.back(), bottomFirst);
        },
        5s))
        << "the dragged pin's handles never showed";
    checks = coverChecks(bottomFirst);
    EXPECT_GT(onAPinAbove(checks), 60u);
    EXPECT_EQ(stains(checks, bottomFirst, QStringLiteral("pin-cover-dragged")), "") << "bottom first " << namesOf(bottomFirst);
    EXPECT_TRUE(runUntil([&] { return stripShown(bottomFirst.back()); }, 5s)) << "the dragged pin's strip is not shown whole";

    // Its strip, whole on top of the others, hides it (its third button).
    std::optional<PinWindow> strip;
    ASSERT_TRUE(runUntil(
        [&] {
            const std::map<QString, PinWindow> parts = partsOf(bottomFirst.back().image);
            if (parts.count(QStringLiteral("actions")))
                strip = parts.at(QStringLiteral("actions"));
            return strip.has_value();
        },
        5s))
        << "no strip on the raised pin";
    xdotool(at(strip->rect.topLeft() + QPoint(69 + 14, 5 + 14)) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return pinImages().size() == 2; }, 5s)) << "the strip's hide button did not hide the pin";

    // Where it stood, the others show as they are now: the border the active one had when the
    // hidden pin came over it is gone (a window is painted only where its shape shows it).
    ASSERT_TRUE(pointTo(away));
    bottomFirst = pinsNow(pins);
    std::string plain;
    for (const CoverPin& pin : bottomFirst)
        plain += pin.name;
    checks = coverChecks(bottomFirst, plain);
    EXPECT_EQ(stains(checks, bottomFirst, QStringLiteral("pin-cover-uncovered")), "") << "bottom first " << namesOf(bottomFirst);
    EXPECT_EQ(program.process.state(), QProcess::Running);
}
