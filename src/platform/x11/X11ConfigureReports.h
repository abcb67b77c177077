#pragma once

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QSet>

#include <cstdint>
#include <functional>

namespace vorlith {

// Reads where the X server (or a window manager for it) says a window of ours stands, from
// the ConfigureNotify events Qt's connection receives, before Qt handles them. Only events
// whose position is in the root's pixels count: a synthetic one (a window manager telling the
// client of a move, as ICCCM asks), or a real one of a window that is a child of the root. A
// real event of a window a window manager has reparented gives its place inside the frame,
// which says nothing about the screen; the window manager's synthetic event follows a move.
//
// Qt trusts only a synthetic report's position and asks the server again for a real one (a
// round trip per event; a pin's drag step moves three windows that bypass the window manager).
// A window that bypasses the window manager is a child of the root, so its real report gives
// its place on the root: the event is handed on marked as sent, and Qt takes it as it stands.
class X11ConfigureReports final : public QAbstractNativeEventFilter {
public:
    // `reported` gets the window and its top-left corner in the root's pixels; `bypasses` says
    // whether a window of ours bypasses the window manager.
    X11ConfigureReports(uint32_t root, std::function<void(uint32_t window, QPoint pixels)> reported,
                        std::function<bool(uint32_t window)> bypasses = {});

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    uint32_t m_root;
    std::function<void(uint32_t, QPoint)> m_reported;
    std::function<bool(uint32_t)> m_bypasses;
    QSet<uint32_t> m_reparented; // windows whose parent is not the root
};

} // namespace vorlith
