#pragma once

#include "platform/FloatingWindows.h"
#include "platform/WindowStackOrder.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vorlith::test {

// Floating windows without a window system's rules: windows are shown as Qt shows them on the
// offscreen platform; levels, focus and click-through are recorded; the compositor is scripted.
class FakeFloatingWindows final : public FloatingWindows {
    Q_OBJECT
public:
    struct Placed {
        QPointer<QWidget> window;
        WindowLevel level = WindowLevel::normal;
        bool takesFocus = true;
        bool clickThrough = false;
        QPointer<QWidget> parent; // for dialogs
        std::optional<QRegion> input; // where it takes the pointer; none: wherever it is drawn
    };

    void place(QWidget* window, WindowLevel level, bool takesFocus) override;
    void placeDialog(QWidget* dialog, QWidget* parent, WindowLevel level) override;
    void setLevel(QWidget* window, WindowLevel level) override;
    void show(QWidget* window) override;
    void showAsked(QWidget* window) override;
    void showUnasked(QWidget* window) override;
    void raise(QWidget* window) override;
    void setClickThrough(QWidget* window, bool clickThrough) override;
    void setInputRegion(QWidget* window, const std::optional<QRegion>& region) override;
    void activate(QWidget* window) override;
    void setPixelGeometry(QWidget* window, const QRect& pixels) override;
    void holdKeyboard(QWidget* window) override;
    void releaseKeyboard(QWidget* window) override;
    // The latest visible holder, as the X11 service grabs for it (unless `grabRefused`).
    QWidget* keyboardGrabWindow() const override;
    // The latest visible holder, grabbed or not.
    QWidget* keyboardHolder() const override;
    // As Qt has it: the offscreen platform's record is the window system's.
    bool hasKeyboard(QWidget* window) const override { return window && window->isActiveWindow(); }
    QWidget* keyboardWindow() const override { return QApplication::activeWindow(); }
    void attachSatellite(QWidget* window, QWidget* owner) override;
    void restackSatellites(QWidget* owner) override;
    // The topmost visible window at `pointer` that takes clicks there (inside its mask and its
    // input region), as the stacking below has it, is the owner or one of its satellites.
    bool underPointer(QWidget* owner) const override;
    // Where the pointer is (global); none: off every window.
    std::function<std::optional<QPoint>()> pointer;
    // Our visible windows front first: the stacking below, reversed.
    std::vector<QWidget*> frontToBack() const override;
    // The window system restacked our windows as the stacking below has them now: says so, as X11
    // does after a window manager's restack (`show` and `raise` of a window that satellites stand
    // with say it too, on the next turn of the event loop).
    void reportRestacked() { emit satelliteOwnersRestacked(); }
    // The window system reports where a window stands, as after a ConfigureNotify: Qt takes
    // the place, then `windowReported` says it.
    void report(QWidget* window, const QPoint& topLeft);
    void flush() override { ++flushCount; }
    void keepOnAllDesktops(QWidget* window) override { onAllDesktops.emplace_back(window); }
    void setRole(QWidget* window, const QString& role) override { roles.emplace_back(window, role); }
    int flushCount = 0;
    int satelliteRestacks = 0;
    std::vector<QPointer<QWidget>> onAllDesktops;
    std::vector<std::pair<QPointer<QWidget>, QString>> roles;
    // The owner of a satellite; none for other windows.
    QWidget* satelliteOwner(const QWidget* window) const;
    bool hasCompositor() const override { return m_compositor; }
    bool reducesMotion() const override { return reduceMotion; }
    bool reduceMotion = false;
    // A scripted window manager that draws the shadows handed to it (while the compositor runs,
    // as KWin); each window's shadow as last handed, with its reach.
    bool drawsShadows() const override { return m_compositor && managerDrawsShadows; }
    void setShadow(QWidget* window, const QImage& shadow, int reach) override
    {
        shadows[window] = {shadow, reach};
    }
    bool managerDrawsShadows = false;
    std::map<const QWidget*, std::pair<QImage, int>> shadows;

    // Starts or stops the scripted compositor, reporting the change as X11 does.
    void setCompositor(bool running);

    const Placed* placed(const QWidget* window) const;
    // Our windows bottom first, as the last restack left them: each owner's satellites
    // directly above it, in the order they were attached.
    std::vector<QWidget*> stacking() const;
    int showCount = 0;
    int askedShowCount = 0;
    int unaskedShowCount = 0;
    int raiseCount = 0;
    // Every window activated, in order, and every pixel geometry set.
    std::vector<QPointer<QWidget>> activations;
    std::vector<std::pair<QPointer<QWidget>, QRect>> pixelGeometries;
    // Another client holds the keyboard (a hot key still down): no grab succeeds.
    bool grabRefused = false;
    const std::vector<QPointer<QWidget>>& keyboardHolders() const { return m_holders; }

private:
    Placed* find(const QWidget* window);
    // Once per turn, as the X11 service follows a window manager's restack.
    void restackedLater(const QWidget* window);
    bool m_restackQueued = false;

    std::vector<Placed> m_placed;
    WindowStackOrder m_order;
    bool m_compositor = true;
    std::vector<QPointer<QWidget>> m_holders;
    struct Satellites {
        QPointer<QWidget> owner;
        std::vector<QPointer<QWidget>> windows;
    };
    std::vector<Satellites> m_satellites;
};

} // namespace vorlith::test
