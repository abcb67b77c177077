#include "app/pins/PinPlacementFollower.h"

#include <utility>

namespace vorlith {

void PinPlacementFollower::placing(QPoint current, QPoint wanted)
{
    // Qt asks the window system only for a place it does not have already.
    if (current != wanted)
        m_requestedPlaces.asked(wanted);
}

PinPlacementFollower::Step PinPlacementFollower::reported(QPoint topLeft, bool gesture)
{
    // A place we asked for, however late it is reported: the viewport has been there already,
    // and taking it back would move the pin to where it was.
    if (m_requestedPlaces.answers(topLeft)) {
        m_placeAfterGesture.reset();
        return Step::keep;
    }
    // A window manager that maps a window where its rule says, not where it was asked (i3 puts
    // a floating window's frame there, and the image inside by the frame's border and title):
    // the pin is asked once more to stand where it was made, a capture's pin on its region. A
    // manager that keeps it elsewhere again is followed.
    if (std::exchange(m_mapPlacementDue, false) && !gesture)
        return Step::askAgain;
    // Never under a dragging pointer: the drag asks for the next place itself.
    if (gesture) {
        m_placeAfterGesture = topLeft;
        return Step::keep;
    }
    return Step::follow;
}

std::optional<QPoint> PinPlacementFollower::gestureEnded(QPoint current, bool gesture)
{
    // Only once the window system has answered the drag's last step: before that, the window
    // manager's choice may be older than the place the drag asked for last. A manager that
    // puts the window elsewhere than asked (openbox keeps a pin resized past the screen's edge
    // inside it) never confirms that step; its own place is its answer when it came after the
    // step, which Qt then holds as the window's place.
    if (!m_placeAfterGesture || gesture)
        return std::nullopt;
    if (m_requestedPlaces.awaiting() && current != *m_placeAfterGesture)
        return std::nullopt;
    return std::exchange(m_placeAfterGesture, std::nullopt);
}

} // namespace vorlith
