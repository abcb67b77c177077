/*
 * Chooses between the X11 capture platform and one that refuses every capture. The choice depends
 * on the environment and Qt's platform name. The parameterised overloads take these as arguments;
 * the others read the process's own environment and QGuiApplication::platformName().
 */
#include "platform/CapturePlatformFactory.h"

#include "platform/UnavailableCapturePlatform.h"
#include "platform/x11/X11CapturePlatform.h"

#include <QGuiApplication>

namespace vorlith::CapturePlatformFactory {

bool isWaylandSession(const QProcessEnvironment& environment, const QString& platformName)
{
    // Any one test is enough. For example, with WAYLAND_DISPLAY empty and XDG_SESSION_TYPE "x11",
    // a platform name of "offscreen" still counts, because only "xcb" passes. A session type of
    // "Wayland" matches regardless of case.
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           platformName != QLatin1String("xcb");
}

bool isWaylandSession()
{
    return isWaylandSession(QProcessEnvironment::systemEnvironment(), QGuiApplication::platformName());
}

std::shared_ptr<CapturePlatform> make(const QProcessEnvironment& environment, const QString& platformName)
{
    if (isWaylandSession(environment, platformName))
        return std::make_shared<UnavailableCapturePlatform>();
    return std::make_shared<X11CapturePlatform>();
}

std::shared_ptr<CapturePlatform> make()
{
    return make(QProcessEnvironment::systemEnvironment(), QGuiApplication::platformName());
}

} // namespace vorlith::CapturePlatformFactory
