/*
 * A transparent, unfocusable widget that turns each pointer event into a PinPointer for a target
 * held through a QPointer to its QObject. forward drops events once the target is gone or the
 * window is hidden, and afterwards shows the target's cursor here.
 */
#include "app/pins/PinResizeView.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace vorlith {

PinResizeView::PinResizeView(QWidget* parent) : QWidget(parent)
{
    // Tracking delivers moves with no button held, so hovering reaches pinMouseMoved and the
    // cursor follows the handle.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PinResizeView::setTarget(QObject* object, PinPointerTarget* target)
{
    m_object = object;
    m_target = target;
}

void PinResizeView::forward(void (PinPointerTarget::*handler)(const PinPointer&), const PinPointer& pointer)
{
    PinPointerTarget* to = target();
    if (!to || !window()->isVisible())
        return;
    (to->*handler)(pointer);
    // target() is read again: once the handler has destroyed the target's QObject, no cursor is
    // asked for.
    if ((to = target()))
        setCursor(to->pinCursor());
}

void PinResizeView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Entering counts as a move, so the cursor is set before the first motion.
    forward(&PinPointerTarget::pinMouseMoved, {event->globalPosition(), event->buttons(), 0});
}

void PinResizeView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (onPointerExit)
        onPointerExit();
}

void PinResizeView::mouseMoveEvent(QMouseEvent* event)
{
    const PinPointer pointer{event->globalPosition(), event->buttons(), 0};
    if (event->buttons() & Qt::LeftButton)
        forward(&PinPointerTarget::pinMouseDragged, pointer);
    else
        forward(&PinPointerTarget::pinMouseMoved, pointer);
}

void PinResizeView::mousePressEvent(QMouseEvent* event)
{
    // As on the image: the secondary button opens the menu, only the primary one drags.
    const PinPointer pointer{event->globalPosition(), event->buttons(), 1};
    // Other buttons are dropped; each press counts 1.
    if (event->button() == Qt::RightButton)
        forward(&PinPointerTarget::pinMenuRequested, pointer);
    else if (event->button() == Qt::LeftButton)
        forward(&PinPointerTarget::pinMouseDown, pointer);
}

void PinResizeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click reaches the target as a press counting 2; its release still counts 1.
    if (event->button() == Qt::LeftButton)
        forward(&PinPointerTarget::pinMouseDown, {event->globalPosition(), event->buttons(), 2});
}

void PinResizeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        forward(&PinPointerTarget::pinMouseUp, {event->globalPosition(), event->buttons(), 1});
}

} // namespace vorlith
