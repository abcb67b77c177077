/*
 * Paints a flat push button as a brand-coloured rounded rectangle of radius 7, with its title
 * centred in semibold. The shared focus ring is added when the keyboard brought the focus. The
 * fill follows the enabled and pressed states through `fillColor`.
 */
#include "app/base/panel/PanelPrimaryButton.h"

#include "app/base/InterfaceColors.h"
#include "app/base/InterfaceFonts.h"
#include "app/base/panel/PanelControlDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vorlith {

PanelPrimaryButton::PanelPrimaryButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setFont(InterfaceFonts::system(12));
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
}

QColor PanelPrimaryButton::fillColor() const
{
    // Disabled wins over pressed: a disabled button shows `brandDisabled` even while down.
    if (!isEnabled())
        return InterfaceColors::brandDisabled();
    return isDown() ? InterfaceColors::brandPressed() : InterfaceColors::brand();
}

void PanelPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(path, fillColor());

    // `pixelSize` is -1 for a font sized in points; the title then uses 12.
    const int size = font().pixelSize() > 0 ? font().pixelSize() : 12;
    const QFont title = InterfaceFonts::system(size, InterfaceFonts::Weight::semibold);
    const QFontMetricsF metrics(title);
    const QSizeF extent(metrics.horizontalAdvance(text()), metrics.height());
    painter.setFont(title);
    painter.setPen(panelControlDrawing::titleColor(isEnabled()));
    // The box is the title's own extent centred in the button, and TextDontClip lets a title wider
    // than the button spill past both sides instead of being cut.
    painter.drawText(QRectF(QPointF((width() - extent.width()) / 2, (height() - extent.height()) / 2), extent),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text());

    if (panelControlDrawing::showsFocusRing(*this))
        panelControlDrawing::focusRing(painter, rect(), 7);
}

} // namespace vorlith
