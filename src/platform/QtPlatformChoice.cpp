/*
 * Turns any QT_QPA_PLATFORM value into xcb, and keeps an xcb choice that carries its own options
 * as written.
 */
#include "platform/QtPlatformChoice.h"

namespace vorlith::QtPlatformChoice {

QByteArray forX11Display(const QByteArray& named)
{
    const QByteArray trimmed = named.trimmed();
    if (trimmed == "xcb" || trimmed.startsWith("xcb:"))
        return trimmed;
    // Empty, wayland, "wayland;xcb" and offscreen all end up here.
    return QByteArrayLiteral("xcb");
}

} // namespace vorlith::QtPlatformChoice
