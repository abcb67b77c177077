// EditorHostView: the mouse. Hovering picks a window before the first commit and shows what a
// press would grab; a press starts one gesture (pick or drag out the selection, move or
// resize it, draw a mark, move, resize or re-point a mark, move a pin), drags carry it on and
// the release commits it through the document's memory gate. Marker placements, text and
// double clicks act at the press.
#include "rendering/AnnotationRenderer.h"

#include "app/editor/EditorHostView.h"
#include "app/editor/KeyWindow.h"
#include "app/editor/LiveInk.h"

#include "app/editor/EditorCursors.h"
#include "app/editor/EditorDocument.h"
#include "app/editor/EditorLayout.h"
#include "app/editor/PointerGeometry.h"
#include "app/editor/chrome/CaptureHint.h"
#include "app/editor/chrome/CaptureLoupeView.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/output/OutputService.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace vorlith {

namespace {

bool isLine(const Annotation& mark)
{
    // Lines and arrows are re-pointed by their endpoints, while every other mark is resized
    // through box handles.
    return mark.kind == Annotation::Kind::line || mark.kind == Annotation::Kind::arrow;
}

std::optional<Annotation::Kind> drawnKind(CaptureTool tool, Shape shapeKind)
{
    // Only drawing tools map to a mark kind, and any other tool gives nullopt, which beginNewMark
    // guards against.
    switch (tool) {
    case CaptureTool::shape: return shape::annotationKind(shapeKind);
    case CaptureTool::arrow: return Annotation::Kind::arrow;
    case CaptureTool::highlight: return Annotation::Kind::highlight;
    case CaptureTool::pen: return Annotation::Kind::pen;
    case CaptureTool::mosaic: return Annotation::Kind::mosaic;
    default: return std::nullopt;
    }
}

// The mark with this id put into the marks in place, or on top.
void putMark(std::vector<Annotation>& marks, const Annotation& mark)
{
    // Matching is by id. An existing mark is replaced in place, keeping its stacking order, and a
    // new one is appended on top.
    const auto found = std::find_if(marks.begin(), marks.end(), [&](const Annotation& a) { return a.id == mark.id; });
    if (found != marks.end())
        *found = mark;
    else
        marks.push_back(mark);
}

} // namespace

// --- Qt's events ---

EditorHostView::PointerEvent EditorHostView::pointerEvent(const QMouseEvent& event, int clickCount)
{
    // clickCount is 2 only when mouseDoubleClickEvent builds the event.
    return PointerEvent{event.position(), event.globalPosition(), clickCount};
}

void EditorHostView::mouseMoveEvent(QMouseEvent* event)
{
    // While the primary button is held the pointer drags; otherwise it hovers.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(pointerEvent(*event));
    else
        mouseMoved(pointerEvent(*event));
}

void EditorHostView::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button ends a gesture. Other buttons go to the base class.
    if (event->button() == Qt::LeftButton)
        mouseUp(pointerEvent(*event));
    else
        QWidget::mouseReleaseEvent(event);
}

void EditorHostView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click as this event instead of a press.
    if (event->button() == Qt::LeftButton)
        mouseDown(pointerEvent(*event, 2));
    else
        QWidget::mouseDoubleClickEvent(event);
}

void EditorHostView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Entering is fed as a single-click pointer event and then handled as a hover.
    mouseEntered(PointerEvent{event->position(), event->globalPosition(), 1});
}

void EditorHostView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseExited();
}

// --- Points ---

Point EditorHostView::unclampedPoint(const PointerEvent& event) const
{
    // The view position is mapped back through the inverse of documentToView. It is not clamped,
    // so it can lie outside the image, which is what lets the loupe hide there.
    return toPoint(documentToView().inverted().map(event.position));
}

Point EditorHostView::pointerPoint(const PointerEvent& event) const
{
    // An empty source geometry yields the default point. Otherwise the point is clamped into
    // bounds, so gestures never reach outside the image.
    return m_record->source().geometry.bounds().isEmpty() ? Point{}
                                                           : pointerGeometry::clampedInto(bounds(), unclampedPoint(event));
}

// --- Hit testing ---

std::optional<SelectionHandle> EditorHostView::selectionHandle(const Point& at) const
{
    // Selection handles exist only after the first commit and never on a pin.
    const std::optional<Rect> selection = m_record->session.selection();
    if (m_isPinned || !hasDocument() || !selection)
        return std::nullopt;
    return pointerGeometry::selectionHandleAt(*selection, at);
}

std::optional<Annotation> EditorHostView::markAt(const Point& p) const
{
    const std::vector<Annotation>& marks = m_record->session.annotations();
    // Tolerance is converted to document units. At a view scale of 2, a tolerance of 6 view pixels
    // becomes 3 document units.
    const double tolerance = pointerGeometry::markTolerance / viewScale();
    // Marks are walked in reverse, so the topmost mark wins. The mark being edited as text is
    // skipped.
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        if (m_text.editingID && mark->id == *m_text.editingID)
            continue;
        if (mark->hitTest(p, tolerance))
            return *mark;
    }
    return std::nullopt;
}

std::optional<std::pair<Annotation, int>> EditorHostView::markHandle(const Point& at) const
{
    const std::vector<Annotation>& marks = m_record->session.annotations();
    // The reach scales the same way as the tolerance. The first handle within reach on the topmost
    // mark showing handles wins, returned with its index.
    const double reach = pointerGeometry::markHandleReach / viewScale();
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        if (!showsMarkHandles(*mark))
            continue;
        const std::vector<Point> handles = markHandles(*mark);
        for (int i = 0; i < int(handles.size()); ++i)
            if (distance(handles[size_t(i)], at) <= reach)
                return std::pair(*mark, i);
    }
    return std::nullopt;
}

// --- Cursors and focus ---

void EditorHostView::setResizeCursor(SelectionHandle handle)
{
    // Opposite corners share a diagonal cursor, and edge handles use the vertical or horizontal
    // resize cursor.
    switch (handle) {
    case SelectionHandle::topLeft:
    case SelectionHandle::bottomRight: setCursor(editorCursors::diagonalDown()); break;
    case SelectionHandle::topRight:
    case SelectionHandle::bottomLeft: setCursor(editorCursors::diagonalUp()); break;
    case SelectionHandle::top:
    case SelectionHandle::bottom: setCursor(Qt::SizeVerCursor); break;
    case SelectionHandle::left:
    case SelectionHandle::right: setCursor(Qt::SizeHorCursor); break;
    }
}

void EditorHostView::setToolCursor()
{
    switch (m_record->tool) {
    case CaptureTool::text: setCursor(Qt::IBeamCursor); break;
    case CaptureTool::pen: setCursor(editorCursors::penCursor()); break;
    // On a pin the select tool shows an open hand because a press there drags the pin.
    case CaptureTool::select: setCursor(m_isPinned ? Qt::OpenHandCursor : Qt::ArrowCursor); break;
    default: setCursor(Qt::CrossCursor); break;
    }
}

void EditorHostView::makeKeyAndFirstResponder()
{
    // Focus is taken only if the window actually became key.
    if (!makeKeyWindow(this))
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
}

// --- Repaint of marks ---

void EditorHostView::updateDocumentRect(const Rect& rect)
{
    // The document rect is mapped to the view, aligned outward to whole pixels and then widened by
    // one pixel on every side.
    update(toQRectF(toView(rect)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void EditorHostView::markChanged(const Annotation& before, const Annotation& after, bool drawnLive)
{
    const double u = unit();
    // The old and new extents are united so that both the vacated area and the newly covered area
    // repaint.
    const Rect changed = pointerGeometry::markDamage(before, u).united(pointerGeometry::markDamage(after, u));
    // The handles move now; the ink too when it is drawn live, else when the composite arrives.
    if (!drawnLive)
        m_pointer.pendingDamage = m_pointer.pendingDamage ? m_pointer.pendingDamage->united(changed) : changed;
    updateDocumentRect(changed);
}

void EditorHostView::requestDragPreview()
{
    // The callback holds a QPointer because the view may be gone when it runs. On success,
    // exchange repaints the pending damage exactly once and clears it.
    m_record->compositor().requestPreview(
        visibleMarks(), [self = QPointer<EditorHostView>(this)](const CompositeRenderer::PreviewResult& result) {
            if (!self)
                return;
            if (!result.succeeded()) {
                self->previewCompletion()(result);
                return;
            }
            if (const std::optional<Rect> damage = std::exchange(self->m_pointer.pendingDamage, std::nullopt))
                self->updateDocumentRect(*damage);
        });
}

void EditorHostView::hoverChanged(const std::optional<QUuid>& hovered,
                                  const std::optional<std::pair<QUuid, int>>& endpoint)
{
    // The ids of marks whose hover or endpoint state differs between the given values and the
    // current members are collected, both old and new. Callers therefore pass the previous values
    // after updating the members.
    std::vector<QUuid> changed;
    if (hovered != m_pointer.hoveredID) {
        if (hovered)
            changed.push_back(*hovered);
        if (m_pointer.hoveredID)
            changed.push_back(*m_pointer.hoveredID);
    }
    if (endpoint != m_pointer.hoveredEndpoint) {
        if (endpoint)
            changed.push_back(endpoint->first);
        if (m_pointer.hoveredEndpoint)
            changed.push_back(m_pointer.hoveredEndpoint->first);
    }
    if (changed.empty())
        return;
    // Only marks still in the session repaint, so an id whose mark was removed is skipped.
    for (const Annotation& mark : m_record->session.annotations())
        if (std::find(changed.begin(), changed.end(), mark.id) != changed.end())
            updateDocumentRect(pointerGeometry::markDamage(mark, unit()));
}

// --- Hover ---

void EditorHostView::mouseEntered(const PointerEvent& event)
{
    mouseMoved(event);
}

void EditorHostView::mouseExited()
{
    // The endpoint is taken out at once. Loupe state is cleared only before the first commit and
    // outside a gesture.
    const std::optional<std::pair<QUuid, int>> endpoint = std::exchange(m_pointer.hoveredEndpoint, std::nullopt);
    if (!hasDocument() && !hasGesture()) {
        m_chrome.loupe->hide();
        m_loupe.sampledHex.reset();
        m_loupe.pointerPoint.reset();
    }
    if (pointerOverToolbar()) {
        // A pin's toolbar stands in a window of its own: leaving for it is leaving for the chrome.
        m_pointer.hoveredEndpoint = endpoint;
        pointerLeftCanvas();
        return;
    }
    hoverChanged(m_pointer.hoveredID, endpoint);
}

void EditorHostView::pointerLeftCanvas()
{
    // The canvas gets no leave event when the pointer moves onto one of its children, so the
    // chrome reports it; a mark left hovered would keep its frame and handles.
    const std::optional<QUuid> hovered = std::exchange(m_pointer.hoveredID, std::nullopt);
    const std::optional<std::pair<QUuid, int>> endpoint = std::exchange(m_pointer.hoveredEndpoint, std::nullopt);
    hoverChanged(hovered, endpoint);
}

void EditorHostView::mouseMoved(const PointerEvent& event)
{
    // Hover is frozen during gestures, output and suspension, so cursors and highlights stay as
    // the press left them.
    if (m_suspension.inputSuspended || !mayInteract() || !m_isEditingEnabled || hasGesture() || outputBusy()
        || m_record->session.isOutputLocked())
        return;
    const std::optional<QUuid> hoveredBefore = m_pointer.hoveredID;
    // The endpoint is cleared at the start and restored only by onChrome, so every other path
    // repaints it as no longer hovered.
    const std::optional<std::pair<QUuid, int>> endpointBefore = std::exchange(m_pointer.hoveredEndpoint, std::nullopt);
    const auto redraw = [&] { hoverChanged(hoveredBefore, endpointBefore); };
    const auto onChrome = [&] {
        m_pointer.hoveredEndpoint = endpointBefore;
        pointerLeftCanvas();
    };
    const Point p = pointerPoint(event);

    // A pin's toolbar lives in its own window, so it is hit-tested in global coordinates.
    if (m_isPinned && !m_chrome.toolbar->isHidden() && m_chrome.toolbar->window()->isVisible()
        && toolbarGlobalFrame().contains(toPoint(event.globalPosition)))
        return onChrome();
    const Point inView = toPoint(event.position);
    // The hint pill and an unpinned toolbar are children of the view, so they are hit-tested in
    // view coordinates.
    const bool overPill = m_chrome.captureHint->isVisible() && toRect(QRectF(m_chrome.captureHint->geometry())).contains(inView);
    const bool overToolbar = !m_isPinned && m_chrome.toolbar->isVisible() && toolbarFrameInView().contains(inView);
    if (overPill || overToolbar) {
        setCursor(Qt::ArrowCursor);
        return onChrome();
    }
    // While typing, hover does not change. Only the endpoint cleared above is repainted.
    if (m_text.textEditor)
        return redraw();

    // Focus follows the pointer only when no strip text input holds it.
    if (makeKeyWindow(this) && !hasActiveTextInput() && !hasFocus())
        setFocus(Qt::MouseFocusReason);

    // Candidates are tried in order and the first one containing the point wins. If
    // setNeedsDisplay reports failure, nothing further runs.
    if (!hasDocument()) {
        // The window pick: the first window under the pointer, else the whole image.
        Rect hovered = bounds();
        for (const WindowCandidate& candidate : candidates)
            if (candidate.rect.contains(p)) {
                hovered = candidate.rect;
                break;
            }
        if (m_record->session.selection() != hovered) {
            m_record->session.setSelection(hovered);
            if (!setNeedsDisplay())
                return;
        }
        // The unclamped point is used so that the loupe hides once the pointer leaves the image.
        updateLoupe(unclampedPoint(event), false);
        setCursor(Qt::CrossCursor);
        return;
    }

    const std::optional<Rect> selection = m_record->session.selection();
    const std::optional<ToolbarPlacementModel::Temporary>& temporary = m_record->toolbarPlacement.temporary();
    // A temporarily moved toolbar returns only when it is ready, the pointer is inside the
    // selection and pending strip input flushes.
    if (temporary && temporary->returnReady && selection && selection->contains(p)
        && m_chrome.properties->flushPendingInputs()) {
        const QPointer<EditorHostView> self(this);
        restoreToolbarTemporary(); // a pin's owner places its chrome, and may end the view
        if (!self)
            return;
    }

    // Marks count as hovered only inside the selection.
    m_pointer.hoveredID.reset();
    if (selection && selection->contains(p))
        if (const std::optional<Annotation> mark = markAt(p))
            m_pointer.hoveredID = mark->id;
    // Mark handles take precedence over selection handles and mark bodies. A line handle records
    // an endpoint hover, while any other handle index picks its box handle's resize cursor.
    if (const auto handle = markHandle(p)) {
        if (isLine(handle->first)) {
            m_pointer.hoveredEndpoint = std::pair(handle->first.id, handle->second);
            setCursor(Qt::OpenHandCursor);
        } else {
            setResizeCursor(allSelectionHandles[size_t(handle->second)]);
        }
        return redraw();
    }
    // The cursor precedence is selection handle, then hovered mark, then the tool's own cursor.
    if (const std::optional<SelectionHandle> handle = selectionHandle(p))
        setResizeCursor(*handle);
    else if (m_pointer.hoveredID)
        setCursor(Qt::OpenHandCursor);
    else
        setToolCursor();
    redraw();
}

// --- Press ---

void EditorHostView::mouseDown(const PointerEvent& event)
{
    // Presses are refused during a toolbar drag or when pending strip input cannot flush, so no
    // gesture starts on stale properties.
    if (m_suspension.inputSuspended || !mayInteract() || !m_isEditingEnabled || outputBusy()
        || m_record->session.isOutputLocked() || isDraggingToolbar() || !m_chrome.properties->flushPendingInputs())
        return;
    // A pressed endpoint stops showing as hovered, because the press takes it over.
    if (const auto endpoint = std::exchange(m_pointer.hoveredEndpoint, std::nullopt))
        hoverChanged(m_pointer.hoveredID, endpoint);
    // The press that ends typing is used up by the commit and starts nothing.
    if (m_text.textEditor) {
        commitText(); // the press only ends the typing
        return;
    }
    makeKeyAndFirstResponder();
    const Point p = pointerPoint(event);
    // didDrag is reset at every press and set by mouseDragged. mouseUp uses it to tell a click
    // from a drag.
    m_pointer.didDrag = false;
    if (m_record->toolbarPlacement.temporary()) {
        const QPointer<EditorHostView> self(this);
        restoreToolbarTemporary();
        if (!self)
            return;
    }
    m_chrome.feedback->hide();
    m_chrome.retryButton->hide();

    const std::optional<Rect> selection = m_record->session.selection();
    // Before a document exists, every press starts a Select that carries the previous selection so
    // it can be restored.
    if (!hasDocument() || !selection) {
        setGesture(gesture::Select{p, selection});
        refresh();
        return;
    }
    const Rect sel = *selection;

    // A mark handle is taken only inside the selection. The mark is selected and its style chosen,
    // and nothing continues if refresh reports failure.
    if (const auto handle = markHandle(p); handle && sel.contains(p)) {
        const auto& [mark, index] = *handle;
        m_record->selectedMarkID = mark.id;
        chooseStyle(mark);
        if (!refresh())
            return;
        if (isLine(mark)) {
            setGesture(gesture::Endpoint{index, mark});
            setCursor(Qt::ClosedHandCursor);
            return;
        }
        const SelectionHandle grabbed = allSelectionHandles[size_t(index)];
        // The grab offset keeps the handle from jumping. A handle at (100,50) pressed at (102,49)
        // gives an offset of (2,-1), so a drag to (150,80) moves the handle to (148,81).
        setGesture(gesture::MarkResize{grabbed, mark, p - handlePoint(grabbed, mark.bounds())});
        return;
    }

    // Selection handles come after mark handles, so a mark handle on the selection edge wins.
    if (const std::optional<SelectionHandle> handle = selectionHandle(p)) {
        beginSelectionGeometry(ToolbarPlacementModel::GeometryGesture::resize);
        setGesture(gesture::Resize{*handle, sel});
        return;
    }

    if (sel.contains(p)) {
        if (const std::optional<Annotation> mark = markAt(p)) {
            m_record->selectedMarkID = mark->id;
            chooseStyle(*mark);
            // A double click on text reopens it for editing at the mark's origin. On a number
            // marker it switches to the number tool and focuses the number field, but only if
            // refresh succeeds.
            if (event.clickCount == 2 && mark->kind == Annotation::Kind::text) {
                beginText(mark->bounds().origin, *mark);
                return;
            }
            if (event.clickCount == 2 && mark->kind == Annotation::Kind::number) {
                m_record->tool = CaptureTool::number;
                m_chrome.propertiesOpen = true;
                if (refresh())
                    m_chrome.properties->focusNumberInput();
                return;
            }
            // Any other press on a mark starts moving it.
            setGesture(gesture::MarkMove{p, *mark});
            setCursor(Qt::ClosedHandCursor);
            refresh();
            return;
        }
    }

    // A press that hits no mark deselects. The hover is cleared, and the previously selected mark
    // is repainted without its handles.
    const std::optional<QUuid> selected = std::exchange(m_record->selectedMarkID, std::nullopt);
    const std::optional<QUuid> hovered = m_pointer.hoveredID;
    m_pointer.hoveredID.reset();
    hoverChanged(hovered, m_pointer.hoveredEndpoint);
    if (selected)
        for (const Annotation& mark : m_record->session.annotations())
            if (mark.id == *selected)
                updateDocumentRect(pointerGeometry::markDamage(mark, unit()));

    if (sel.contains(p)) {
        // Inside the selection the tool decides: text opens an editor, number places a marker, and
        // drawing tools start a mark. Select falls through to moving.
        switch (m_record->tool) {
        case CaptureTool::text: beginText(p, std::nullopt); return;
        case CaptureTool::number: placeMarker(p); return;
        case CaptureTool::select: break;
        default: beginNewMark(p); return;
        }
        // With the select tool a pin moves its window in global coordinates, while an unpinned
        // view moves the selection.
        if (m_isPinned) {
            setGesture(gesture::PinMove{toPoint(event.globalPosition)});
            refresh();
            return;
        }
        beginSelectionGeometry(ToolbarPlacementModel::GeometryGesture::move);
        setGesture(gesture::Move{p, sel});
        refresh();
        return;
    }
    // On a pin, a press outside the selection starts nothing.
    if (m_isPinned)
        return;
    // A drag outside starts a new selection; a plain click changes nothing.
    setGesture(gesture::Select{p, sel});
    refresh();
}

void EditorHostView::beginSelectionGeometry(ToolbarPlacementModel::GeometryGesture kind)
{
    // Without a placement context the toolbar placement is left untouched. Otherwise any pending
    // return of the toolbar is stopped before the geometry gesture begins.
    const std::optional<PlacementContext> context = placementContext();
    if (!context)
        return;
    m_chrome.returnTimer.stop();
    m_chrome.returnToken.reset();
    m_record->toolbarPlacement.beginGeometry(kind, context->selection, context->frame);
}

void EditorHostView::beginNewMark(const Point& p)
{
    const std::optional<Annotation::Kind> kind = drawnKind(m_record->tool, m_record->shapeKind);
    // The assert catches a non-drawing tool in debug builds, and the early return guards release
    // builds.
    Q_ASSERT(kind);
    if (!kind)
        return;
    Annotation mark;
    mark.id = QUuid::createUuid();
    mark.kind = *kind;
    mark.points = {p, p};
    mark.style = m_record->styles.value(m_record->tool, fallbackStyle());
    // Both points start at the press, so the mark has zero length until the first drag extends it.
    mark.number = 1;
    // The mark joins the draft at the first drag: a click draws nothing.
    setGesture(gesture::Draw{mark});
    updateDocumentRect(pointerGeometry::markDamage(mark, unit()));
}

void EditorHostView::placeMarker(const Point& p)
{
    // The marker is added to a copy. The record changes only if addNumber succeeds and the memory
    // check allows it.
    EditorSession copy = m_record->session;
    const AnnotationStyle style = m_record->styles.value(CaptureTool::number, fallbackStyle());
    // The style's font size is used as the diameter only when a number style was stored. Otherwise
    // the diameter is 24.
    const double diameter = m_record->styles.contains(CaptureTool::number) ? style.fontSize : 24;
    // A failed addNumber shows feedback and leaves the session untouched. The view is refreshed
    // only if the feedback is shown.
    if (!copy.addNumber(p, diameter, style)) {
        if (showFeedback(QStringLiteral("已到999，请设置下一编号")))
            refresh();
        return;
    }
    if (m_record->canCommitSession) {
        const QPointer<EditorHostView> self(this);
        // The memory check may end the view, so the QPointer is tested before anything else
        // touches it.
        const bool allowed = m_record->canCommitSession(copy);
        if (!self)
            return;
        if (!allowed) {
            showFeedback(QStringLiteral("内存预算不足，已有内容已保留。"));
            return;
        }
    }
    m_record->session = std::move(copy);
    m_record->selectedMarkID.reset();
    m_pointer.hoveredID.reset();
    // onContentChanged is sent only after the marks render.
    if (renderMarks())
        notify(onContentChanged);
}

// --- Drag ---

void EditorHostView::mouseDragged(const PointerEvent& event)
{
    if (m_suspension.inputSuspended || !mayInteract() || outputBusy() || m_record->session.isOutputLocked()
        || !m_pointer.gesture)
        return;
    const Point p = pointerPoint(event);
    const CaptureGeometry& geometry = m_record->source().geometry;
    EditorSession& session = m_record->session;
    // Copied: the handlers below replace the gesture.
    const EditorGesture current = *m_pointer.gesture;

    if (const auto* pin = std::get_if<gesture::PinMove>(&current)) {
        const Point pointer = toPoint(event.globalPosition);
        // A pin move starts only past the threshold and only if onPinMoveBegan accepts. A missing
        // callback counts as a refusal and drops the gesture.
        if (!m_pointer.pinMoveStarted) {
            if (distance(pointer, pin->start) < pointerGeometry::pinMoveThreshold)
                return;
            const QPointer<EditorHostView> self(this);
            const bool accepted = onPinMoveBegan && onPinMoveBegan();
            if (!self)
                return;
            if (!accepted) {
                setGesture(std::nullopt);
                return;
            }
            m_pointer.pinMoveStarted = true;
        }
        setCursor(Qt::ClosedHandCursor);
        // The offset is measured from the press, not from the previous event, so each notification
        // carries the total movement.
        const Point offset = pointer - pin->start;
        notify(onPinMoved, Size{offset.x, offset.y});
        return;
    }

    bool marksChanged = false;
    if (const auto* select = std::get_if<gesture::Select>(&current)) {
        // didDrag becomes true once the threshold is crossed and stays true, so the selection
        // keeps following even if the pointer comes back near the start.
        if (distance(p, select->start) >= pointerGeometry::dragThreshold)
            m_pointer.didDrag = true;
        if (m_pointer.didDrag)
            session.setSelection(geometry.selection(select->start, p));
        if (!hasDocument())
            updateLoupe(unclampedPoint(event), true);
    } else if (const auto* move = std::get_if<gesture::Move>(&current)) {
        m_pointer.didDrag = true;
        // The delta from the press is applied to the selection as it was at the press, so repeated
        // events never accumulate.
        const Point delta = p - move->start;
        session.setSelection(geometry.moving(move->selection, Size{delta.x, delta.y}));
    } else if (const auto* resize = std::get_if<gesture::Resize>(&current)) {
        m_pointer.didDrag = true;
        session.setSelection(resizing(resize->handle, resize->selection, p, geometry));
    } else if (const auto* draw = std::get_if<gesture::Draw>(&current)) {
        m_pointer.didDrag = true;
        if (!drawTo(*draw, p))
            return;
        marksChanged = true;
    } else {
        m_pointer.didDrag = true;
        std::optional<Annotation> before;
        std::optional<Annotation> after;
        if (const auto* markMove = std::get_if<gesture::MarkMove>(&current)) {
            const Point delta = p - markMove->start;
            before = markMove->mark;
            after = markMove->mark.moved(Size{delta.x, delta.y});
        } else if (const auto* markResize = std::get_if<gesture::MarkResize>(&current)) {
            before = markResize->mark;
            after = markResize->mark.resized(markResize->handle, p - markResize->grabOffset, geometry,
                                             &AnnotationRenderer::textBounds);
        } else if (const auto* endpoint = std::get_if<gesture::Endpoint>(&current)) {
            before = endpoint->mark;
            after = pointerGeometry::withEndpoint(endpoint->mark, endpoint->index, p);
        }
        Q_ASSERT(before && after);
        // What is on screen now: the mark as the previous step left it in the draft.
        const auto& marks = session.annotations();
        const auto shown = std::find_if(marks.begin(), marks.end(), [&](const Annotation& a) { return a.id == after->id; });
        markChanged(shown != marks.end() ? *shown : *before, *after);
        replace(*after);
        marksChanged = true;
    }

    if (marksChanged) {
        // Ink drawn live needs no preview until the release commits it.
        if (!std::holds_alternative<gesture::Draw>(current) || !LiveInk::draws(std::get<gesture::Draw>(current).mark.kind))
            requestDragPreview();
        positionControls();
        return;
    }
    // Selection gestures change no marks and only repaint.
    setNeedsDisplay();
}

bool EditorHostView::drawTo(gesture::Draw draw, const Point& p)
{
    EditorSession& session = m_record->session;
    const std::optional<Rect> selection = session.selection();
    const Annotation before = draw.mark;
    // The new point is clamped into the selection when one exists.
    draw.mark = pointerGeometry::extended(draw.mark, selection ? pointerGeometry::clampedInto(*selection, p) : p);
    // At a checkpoint the stroke is weighed on a trial copy. If the check refuses it, the gesture
    // ends and commitContent keeps the session as it was before this point.
    if (pointerGeometry::isPenCheckpoint(draw.mark) && m_record->canCommitSession) {
        // The stroke grows with every event; its memory is weighed only every so many points.
        EditorSession trial = session;
        std::vector<Annotation> marks = trial.annotations();
        putMark(marks, draw.mark);
        trial.setAnnotations(std::move(marks));
        if (trial.commit()) {
            const QPointer<EditorHostView> self(this);
            const bool allowed = m_record->canCommitSession(trial);
            if (!self)
                return false;
            if (!allowed) {
                // The stroke ends here; what was drawn before this point is kept if it fits.
                setGesture(std::nullopt);
                m_pointer.pendingDamage.reset();
                commitContent();
                // commitContent may end the view, so the feedback is shown only if the view
                // survives.
                if (self)
                    showFeedback(QStringLiteral("内存预算不足，已停止添加笔迹，已有内容已保留。"));
                return false;
            }
        }
    }
    std::vector<Annotation> marks = session.annotations();
    putMark(marks, draw.mark);
    session.setAnnotations(std::move(marks));
    const bool live = LiveInk::draws(draw.mark.kind);
    // Live ink is told the stroke and the cached marks so that it can draw without a composite.
    if (live)
        m_pointer.liveInk.track(draw.mark, session.annotations(), m_record->compositor().cachedMarks());
    if (draw.mark.kind == Annotation::Kind::pen) {
        // A growing stroke changes only around its newest segment.
        m_record->selectedMarkID.reset();
        Annotation segment = draw.mark;
        // The damage segment runs from the previous last point to the new one. With no earlier
        // point, the new point is used twice.
        segment.points = {before.points.empty() ? draw.mark.points.back() : before.points.back(), draw.mark.points.back()};
        markChanged(segment, segment, live);
    } else {
        m_record->selectedMarkID = draw.mark.id;
        markChanged(before, draw.mark, live);
    }
    // The gesture is written back because the parameter is a copy that now holds the extended
    // mark.
    m_pointer.gesture = draw; // the edit is open already
    return true;
}

// --- Release ---

void EditorHostView::mouseUp(const PointerEvent& event)
{
    if (m_suspension.inputSuspended || !mayInteract() || outputBusy() || m_record->session.isOutputLocked()
        || !m_pointer.gesture)
        return;
    // The gesture is taken out first, so anything called below sees no press in progress.
    const EditorGesture ended = *std::exchange(m_pointer.gesture, std::nullopt);
    m_pointer.pendingDamage.reset(); // the release repaints the selection with the committed marks
    m_chrome.loupe->hide();
    EditorSession& session = m_record->session;

    // After the first commit, a click without a drag changes nothing and the edit is cancelled.
    if (std::holds_alternative<gesture::Select>(ended) && hasDocument() && !m_pointer.didDrag) {
        session.cancelEdit();
        refresh();
        return;
    }
    if (std::holds_alternative<gesture::PinMove>(ended)) {
        // pinMoveStarted is reset in every case. onPinMoveEnded is sent only if the pin actually
        // moved, and a failed notify ends the handler.
        if (std::exchange(m_pointer.pinMoveStarted, false) && !notify(onPinMoveEnded, false))
            return;
        if (refresh())
            setCursor(Qt::OpenHandCursor);
        return;
    }

    const QPointer<EditorHostView> self(this);
    if (countingSelection()) {
        // A resized text mark's resulting style becomes the text tool's style, so the next text
        // uses that size.
        if (const auto* markResize = std::get_if<gesture::MarkResize>(&ended);
            markResize && markResize->mark.kind == Annotation::Kind::text) {
            for (const Annotation& mark : session.annotations())
                if (mark.id == markResize->mark.id)
                    m_record->styles.insert(CaptureTool::text, mark.style);
        }
        const bool committed = commitContent();
        // onCommit is sent only when commitContent actually committed. Both it and the commit may
        // end the view.
        if (!self || (committed && !notify(onCommit)))
            return;
        if (const std::optional<PlacementContext> context = placementContext()) {
            m_record->toolbarPlacement.commit(context->selection, context->frame);
            if (!positionControls())
                return;
        }
    } else {
        // When the selection is not counted, the press is undone: content is restored after the
        // first commit, or the Select's prior selection is put back before it.
        if (hasDocument())
            restoreContent();
        else if (const auto* select = std::get_if<gesture::Select>(&ended))
            session.setSelection(select->selection);
        if (!self || !refresh())
            return;
    }
    // Hover is re-run at the release point to refresh the cursor and highlights for what is now
    // under the pointer.
    mouseMoved(event);
}

} // namespace vorlith
