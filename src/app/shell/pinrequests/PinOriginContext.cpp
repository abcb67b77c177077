/*
 * Records where a pin request began: a fresh id, the trigger, the front application, the pointer,
 * and the screen under it. The system environment wraps QCursor::pos() and the platform's screen
 * lookup, so tests can supply their own functions instead.
 */
#include "app/shell/pinrequests/PinOriginContext.h"

#include "platform/ApplicationFocus.h"

#include <QCursor>

namespace vorlith {

PinOriginEnvironment PinOriginEnvironment::system(std::shared_ptr<ApplicationFocus> focus,
                                                  std::shared_ptr<CapturePlatform> platform)
{
    return PinOriginEnvironment{
        std::move(focus),
        [] {
            const QPoint position = QCursor::pos();
            // QCursor gives integer coordinates; they are widened to the doubles that Point holds.
            return Point{double(position.x()), double(position.y())};
        },
        ScreenLookup::system(std::move(platform)),
    };
}

PinOriginContext PinOriginContext::capture(PinTrigger trigger, const PinOriginEnvironment& environment)
{
    PinOriginContext origin;
    origin.id = QUuid::createUuid();
    origin.trigger = trigger;
    if (environment.focus) {
        // Without a focus source, or without a front application, the PID and identity stay empty.
        if (const std::optional<FrontApplication> front = environment.focus->frontApplication()) {
            origin.frontPID = front->pid;
            origin.frontBundleID = front->windowClass;
        }
    }
    // Without a pointer function the location is a default Point. The screen lookup below then
    // runs on that point.
    origin.mouseLocation = environment.pointer ? environment.pointer() : Point{};
    std::optional<DisplayScreen> screen = environment.screens.screenAt(origin.mouseLocation);
    // When no screen contains the point, the first screen is used. With no screens at all,
    // displayID stays empty.
    if (!screen) {
        const std::vector<DisplayScreen> all = environment.screens.screens();
        if (!all.empty())
            screen = all.front();
    }
    if (screen)
        origin.displayID = screen->displayNumber;
    return origin;
}

} // namespace vorlith
