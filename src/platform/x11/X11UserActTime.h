#pragma once

#include <QObject>

#include <cstdint>

namespace vorlith {

// The server time of the user's latest key or button press on a window of ours (Qt stamps its
// input events with the X server's time), or of a hot key of ours. A window brought back by that act is activated with
// its time, as window managers' focus-stealing rules ask: a request older than the user's last
// act elsewhere is refused, as it should be. Watches the application once made. The time is the
// process's, whichever watcher read the act: a kit made later (a pin's save panel's, a toast
// environment's) knows the user's acts from before it, rather than starting at none and leaving
// its activations to Qt's own request.
class X11UserActTime final : public QObject {
public:
    explicit X11UserActTime(QObject* parent = nullptr);

    // None (0) until the user has pressed something of ours.
    uint32_t latest() const;
    // A press of the user's meant for us that reached no window of ours: a global hot key of
    // ours, whose KeyPress carries the server's time like any other. The window it brings forward
    // (an alert waiting for the user) is activated for that act.
    static void record(uint32_t serverTime);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vorlith
