#include "app/pins/PinGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorlith::pinGeometry {

namespace {
constexpr double fitMargin = 8;
constexpr double stripInset = 7;
constexpr double stripScreenMargin = 6;
constexpr double badgeInset = 8;
constexpr double keptInside = 32;

Fit fitInside(const Size& selection, const Rect& V, const std::optional<Point>& near)
{
    const double s = std::min({(V.width() - 2 * fitMargin) / selection.width,
                               (V.height() - 2 * fitMargin) / selection.height, 1.0});
    const double w = selection.width * s;
    const double h = selection.height * s;
    const Point c = near.value_or(Point{V.midX(), V.midY()});
    const double x = std::max(V.minX() + fitMargin, std::min(V.maxX() - w - fitMargin, c.x - w / 2));
    const double top = std::max(V.minY() + fitMargin, std::min(c.y - h / 2, V.maxY() - h - fitMargin));
    return {s, Rect(x, top, w, h)};
}

// One axis of a batch's step: the pin's near edge at least a step past the earlier pin's, or,
// without room for that before V's far margin, its far edge a step short of the earlier one's.
double steppedEdge(double edge, double size, double earlierMin, double earlierMax, double vMin, double vMax)
{
    if (edge >= earlierMin + batchStep)
        return edge;
    if (earlierMin + batchStep + size <= vMax - fitMargin)
        return earlierMin + batchStep;
    return std::max(vMin + fitMargin, std::min(edge, earlierMax - batchStep - size));
}

Fit steppedFrom(const Fit& placed, const Rect& after, const Rect& V)
{
    const Rect& r = placed.screenRect;
    const double x = steppedEdge(r.minX(), r.width(), after.minX(), after.maxX(), V.minX(), V.maxX());
    const double top = steppedEdge(r.minY(), r.height(), after.minY(), after.maxY(), V.minY(), V.maxY());
    return {placed.scale, Rect(x, top, r.width(), r.height())};
}

// The parts of V beside `place`: below, above, right and left of it (empty ones left out).
std::vector<Rect> partsBeside(const Rect& V, const Rect& place)
{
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
        const std::optional<Rect>& after)
{
    Fit plain = fitInside(selection, V, near);
    if (after && after->isFinite())
        plain = steppedFrom(plain, after->standardized(), V);
    if (!keptClear || !keptClear->isFinite() || keptClear->isEmpty())
        return plain;
    // Where the handles may not reach, and the pin's own margin beyond that.
    const Rect reserved = keptClear->standardized().insetBy(-cornerReach, -cornerReach);
    if (!plain.screenRect.intersects(reserved.insetBy(-fitMargin, -fitMargin)))
        return plain;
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
                                               const std::optional<Rect>& after)
{
    const Rect s = selection.standardized();
    if (!s.isFinite() || s.isEmpty() || !visibleFrame.isFinite())
        return std::nullopt;
    const Fit placed = fit(s.size, visibleFrame, near, keptClear, after);
    return DocumentViewport::make(s, placed.screenRect.origin, placed.scale);
}

Rect stripFrame(const Rect& F, const Rect& V, const Size& strip)
{
    const double x = std::max(V.minX() + stripScreenMargin,
                              std::min(V.maxX() - strip.width - stripScreenMargin, F.maxX() - strip.width - stripInset));
    const double top = std::min(F.minY() + stripInset, V.maxY() - stripScreenMargin - strip.height);
    return Rect(x, top, strip.width, strip.height);
}

Rect badgeFrame(const Rect& F, const Size& badge)
{
    return Rect(F.minX() + badgeInset, F.minY() + badgeInset, badge.width, badge.height);
}

Rect ringFrame(const Rect& F)
{
    return F.insetBy(-ringMargin, -ringMargin);
}

std::array<Rect, 8> resizePanelFrames(const Rect& F)
{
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
    return clampToInt(std::round(scale * 100));
}

Rect toolbarSelection(const Rect& C, const Rect& T)
{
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
    const double top = std::min(V.maxY() - keptInside, std::max(V.minY(), F.minY()));
    const double x = std::max(V.minX() + keptInside - F.width(), std::min(V.maxX() - keptInside, F.minX()));
    return {x, top};
}

QRect windowRect(const Rect& frame)
{
    const int x = clampToInt(std::round(frame.minX()));
    const int y = clampToInt(std::round(frame.minY()));
    const int right = clampToInt(std::round(frame.maxX()));
    const int bottom = clampToInt(std::round(frame.maxY()));
    return QRect(x, y, right - x, bottom - y);
}

} // namespace vorlith::pinGeometry
