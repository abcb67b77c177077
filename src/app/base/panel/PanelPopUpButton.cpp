#include "app/base/panel/PanelPopUpButton.h"

#include "app/base/InterfaceFonts.h"
#include "app/base/panel/PanelControlDrawing.h"
#include "app/base/panel/PanelSymbols.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace vorlith {

PanelPopUpButton::PanelPopUpButton(QWidget* parent) : QComboBox(parent)
{
    setFont(InterfaceFonts::system(12));
    setFocusPolicy(Qt::TabFocus);
    // After the list's own filter, so this one sees the list's keys first.
    view()->installEventFilter(this);
}

void PanelPopUpButton::showPopup()
{
    m_highlighted = true;
    update();
    // Styles that draw the list as a menu give it the application's menu palette, which a
    // dark desktop makes dark inside a light window, and fill each row from that palette
    // wherever ours leaves a role unset. The list takes ours whole, set at each opening: Qt
    // puts the menu palette back on every style or palette change.
    QPalette own = palette();
    own.setResolveMask(~QPalette::ResolveMask(0));
    view()->window()->setPalette(own);
    view()->setPalette(own);
    QComboBox::showPopup();
}

bool PanelPopUpButton::eventFilter(QObject* watched, QEvent* event)
{
    // The list closes on the shortcut check of these keys without claiming them, and the
    // window's own Return and Escape would then act too (save or close the whole window).
    if (watched == view() && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            event->accept();
    }
    return QComboBox::eventFilter(watched, event);
}

void PanelPopUpButton::hidePopup()
{
    QComboBox::hidePopup();
    m_highlighted = false;
    update();
}

QRectF PanelPopUpButton::titleRect() const
{
    const double titleHeight = QFontMetricsF(font()).height();
    return QRectF(10, (height() - titleHeight) / 2, std::max(0, width() - 34), titleHeight);
}

QRectF PanelPopUpButton::chevronRect() const
{
    return QRectF(width() - 23, height() / 2.0 - 7, 14, 14);
}

QString PanelPopUpButton::displayedTitle() const
{
    return QFontMetricsF(font()).elidedText(currentText(), Qt::ElideMiddle, titleRect().width());
}

void PanelPopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    panelControlDrawing::background(painter, rect(), m_highlighted);

    const QColor ink = panelControlDrawing::titleColor(isEnabled());
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedTitle());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(panelSymbols::chevronUpDown(chevronRect()));
    painter.restore();

    if (panelControlDrawing::showsFocusRing(*this))
        panelControlDrawing::focusRing(painter, rect(), 6);
}

} // namespace vorlith
