/*
 * Turns the image window's own mouse, wheel and key events, and the pointer calls forwarded from
 * the panels around it, into actions on the pin's controller. A left press arms a gesture by
 * recording the global press point, the viewport at that moment and the handle under the pointer.
 * Each drag passes the offsets from the press to pinGesture::dragged and applies the viewport it
 * returns. A release, or Esc, disarms the gesture. While a gesture is armed, its cursor is also
 * the application's override cursor, which is popped on disarm and in the destructor.
 */
#include "app/pins/PinContentView.h"

#include "app/editor/EditorCursors.h"
#include "app/editor/EditorDocument.h"
#include "app/editor/WheelZoom.h"
#include "app/pins/PinGesture.h"
#include "app/pins/PinResizeRegion.h"
#include "app/pins/PinWindowController.h"
#include "platform/x11/X11KeyCodes.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWheelEvent>

namespace vorlith {

namespace {

// The local position fills the last field, so handleAt reads it directly instead of converting the
// global point; moves and enters pass a click count of 0.
PinPointer pointerOf(const QSinglePointEvent& event, int clickCount)
{
    return {event.globalPosition(), event.buttons(), clickCount, event.position()};
}

} // namespace

PinContentView::PinContentView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

PinContentView::~PinContentView()
{
    // Restores the override cursor only if this view pushed one, so the application's cursor stack
    // stays balanced.
    popOverrideCursor();
}

bool PinContentView::live() const
{
    return controller && !controller->isBlocked();
}

std::optional<SelectionHandle> PinContentView::handleAt(const PinPointer& pointer) const
{
    // The image window's own events say where they lie in it, as the server placed it. The
    // panels around it stand where the pin's viewport puts them, beside the image it shows.
    QPointF local;
    // With no local position, the global point is taken relative to the viewport's screen origin:
    // global (500,300) with origin (400,200) gives (100,100), which is then tested against the
    // rect (0,0,width,height).
    if (pointer.inImage)
        local = *pointer.inImage;
    else if (controller)
        local = pointer.global - toQPointF(controller->viewport().screenOrigin());
    else
        return std::nullopt;
    return PinResizeRegion::handle(Point{local.x(), local.y()}, Rect(0, 0, width(), height()));
}

QCursor PinContentView::cursorFor(const std::optional<SelectionHandle>& handle)
{
    if (!handle)
        return QCursor(Qt::ArrowCursor);
    switch (*handle) {
    case SelectionHandle::topLeft:
    case SelectionHandle::bottomRight:
        return editorCursors::diagonalDown();
    case SelectionHandle::topRight:
    case SelectionHandle::bottomLeft:
        return editorCursors::diagonalUp();
    case SelectionHandle::top:
    case SelectionHandle::bottom:
        return QCursor(Qt::SizeVerCursor);
    case SelectionHandle::left:
    case SelectionHandle::right:
        return QCursor(Qt::SizeHorCursor);
    }
    // Reached only for a value outside the enumerators.
    return QCursor(Qt::ArrowCursor);
}

void PinContentView::setGestureCursor(const std::optional<SelectionHandle>& handle)
{
    const QCursor shape = cursorFor(handle);
    setCursor(shape);
    // The pointer may leave the image during a drag (a fast move, a shrinking pin): the cursor
    // of the gesture stays with it until the release.
    if (m_dragStart) {
        // Changing the cursor instead of pushing it again keeps one stack entry per gesture, so
        // the single restore in popOverrideCursor clears it.
        if (m_overrideCursor)
            QGuiApplication::changeOverrideCursor(shape);
        else
            QGuiApplication::setOverrideCursor(shape);
        m_overrideCursor = true;
    }
}

void PinContentView::popOverrideCursor()
{
    // The exchange makes a second call do nothing.
    if (std::exchange(m_overrideCursor, false))
        QGuiApplication::restoreOverrideCursor();
}

void PinContentView::disarm()
{
    m_dragStart.reset();
    m_originalViewport.reset();
    m_resizeHandle.reset();
    popOverrideCursor();
}

// --- The pointer ---

void PinContentView::pinMouseDown(const PinPointer& pointer)
{
    if (!live() || controller->isEditing)
        return;
    // bringToFront may destroy this view or block the pin, so the guard and live() are checked
    // again before the controller is used.
    const QPointer<PinContentView> self(this);
    const bool front = controller->bringToFront();
    if (!self || !front || !live())
        return;
    controller->activateControls();
    controller->makeKey();
    // A double click only asks for edit mode with the document's id; it arms no gesture.
    if (pointer.clickCount == 2) {
        if (controller->onRequestEdit)
            controller->onRequestEdit(controller->document().id());
        return;
    }
    m_dragStart = Point{pointer.global.x(), pointer.global.y()};
    m_originalViewport = controller->viewport();
    m_resizeHandle = handleAt(pointer);
    setGestureCursor(m_resizeHandle);
}

void PinContentView::pinMouseDragged(const PinPointer& pointer)
{
    if (!live() || !m_dragStart || !m_originalViewport)
        return;
    // The offsets run from the press, not from the previous move, and each drag starts again from
    // the viewport stored at the press; when dragged returns none, nothing is applied.
    const double dx = pointer.global.x() - m_dragStart->x;
    const double dy = pointer.global.y() - m_dragStart->y;
    if (const std::optional<DocumentViewport> next = pinGesture::dragged(
            *m_originalViewport, m_resizeHandle, dx, dy, controller->viewport().documentRect()))
        controller->apply(*next);
}

void PinContentView::pinMouseUp(const PinPointer& pointer)
{
    // Read before disarm clears it, so gestureEnded is called only when a gesture was really
    // armed.
    const bool armed = m_dragStart.has_value();
    disarm();
    setCursor(cursorFor(handleAt(pointer)));
    if (armed && controller)
        controller->gestureEnded();
}

void PinContentView::pinMouseMoved(const PinPointer& pointer)
{
    if (!live() || controller->isEditing)
        return;
    controller->setHovered(true);
    if (controller)
        setCursor(cursorFor(handleAt(pointer)));
}

void PinContentView::cancelGesture()
{
    if (!m_dragStart)
        return;
    // Copied before disarm resets it, so the drag can be put back to where it started.
    const std::optional<DocumentViewport> original = m_originalViewport;
    disarm();
    if (original && controller)
        controller->apply(*original);
    setCursor(Qt::ArrowCursor);
    if (controller)
        controller->gestureEnded();
}

void PinContentView::pinMenuRequested(const PinPointer& pointer)
{
    if (controller)
        controller->showContextMenu(pointer.global.toPoint());
}

void PinContentView::mousePressEvent(QMouseEvent* event)
{
    // Every mouse event is accepted, so none passes to the parent window, even when nothing acts
    // on it.
    event->accept();
    if (event->button() == Qt::RightButton)
        pinMenuRequested(pointerOf(*event, 1));
    else if (event->button() == Qt::LeftButton)
        pinMouseDown(pointerOf(*event, 1));
}

void PinContentView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        pinMouseDown(pointerOf(*event, 2));
}

void PinContentView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (event->buttons() & Qt::LeftButton)
        pinMouseDragged(pointerOf(*event, 0));
    else
        pinMouseMoved(pointerOf(*event, 0));
}

void PinContentView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        pinMouseUp(pointerOf(*event, 1));
}

void PinContentView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    pinMouseMoved({event->globalPosition(), event->buttons(), 0, event->position()});
}

void PinContentView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (controller)
        controller->updateHover();
}

void PinContentView::wheelEvent(QWheelEvent* event)
{
    // Outside edit mode the wheel is handled here; in edit mode, or for a blocked pin, it goes on
    // to QWidget's default handling.
    if (!live() || controller->isEditing) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    // When activation is refused the zoom is dropped, though the event stays accepted.
    if (!controller->requestActivation())
        return;
    if (const std::optional<double> factor = wheelZoom::factor(event->pixelDelta(), event->angleDelta()))
        controller->scale(*factor, Point{event->globalPosition().x(), event->globalPosition().y()});
}

void PinContentView::keyPressEvent(QKeyEvent* event)
{
    if (!live()) {
        // Accepted even when dropped, so keys never reach the parent while the pin is blocked.
        event->accept(); // dropped
        return;
    }
    // Esc is matched by its X11 native scan code, not by Qt's key value.
    if (event->nativeScanCode() == X11KeyCodes::escape) {
        event->accept();
        cancelGesture();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinContentView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu opens on the right press itself.
    event->accept();
}

QRegion PinContentView::roundedRegion(const QSize& size)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), cornerRadius, cornerRadius);
    // The mask region is the rounded rect's fill polygon, with corners of cornerRadius.
    return QRegion(body.toFillPolygon().toPolygon());
}

} // namespace vorlith
