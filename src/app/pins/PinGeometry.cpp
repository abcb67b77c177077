/*
 * Pure arithmetic that places a pin's windows from its content frame F and a screen's visible
 * frame V. fit scales a selection down to V (never up), centres and clamps it, then steps a batch
 * pin until every earlier pin keeps a free corner, and last moves the pin to a part of V beside a
 * kept-clear place when its resize handles would come near it. The strip, badge, feedback label,
 * ring and resize panels are each derived from F, with V where they must stay on screen.
 */
#include "app/pins/PinGeometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace vorlith::pinGeometry {

namespace {
// Margins in points: a fitted pin stays fitMargin inside V, and keptInside is how much of a moved
// pin constrainedOrigin keeps on V.
constexpr double fitMargin = 8;
constexpr double stripInset = 7;
constexpr double stripScreenMargin = 6;
constexpr double badgeInset = 8;
constexpr double feedbackMargin = 8;
constexpr double feedbackMinWidth = 40;
constexpr double feedbackMaxWidth = 300;
constexpr double keptInside = 32;

Fit fitInside(const Size& selection, const Rect& V, const std::optional<Point>& near)
{
    // The scale is the smaller ratio of V less both margins to the selection, capped at 1. For a
    // 2000 × 1000 selection in a 1600 × 900 V at the origin: min(1584/2000, 884/1000, 1) = 0.792,
    // a 1584 × 792 frame; centred, x = 800 − 792 = 8, also the right clamp 1600 − 1584 − 8. The
    // outer max comes last, so where the frame cannot fit, the left and top margins win.
    const double s = std::min({(V.width() - 2 * fitMargin) / selection.width,
                               (V.height() - 2 * fitMargin) / selection.height, 1.0});
    const double w = selection.width * s;
    const double h = selection.height * s;
    const Point c = near.value_or(Point{V.midX(), V.midY()});
    const double x = std::max(V.minX() + fitMargin, std::min(V.maxX() - w - fitMargin, c.x - w / 2));
    const double top = std::max(V.minY() + fitMargin, std::min(c.y - h / 2, V.maxY() - h - fitMargin));
    return {s, Rect(x, top, w, h)};
}

// Every earlier pin keeps a corner (24 × 24, or all of a smaller pin) that none after it covers.
bool eachKeepsACorner(const std::vector<Rect>& frames)
{
    // Each frame is checked only against those after it, so the last frame needs no check; j + 1 <
    // size also keeps an empty list from running the loop.
    for (std::size_t j = 0; j + 1 < frames.size(); ++j) {
        const Rect& f = frames[j];
        // A corner is batchStep square, or the frame's whole width or height where that is smaller
        // than 24.
        const double w = std::min(batchStep, f.width());
        const double h = std::min(batchStep, f.height());
        const Rect corners[] = {Rect(f.minX(), f.minY(), w, h), Rect(f.maxX() - w, f.minY(), w, h),
                                Rect(f.minX(), f.maxY() - h, w, h), Rect(f.maxX() - w, f.maxY() - h, w, h)};
        // The frame keeps a corner when at least one of its four meets no later frame, the
        // candidate in the last slot included.
        const bool kept = std::any_of(std::begin(corners), std::end(corners), [&](const Rect& corner) {
            return std::none_of(frames.begin() + std::ptrdiff_t(j) + 1, frames.end(),
                                [&](const Rect& later) { return later.intersects(corner); });
        });
        if (!kept)
            return false;
    }
    return true;
}

// Where a pin of a batch stands: where it was placed when that buries no earlier pin, else a
// step on from the one before it (right or lower), else a step back from that one's far
// edges, one axis before both; as placed when nothing helps (a pin as large as V).
Rect placedInBatch(const Rect& placed, const std::vector<Rect>& earlier, const Rect& V)
{
    // earlier must not be empty; fit calls this only when it is not.
    const Rect& previous = earlier.back();
    const double w = placed.width();
    const double h = placed.height();
    const auto inX = [&](double x) { return std::max(V.minX() + fitMargin, std::min(V.maxX() - w - fitMargin, x)); };
    const auto inY = [&](double y) { return std::max(V.minY() + fitMargin, std::min(V.maxY() - h - fitMargin, y)); };
    // Three choices per axis, each clamped into V less its margin: as placed, near edge a step
    // past the previous pin's, and far edge a step short of the previous pin's far edge. Previous
    // from x 100 to 500 with w = 300: 124 or 500 − 24 − 300 = 176, before clamping.
    const double xs[] = {placed.minX(), inX(previous.minX() + batchStep), inX(previous.maxX() - batchStep - w)};
    const double ys[] = {placed.minY(), inY(previous.minY() + batchStep), inY(previous.maxY() - batchStep - h)};
    // The least change first: as placed, one axis a step on, one axis a step back, then both.
    const std::pair<int, int> order[] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}, {1, 1}, {2, 2}, {1, 2}, {2, 1}};
    // Only the last slot changes; the earlier frames never move.
    std::vector<Rect> frames = earlier;
    frames.push_back(placed);
    for (const auto& [i, k] : order) {
        frames.back() = Rect(xs[i], ys[k], w, h);
        if (eachKeepsACorner(frames))
            return frames.back();
    }
    // Reached when all nine fail, as for a pin as large as V that every step clamps back to one
    // place.
    return placed;
}

// The parts of V beside `place`: below, above, right and left of it (empty ones left out).
std::vector<Rect> partsBeside(const Rect& V, const Rect& place)
{
    // Each part spans the whole of V along the other axis, so parts overlap in V's corners; a
    // place reaching past V's edge gives a negative size, which the test below drops with parts no
    // more than 16 points across.
    const Rect candidates[] = {
        Rect(V.minX(), place.maxY(), V.width(), V.maxY() - place.maxY()),
        Rect(V.minX(), V.minY(), V.width(), place.minY() - V.minY()),
        Rect(place.maxX(), V.minY(), V.maxX() - place.maxX(), V.height()),
        Rect(V.minX(), V.minY(), place.minX() - V.minX(), V.height()),
    };
    std::vector<Rect> parts;
    for (const Rect& part : candidates)
        if (part.size.width > 2 * fitMargin && part.size.height > 2 * fitMargin)
            parts.push_back(part);
    return parts;
}

double squaredDistance(const Point& a, const Point& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

} // namespace

Fit fit(const Size& selection, const Rect& V, const std::optional<Point>& near, const std::optional<Rect>& keptClear,
        const std::vector<Rect>& batchEarlier)
{
    Fit plain = fitInside(selection, V, near);
    // The batch step comes first, so the kept-clear test sees where the pin stands after stepping.
    if (!batchEarlier.empty())
        plain.screenRect = placedInBatch(plain.screenRect, batchEarlier, V);
    if (!keptClear || !keptClear->isFinite() || keptClear->isEmpty())
        return plain;
    // Where the handles may not reach, and the pin's own margin beyond that.
    const Rect reserved = keptClear->standardized().insetBy(-cornerReach, -cornerReach);
    // A 20 × 20 icon at (1500, 0) reserves (1488, −12, 44, 44); a pin meeting (1480, −20, 60, 60)
    // is moved.
    if (!plain.screenRect.intersects(reserved.insetBy(-fitMargin, -fitMargin)))
        return plain;
    // The largest scale wins, then, among equal scales, the origin nearest the plain fit's; the
    // strict comparison keeps the earlier part on an exact tie, in the order below, above, right,
    // left.
    std::optional<Fit> best;
    for (const Rect& part : partsBeside(V, reserved)) {
        const Fit placed = fitInside(selection, part, near);
        const bool larger = best && placed.scale > best->scale;
        const bool asLarge = best && placed.scale == best->scale;
        if (!best || larger
            || (asLarge && squaredDistance(placed.screenRect.origin, plain.screenRect.origin)
                               < squaredDistance(best->screenRect.origin, plain.screenRect.origin)))
            best = placed;
    }
    // No part of V beside it holds a pin: as if it were not there.
    return best.value_or(plain);
}

std::optional<DocumentViewport> fittedViewport(const Rect& selection, const Rect& visibleFrame,
                                               const std::optional<Point>& near, const std::optional<Rect>& keptClear,
                                               const std::vector<Rect>& batchEarlier)
{
    // Standardized so a selection dragged up or left has a positive size.
    const Rect s = selection.standardized();
    if (!s.isFinite() || s.isEmpty() || !visibleFrame.isFinite())
        return std::nullopt;
    const Fit placed = fit(s.size, visibleFrame, near, keptClear, batchEarlier);
    // Only the fitted origin and scale go into the viewport, not the fitted frame's size.
    return DocumentViewport::make(s, placed.screenRect.origin, placed.scale);
}

Rect stripFrame(const Rect& F, const Rect& V, const Size& strip)
{
    // Right edge 7 inside F's, clamped 6 inside V with the left bound last; the top is clamped
    // only against V's bottom. F (100, 50, 400, 300) with a 135 × 39 strip: x = 500 − 135 − 7 =
    // 358, top = 57.
    const double x = std::max(V.minX() + stripScreenMargin,
                              std::min(V.maxX() - strip.width - stripScreenMargin, F.maxX() - strip.width - stripInset));
    const double top = std::min(F.minY() + stripInset, V.maxY() - stripScreenMargin - strip.height);
    return Rect(x, top, strip.width, strip.height);
}

Rect badgeFrame(const Rect& F, const Size& badge)
{
    // Not clamped to V: the badge follows F's corner wherever F stands.
    return Rect(F.minX() + badgeInset, F.minY() + badgeInset, badge.width, badge.height);
}

std::optional<Rect> feedbackFrame(const Rect& F, const Rect& V, const std::vector<Rect>& keptClear,
                                  const std::function<double(double width)>& heightFor)
{
    const std::optional<Rect> shown = F.intersected(V);
    if (!shown)
        return std::nullopt;
    const Rect room = shown->insetBy(feedbackMargin, feedbackMargin);
    // Negated comparisons refuse a room of zero, negative or NaN size.
    if (!(room.size.width > 0) || !(room.size.height > 0))
        return std::nullopt;
    // The 40 floor comes after the 300 cap: a room narrower than 40 still gets width 40, which
    // containsRect then rejects, so the result is absent.
    const double width = std::max(std::min(room.width(), feedbackMaxWidth), feedbackMinWidth);
    const double height = heightFor(width);
    // Candidate tops: the room's top and, per kept rect, 8 below its bottom and 8 plus the label's
    // height above its top; sorted ascending, the first clear one inside room is the highest.
    std::vector<double> tops{room.minY()};
    for (const Rect& kept : keptClear) {
        tops.push_back(kept.maxY() + feedbackMargin);
        tops.push_back(kept.minY() - feedbackMargin - height);
    }
    std::sort(tops.begin(), tops.end());
    for (const double top : tops) {
        const Rect frame(room.minX(), top, width, height);
        // With keptClear empty only the room's top is tried, taken if the label's height fits.
        const bool clear = std::none_of(keptClear.begin(), keptClear.end(), [&](const Rect& kept) {
            return frame.intersects(kept.insetBy(-feedbackMargin, -feedbackMargin));
        });
        if (clear && room.containsRect(frame))
            return frame;
    }
    return std::nullopt;
}

Rect ringFrame(const Rect& F)
{
    return F.insetBy(-ringMargin, -ringMargin);
}

std::array<Rect, 8> resizePanelFrames(const Rect& F)
{
    // F 100 × 60 at (0, 0): 24 × 24 corners centred on its corners, top band (12, −6, 76, 12),
    // side bands 36 long; an image 24 or less across gets zero-length top and bottom bands.
    const double c = cornerReach;
    const double e = edgeReach;
    const double across = std::max(F.width() - 2 * c, 0.0);
    const double down = std::max(F.height() - 2 * c, 0.0);
    return {
        Rect(F.minX() - c, F.minY() - c, 2 * c, 2 * c),
        Rect(F.maxX() - c, F.minY() - c, 2 * c, 2 * c),
        Rect(F.minX() - c, F.maxY() - c, 2 * c, 2 * c),
        Rect(F.maxX() - c, F.maxY() - c, 2 * c, 2 * c),
        Rect(F.minX() + c, F.minY() - e, across, 2 * e),
        Rect(F.minX() + c, F.maxY() - e, across, 2 * e),
        Rect(F.minX() - e, F.minY() + c, 2 * e, down),
        Rect(F.maxX() - e, F.minY() + c, 2 * e, down),
    };
}

int percentage(double scale)
{
    // 0.792 → 79.2 → 79.
    return clampToInt(std::round(scale * 100));
}

Rect toolbarSelection(const Rect& C, const Rect& T)
{
    // C's origin measured from T's top-left, size unchanged; chromeFrame maps a point of that
    // space back by adding T's top-left.
    return Rect(C.minX() - T.minX(), C.minY() - T.minY(), C.width(), C.height());
}

Rect chromeFrame(const Rect& T, const Point& p, const Size& toolbar)
{
    return Rect(T.minX() + p.x, T.minY() + p.y, toolbar.width, toolbar.height);
}

std::optional<DisplayScreen> mostOverlapping(const Rect& F, const std::vector<DisplayScreen>& screens)
{
    if (screens.empty())
        return std::nullopt;
    // Starting from the first screen with area 0 and replacing only on strictly more area keeps a
    // frame off every screen on the first.
    std::optional<DisplayScreen> best = screens.front();
    double bestArea = 0;
    for (const DisplayScreen& screen : screens) {
        const std::optional<Rect> common = screen.visibleFrame.intersected(F);
        const double area = common ? common->width() * common->height() : 0;
        if (area > bestArea) { // strictly larger: a tie keeps the earlier screen
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

Point constrainedOrigin(const Rect& F, const Rect& V)
{
    // The top is held in V, then the min keeps it 32 above V's bottom, that bound winning in a V
    // shorter than 32. x may hang off either side with 32 points of width on V: x −500, 300 wide,
    // V from 0 gives 32 − 300 = −268.
    const double top = std::min(V.maxY() - keptInside, std::max(V.minY(), F.minY()));
    const double x = std::max(V.minX() + keptInside - F.width(), std::min(V.maxX() - keptInside, F.minX()));
    return {x, top};
}

QRect windowRect(const Rect& frame)
{
    // Edges are rounded, not the width: 10.4 to 110.6 gives x 10 and width 111 − 10 = 101, so a
    // window starting at 110.6 also starts at 111.
    const int x = clampToInt(std::round(frame.minX()));
    const int y = clampToInt(std::round(frame.minY()));
    const int right = clampToInt(std::round(frame.maxX()));
    const int bottom = clampToInt(std::round(frame.maxY()));
    return QRect(x, y, right - x, bottom - y);
}

} // namespace vorlith::pinGeometry
