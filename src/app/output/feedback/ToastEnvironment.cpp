#include "app/output/feedback/ToastEnvironment.h"

#include "platform/CapturePlatformFactory.h"
#include "platform/FloatingWindowsFactory.h"

#include <QtGlobal>

namespace vorlith {

ToastEnvironment ToastEnvironment::standard()
{
    return {FloatingWindowsFactory::make(), ScreenLookup::system(CapturePlatformFactory::make()), standardTiming()};
}

ToastEnvironment::Timing ToastEnvironment::standardTiming()
{
    Timing timing;
    // Set only by tests that read a finished toast off the screen: on a loaded machine that
    // reading can take longer than the toast stands, so there it stays until dismissed.
    if (qEnvironmentVariableIsSet("VORLITH_TEST_TOASTS_STAY")) {
        timing.successLifetime = std::chrono::hours(1);
        timing.noticeLifetime = std::chrono::hours(1);
    }
    return timing;
}

} // namespace vorlith
