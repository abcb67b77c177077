#pragma once

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QSet>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorlith {

// Reads where the X server (or a window manager for it) says a window of ours stands, from
// the ConfigureNotify events Qt's connection receives, before Qt handles them. An event whose
// position is in the root's pixels gives it: a synthetic one (a window manager telling the
// client of a move, as ICCCM asks), or a real one of a window that is a child of the root. A
// real event of a window a window manager has reparented gives its place inside the frame,
// which says nothing about the screen, and is reported without a place: a manager that moves
// a window as it grants a resize (openbox keeping a pin resized past the screen's edge inside
// it) sends no synthetic event, and Qt asks the server where the window stands then.
//
// Qt trusts only a synthetic report's position and asks the server again for a real one (a
// round trip per event; a pin's drag step moves three windows that bypass the window manager).
// A window that bypasses the window manager is a child of the root, so its real report gives
// its place on the root: the event is handed on marked as sent, and Qt takes it as it stands.
class X11ConfigureReports final : public QAbstractNativeEventFilter {
public:
    // The window and its top-left corner in the root's pixels; no corner when the event gave
    // only its place inside a window manager's frame.
    using Reported = std::function<void(uint32_t window, std::optional<QPoint> pixels)>;

    // `bypasses` says whether a window of ours bypasses the window manager.
    X11ConfigureReports(uint32_t root, Reported reported, std::function<bool(uint32_t window)> bypasses = {});

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    uint32_t m_root;
    Reported m_reported;
    std::function<bool(uint32_t)> m_bypasses;
    QSet<uint32_t> m_reparented; // windows whose parent is not the root
};

} // namespace vorlith
