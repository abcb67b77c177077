#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace vorlith::panelControlDrawing {

// The panel controls draw their title and image at this opacity while disabled.
inline constexpr double disabledOpacity = 0.4;

// The secondary look shared by the secondary button and the pop-up: a rounded rectangle
// (radius 6) on `rect` inset by 0.5, filled `hover` when highlighted (pressed) else
// `panelBody`, outlined 1 wide in `groupBorder`.
void background(QPainter& painter, const QRectF& rect, bool highlighted);

// The keyboard-focus ring: 2 wide, `focus` at 50 %, inside `bounds`, on a rounded rectangle of
// the control's own corner radius.
void focusRing(QPainter& painter, const QRectF& bounds, double radius);

// Whether a control draws its focus ring: it has the keyboard and its window is being worked
// from the keyboard (Tab or Backtab moved the focus there). The control a window gives the
// keyboard to as it opens, or a click, shows none until then.
[[nodiscard]] bool showsFocusRing(const QWidget& control);

// `ink`, at full alpha when enabled, at 40 % when disabled.
[[nodiscard]] QColor titleColor(bool enabled);

} // namespace vorlith::panelControlDrawing
