#pragma once

#include <QPoint>

#include <optional>

class QScreen;

namespace vorlith {

// Points of the window system's global pixels and of Qt's global logical coordinates. Qt keeps
// each screen's top-left corner where the window system has it and divides only the distance
// from that corner by the screen's scale.
namespace screenPixels {

// The screen holding a pixel; none off every screen.
[[nodiscard]] QScreen* screenHolding(const QPoint& pixel);
// The logical point of a pixel on a screen; none off every screen.
[[nodiscard]] std::optional<QPoint> toLogical(const QPoint& pixel);

} // namespace screenPixels

} // namespace vorlith
