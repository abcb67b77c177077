#pragma once

#include "core/Geometry.h"

#include <QRegion>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace vorlith {

class FloatingWindows;

// A pin's windows: the image window, the chrome panel that carries the editor's toolbar while
// the pin is edited, and around the image the ring (shadow, border, handles), eight resize
// panels, the zoom badge and the control strip. The set makes them and places them with the
// window kit: the image window is managed (stays on top, on every desktop, out of the task bar),
// the chrome panel is its dialog, and the others are its satellites, bypassing the window manager
// and standing directly above it in the order image, ring, resize panels, badge, strip. What the
// windows show, and when they are shown, hidden or shaped, is the controller's: it asks, the set
// does it.
//
// The windows are parentless widgets the set owns and deletes with itself, the image window
// (with the host inside it, whose destructor unwires its toolbar) before the chrome panel that
// holds the toolbar.
class PinWindowSet {
public:
    // `prefix` names the windows (object name and role); `resizePrefix` the resize panels, with
    // their index after it.
    PinWindowSet(FloatingWindows& kit, const QString& prefix, const QString& resizePrefix);
    ~PinWindowSet();
    PinWindowSet(const PinWindowSet&) = delete;
    PinWindowSet& operator=(const PinWindowSet&) = delete;

    static constexpr int resizePanelCount = 8;

    QWidget* image() const { return m_image.get(); }
    QWidget* chrome() const { return m_chrome.get(); }
    QWidget* ring() const { return m_ring.get(); }
    QWidget* strip() const { return m_strip.get(); }
    QWidget* badge() const { return m_badge.get(); }
    QWidget* resizePanel(int index) const { return m_resizePanels[size_t(index)].get(); }
    std::array<QWidget*, resizePanelCount> resizePanels() const;

    // --- Layout, from the image's frame (Qt's global coordinates) ---
    // The ring around the frame.
    void layOutRing(const Rect& frame);
    // The resize panels on the frame's edges and corners.
    void layOutResizePanels(const Rect& frame);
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
    // The resize panels shown or hidden; one on an edge of zero length stays hidden.
    void showResizePanels(bool shown);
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
    // their bodies; the resize panels hidden.
    void shapeOpaque(const QRegion& ring, const QRegion& strip, const QRegion& badge);
    // The chrome panel cut to `body`, or whole.
    void shapeChrome(const std::optional<QRegion>& body);

    // A hidden ring gives its native window back, with its backing store. One shown again is
    // named again and lets clicks through or takes them where it draws, as `clickThrough` says:
    // its native window may be new, or the compositor another.
    void setRingShown(bool shown, bool clickThrough);
    bool ringTranslucent() const;
    // Hides the ring and gives its native window back, to be made again with or without alpha
    // (the visual is chosen when the native window is made).
    void remakeRing(bool translucent);

private:
    void make(const QString& prefix, const QString& resizePrefix);
    void place();

    FloatingWindows& m_kit;
    // Deleted in reverse: the image window goes before the chrome panel.
    std::unique_ptr<QWidget> m_chrome;
    std::unique_ptr<QWidget> m_ring;
    std::unique_ptr<QWidget> m_strip;
    std::unique_ptr<QWidget> m_badge;
    std::array<std::unique_ptr<QWidget>, resizePanelCount> m_resizePanels;
    std::unique_ptr<QWidget> m_image;
};

} // namespace vorlith
