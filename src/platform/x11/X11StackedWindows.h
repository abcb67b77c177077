#pragma once

#include <cstdint>
#include <vector>

class QWidget;

namespace vorlith {

class X11SatelliteStack;

// Our top-level windows as the server stacks them now, read on Qt's connection (after Qt's own
// requests): a managed window stands where its window manager's frame stands.
class X11StackedWindows {
public:
    // Our visible top-level windows, the topmost first.
    static std::vector<QWidget*> frontToBack(uint32_t root);
    // The root's child that takes the pointer is `owner`'s top-level or one of its visible
    // satellites: the server looks past windows whose input region leaves the point out (a
    // click-through ring or badge).
    static bool underPointer(const QWidget* owner, const X11SatelliteStack& satellites, uint32_t root);
};

} // namespace vorlith
