#pragma once

#include "app/pins/RequestedPlaces.h"

#include <QPoint>

#include <optional>

namespace vorlith {

// Follows where the window manager puts a pin's image window. The window system, not Qt, says
// where the window is; this tells the places the pin asked for from the ones the manager chose
// itself, and says when the pin asks again or takes the manager's place. It decides only: the
// pin sets its windows.
class PinPlacementFollower {
public:
    // What the pin does with a place reported for its image window.
    enum class Step {
        keep,     // its own place, or one kept for the end of a drag
        askAgain, // the manager's first own place after the window was mapped
        follow,   // the manager's place becomes the pin's
    };

    // The image window is set at `wanted`, standing at `current` for Qt.
    void placing(QPoint current, QPoint wanted);
    // The image window is mapped: the window manager's own place for it, if it chooses one, is
    // still to come.
    void mapping() { m_mapPlacementDue = true; }
    // The window system reported where the image window stands; `gesture`: a drag is under way.
    [[nodiscard]] Step reported(QPoint topLeft, bool gesture);
    // A drag ended, the image window standing at `current` for Qt: the place to follow now, if
    // the window manager chose one meanwhile.
    [[nodiscard]] std::optional<QPoint> gestureEnded(QPoint current, bool gesture);
    // The pin follows the window manager: what it asked before is no longer awaited.
    void following() { m_requestedPlaces.clear(); }

private:
    // The image window's places asked of the window system and not reported back yet.
    RequestedPlaces m_requestedPlaces;
    // A place the window manager chose during a drag, taken when the drag ends.
    std::optional<QPoint> m_placeAfterGesture;
    // The image window was mapped, and the window manager's own place for it, if it chooses
    // one, is still to come.
    bool m_mapPlacementDue = false;
};

} // namespace vorlith
