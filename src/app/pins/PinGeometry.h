#pragma once

#include "app/base/ScreenLookup.h"
#include "core/DocumentViewport.h"
#include "core/Geometry.h"

#include <QRect>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vorlith {

// Where a pin's windows stand, in Qt's global coordinates (y down). The content window's
// top-left corner is the viewport's screen origin; every satellite is placed from that frame
// F and the visible frame V of a screen. Pure arithmetic, so the numbers can be checked
// without windows.
namespace pinGeometry {

// The ring around the image: the view inset by this much on every side is the image.
inline constexpr double ringMargin = 44;
inline constexpr Size stripSize{135, 39};
// The eight resize panels: 24-point squares on the corners, 12-point bands along the edges.
inline constexpr double cornerReach = 12;
inline constexpr double edgeReach = 6;

// A new pin's first placement: never enlarged, 8 points clear of the visible frame, centred
// on `near` (else on V's centre) and pulled inside V. `keptClear` is a place on the screen that
// stays free as V's reserved edges do (the tray icon the menu opens from): a pin that would
// come within 8 points of it with its resize handles (which reach 12 beyond the image) is fitted
// instead into the part of V above, below, left or right of it, the one where it is largest,
// then the one nearest where it would have stood.
//
// A pin of a batch after the first comes with the frames of the batch's earlier pins (`batchEarlier`,
// in order): where it would leave one of them with no corner free (the clamp into V swallowed
// the step, or a larger image is centred a step on), it moves as little as it can: a step
// right of or lower than the one before it, or, where V has no room for that, a step short of
// that one's far edges, one axis before both.
struct Fit {
    double scale = 1;
    Rect screenRect; // the content window's frame
};
inline constexpr double batchStep = 24;
[[nodiscard]] Fit fit(const Size& selection, const Rect& visibleFrame, const std::optional<Point>& near,
                      const std::optional<Rect>& keptClear = std::nullopt,
                      const std::vector<Rect>& batchEarlier = {});
[[nodiscard]] std::optional<DocumentViewport> fittedViewport(const Rect& selection, const Rect& visibleFrame,
                                                             const std::optional<Point>& near,
                                                             const std::optional<Rect>& keptClear = std::nullopt,
                                                             const std::vector<Rect>& batchEarlier = {});

// The control strip: inside the image's top-right corner (7 points in), kept 6 points inside V.
[[nodiscard]] Rect stripFrame(const Rect& content, const Rect& visibleFrame, const Size& strip = stripSize);
// The zoom badge: 8 points inside the image's top-left corner.
[[nodiscard]] Rect badgeFrame(const Rect& content, const Size& badge);
// The feedback label of an edited pin (its editor's short messages, a typed number refused): in
// the part of the image on V, 8 inside it, as wide as that part allows up to 300 (at least 40)
// and as tall as `heightFor` says the text wraps to at that width; at the first place from the
// top that stands 8 clear of each of `keptClear` (the strip, the badge and the toolbar's panel,
// which stand above the image): the top of that part, or just below or above one of them.
// Absent where that part of the image holds no such place.
[[nodiscard]] std::optional<Rect> feedbackFrame(const Rect& content, const Rect& visibleFrame,
                                                const std::vector<Rect>& keptClear,
                                                const std::function<double(double width)>& heightFor);
// The ring's window: F grown by the ring margin.
[[nodiscard]] Rect ringFrame(const Rect& content);
// The resize panels: top-left, top-right, bottom-left, bottom-right corners, then the top,
// bottom, left and right edges (edges of a small image have zero length).
[[nodiscard]] std::array<Rect, 8> resizePanelFrames(const Rect& content);

// The percentage the badge shows for a scale.
[[nodiscard]] int percentage(double scale);

// The toolbar placement's selection: the content frame measured from its screen's top-left.
[[nodiscard]] Rect toolbarSelection(const Rect& content, const Rect& screenFrame);
// The chrome panel's frame from the placement's top-left position p in that space.
[[nodiscard]] Rect chromeFrame(const Rect& screenFrame, const Point& placement, const Size& toolbar);

// The screen whose visible frame overlaps the content most; ties (no overlap at all among
// them) keep the earlier screen, so a pin off every screen goes to the first. Absent without
// screens.
[[nodiscard]] std::optional<DisplayScreen> mostOverlapping(const Rect& content, const std::vector<DisplayScreen>& screens);
// The content frame's top-left corner after keeping at least 32 points of its width inside
// V and its top edge inside V, at least 32 points above V's bottom.
[[nodiscard]] Point constrainedOrigin(const Rect& content, const Rect& visibleFrame);

// Whole-pixel window geometry: x = round(minX), width = round(maxX) − x (and so for y), so two
// windows whose edges meet in points still meet in pixels at any scale.
[[nodiscard]] QRect windowRect(const Rect& frame);

} // namespace pinGeometry
} // namespace vorlith
