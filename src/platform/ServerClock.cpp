#include "platform/ServerClock.h"

#include "platform/x11/X11ServerClock.h"

namespace vorlith {

std::shared_ptr<ServerClock> ServerClock::make()
{
    // X11 is the only windowing system served; elsewhere (Qt's offscreen platform) the X11
    // clock gives no time.
    return std::make_shared<X11ServerClock>();
}

} // namespace vorlith
