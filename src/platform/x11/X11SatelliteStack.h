#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace vorlith {

// The windows that stand with another (a pin's ring, strip, badge and resize panels beside its
// image), each group directly above its owner's top-level (its window manager's frame, or the
// owner itself without one), in the order they were attached. Only a group moves when it is put
// back, never the rest of our windows, and the owner's dialogs (above its frame) stay above.
// Requests go on Qt's connection, after Qt's own for the same windows.
class X11SatelliteStack final : public QObject {
public:
    explicit X11SatelliteStack(uint32_t root, QObject* parent = nullptr);

    void attach(QWidget* window, QWidget* owner);
    // The owner a window stands with; null when it is no satellite.
    QWidget* ownerOf(const QWidget* window) const;
    bool isSatellite(uint32_t window) const;
    // The window is one of the owner's visible satellites.
    bool isVisibleSatelliteOf(const QWidget* owner, uint32_t window) const;
    // The root's child is the top-level of a visible owner with a visible satellite, as read when
    // its group was last put back (a frame made for an owner is mapped, which puts every group
    // back).
    bool isOwnerTopLevel(uint32_t window) const;
    // The native windows of the visible owners with a visible satellite.
    std::vector<uint32_t> ownerWindows() const;
    // Every satellite there is, shown or not.
    std::vector<QWidget*> windows() const;

    // Puts the owner's group back in place; asks nothing more when it stands so already (a
    // request would still be answered with an event for every window).
    void restack(QWidget* owner);
    // Every visible owner's group, now.
    void restackAll();
    // Every group on the next turn of the event loop, once however often it is asked: the
    // window manager has restacked a frame. `onFollowed` is told once they stand.
    void follow();
    std::function<void()> onFollowed;

    // The window's top-level with its visible satellites, bottom first; empty when the window
    // has no native window or is gone.
    std::vector<uint32_t> group(QWidget* window) const;
    // The root's children, bottom first.
    std::vector<uint32_t> rootChildren() const;
    // The group stands in `children` in its order, each directly above the one before.
    static bool directlyAbove(const std::vector<uint32_t>& group, const std::vector<uint32_t>& children);

private:
    struct Satellites {
        QPointer<QWidget> owner;
        std::vector<QPointer<QWidget>> windows; // bottom first
        uint32_t topLevel = 0;                  // the owner's child of the root when last put back
    };
    const Satellites* groupOf(const QWidget* owner) const;

    uint32_t m_root;
    std::vector<Satellites> m_satellites;
    bool m_followQueued = false;
};

} // namespace vorlith
