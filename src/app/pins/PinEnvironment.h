#pragma once

#include "app/base/ScreenLookup.h"
#include "core/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlith {

class ApplicationFocus;
class FloatingWindows;

// What a pin asks of the desktop: the window service, the screens (Qt's global coordinates,
// the primary first), the main screen (the one the user works on, where new pins go) and the
// pointer. Tests script the screens and the pointer.
struct PinEnvironment {
    std::shared_ptr<FloatingWindows> windows;
    std::function<std::vector<DisplayScreen>()> screens;
    std::function<std::optional<DisplayScreen>()> mainScreen;
    std::function<Point()> pointer;
    // A place a new pin leaves free, as it leaves the screen's reserved edges: the tray icon the
    // menu opens from, so the pin the user just asked for never takes its clicks. Empty or
    // absent: none.
    std::function<std::optional<Rect>()> keptClear;

    // Qt's screens and pointer. The main screen is that of our window with the keyboard, else
    // that of the window in front as `focus` tells it, else the pointer's, else the primary.
    [[nodiscard]] static PinEnvironment system(std::shared_ptr<FloatingWindows> windows,
                                               std::shared_ptr<ApplicationFocus> focus);
};

} // namespace vorlith
