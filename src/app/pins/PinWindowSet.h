#pragma once

#include "core/Geometry.h"

#include <QRegion>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vorlith {

class FloatingWindows;

// A pin's windows: the image window, the chrome panel that carries the editor's toolbar while
// the pin is edited, and around the image the ring (shadow, border, handles, and the resize
// bands, where it takes the pointer unseen), the zoom badge and the control strip. The set makes
// them and places them with the window kit: the image window is managed (stays on top, on every
// desktop, out of the task bar), the chrome panel is its dialog, and the others are its
// satellites, bypassing the window manager and standing directly above it in the order image,
// ring, badge, strip. A satellite shows, and takes the pointer, nowhere that a window of ours
// covers the pin (`setCover`): compositors paint windows that bypass the window manager in
// their own order, and mutter and KWin paint them above every window they manage. What the
// windows show, and when they are shown, hidden or shaped, is the controller's: it asks, the set
// does it.
//
// The windows are parentless widgets the set owns and deletes with itself, the image window
// (with the host inside it, whose destructor unwires its toolbar) before the chrome panel that
// holds the toolbar.
class PinWindowSet {
public:
    // `prefix` names the windows (object name and role).
    PinWindowSet(FloatingWindows& kit, const QString& prefix);
    ~PinWindowSet();
    PinWindowSet(const PinWindowSet&) = delete;
    PinWindowSet& operator=(const PinWindowSet&) = delete;

    QWidget* image() const { return m_image.get(); }
    QWidget* chrome() const { return m_chrome.get(); }
    QWidget* ring() const { return m_ring.get(); }
    QWidget* strip() const { return m_strip.get(); }
    QWidget* badge() const { return m_badge.get(); }

    // --- Layout, from the image's frame (Qt's global coordinates) ---
    // The ring around the frame.
    void layOutRing(const Rect& frame);
    // The strip beside the frame, inside `visible` (the visible part of the frame's screen).
    void layOutStrip(const Rect& frame, const Rect& visible);
    // The badge, `size` large, on the frame.
    void layOutBadge(const Rect& frame, const Size& size);
    // The chrome panel, `size` large, at `origin` on the screen whose frame is `screen`.
    void layOutChrome(const Rect& screen, const Point& origin, const Size& size);

    // --- Stacking ---
    // Shows the window, or raises it when it is shown already.
    void showOrRaise(QWidget* window);
    // The satellites shown or hidden since, put in their places at once (which asks the window
    // system nothing when they stand there already).
    void restackSatellites();
    // Hides every window, and closes them too when `close`.
    void orderOut(bool close);

    // --- What the pin shows ---
    // The strip at `size`, showing its buttons' names although it is never the active window.
    void prepareStrip(const Size& size);
    // Where the ring takes the pointer (its own coordinates): the resize bands across the image's
    // edges and corners while a compositor runs, nowhere (empty) while nothing may resize the pin;
    // none: where the ring draws (without a compositor, its border and handles).
    void setRingInput(const std::optional<QRegion>& region);
    // The strip and the badge shown or hidden together.
    void showStripAndBadge(bool shown);
    // The chrome panel hidden: the pin is no longer edited, or a capture suspends it.
    void hideChrome();

    // --- Shapes ---
    // The image window cut to `body`, the image's rounded body.
    void shapeImage(const QRegion& body);
    // With a compositor: the ring cut to the band around `image` (in the ring's coordinates),
    // the strip and the badge whole.
    void shapeComposited(const QRect& image);
    // Without a compositor: the ring cut to `ring` (unless empty), the strip and the badge to
    // their bodies.
    void shapeOpaque(const QRegion& ring, const QRegion& strip, const QRegion& badge);
    // What of ours stands above the pin (Qt's global coordinates): the ring, the strip and the
    // badge are cut away there, so no compositor paints them over it, and take no pointer there.
    void setCover(const QRegion& cover);
    // The satellites moved: the cover is cut from them where they stand now.
    void followCover();
    // The chrome panel cut to `body`, or whole.
    void shapeChrome(const std::optional<QRegion>& body);

    // A hidden ring gives its native window back, with its backing store. One shown again is
    // named again and takes the pointer where `setRingInput` said: its native window may be new.
    void setRingShown(bool shown);
    bool ringTranslucent() const;
    // Hides the ring and gives its native window back, to be made again with or without alpha
    // (the visual is chosen when the native window is made).
    void remakeRing(bool translucent);

private:
    void make(const QString& prefix);
    void place();
    // Each satellite's shape less the cover.
    void applyShapes();
    void applyRingInput();

    FloatingWindows& m_kit;
    // Deleted in reverse: the image window goes before the chrome panel.
    std::unique_ptr<QWidget> m_chrome;
    std::unique_ptr<QWidget> m_ring;
    std::unique_ptr<QWidget> m_strip;
    std::unique_ptr<QWidget> m_badge;
    std::unique_ptr<QWidget> m_image;
    // Each satellite's own shape (its coordinates; none: whole), and the cover cut from it.
    std::optional<QRegion> m_ringShape;
    std::optional<QRegion> m_stripShape;
    std::optional<QRegion> m_badgeShape;
    QRegion m_cover;
    bool m_coverCut = false; // some satellite is cut now
    std::optional<QRegion> m_ringInput;
};

} // namespace vorlith
