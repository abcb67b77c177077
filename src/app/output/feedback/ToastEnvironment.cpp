#include "app/output/feedback/ToastEnvironment.h"

#include "platform/CapturePlatformFactory.h"
#include "platform/FloatingWindowsFactory.h"

#include <QtGlobal>

namespace vorlith {

ToastEnvironment ToastEnvironment::standard()
{
    ToastEnvironment environment{FloatingWindowsFactory::make(), ScreenLookup::system(CapturePlatformFactory::make()), {}};
    // Set only by tests that read a finished toast off the screen: on a loaded machine that
    // reading can take longer than the toast stands, so there it stays until dismissed.
    if (qEnvironmentVariableIsSet("VORLITH_TEST_TOASTS_STAY")) {
        environment.timing.successLifetime = std::chrono::hours(1);
        environment.timing.noticeLifetime = std::chrono::hours(1);
    }
    return environment;
}

} // namespace vorlith
