/*
 * Finds the screen that holds a global pixel and converts the pixel to logical coordinates by
 * scaling only its offset from that screen's corner.
 */
#include "platform/ScreenPixels.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace vorlith::screenPixels {

QScreen* screenHolding(const QPoint& pixel)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        // A screen 1280 points wide at scale 1.5 spans 1920 pixels from the same corner.
        const QRect pixels(logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize());
        if (pixels.contains(pixel))
            return screen;
    }
    return nullptr;
}

std::optional<QPoint> toLogical(const QPoint& pixel)
{
    const QScreen* screen = screenHolding(pixel);
    if (!screen)
        return std::nullopt;
    const QPoint corner = screen->geometry().topLeft();
    // A pixel 960 to the right of the corner, at scale 1.5, lands 640 points to the right; toPoint
    // rounds.
    return corner + (QPointF(pixel - corner) / screen->devicePixelRatio()).toPoint();
}

} // namespace vorlith::screenPixels
