/*
 * Keeps the open pins and arbitrates between them. `add` makes a host through `makeHost` and a
 * controller, routes the controller's and host's callbacks back into this object, and makes the
 * new pin active. Those callbacks send activation, edit, close and movement through the checks
 * here, which refuse while any pin has a gesture, an output or a suspension. Stacking is read from
 * the window kit, on its restack signal or once the current event-loop turn is over, and each pin
 * is then told the region of the pins in front of it. Hover reviews and stacking reads are
 * coalesced with a queued flag, so many requests in one turn make a single pass.
 */
#include "app/pins/PinWorkspace.h"

#include "app/editor/EditorDocument.h"
#include "app/editor/EditorHostView.h"
#include "app/pins/PinContentView.h"
#include "app/pins/PinStacking.h"
#include "app/pins/PinWindowController.h"
#include "platform/FloatingWindows.h"
#include "platform/FreedMemory.h"

#include <QRegion>

#include <algorithm>
#include <utility>

namespace vorlith {

PinWorkspace::PinWorkspace(PinEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // Single-shot and restarted by `add` and `remove`: three pins added 100 ms apart give memory
    // back once, `freedMemoryDelay` after the third.
    m_giveBackFreed.setSingleShot(true);
    m_giveBackFreed.setInterval(freedMemoryDelay);
    connect(&m_giveBackFreed, &QTimer::timeout, this, [] { freedMemory::giveBack(); });
    // A click raised a pin, or a window manager framed a new one: what covers each pin changed.
    if (m_environment.windows)
        connect(m_environment.windows.get(), &FloatingWindows::satelliteOwnersRestacked, this, [this] { readStacking(); });
}

// Only disposes: the controllers are this QObject's children, so QObject's destructor deletes them
// after this body runs.
PinWorkspace::~PinWorkspace()
{
    for (const Entry& entry : m_windows)
        entry.controller->dispose();
}

// A linear search over at most `maximumPins` entries; null for an unknown id.
PinWindowController* PinWorkspace::pin(const QUuid& id) const
{
    const auto found = std::find_if(m_windows.begin(), m_windows.end(), [&](const Entry& e) { return e.id == id; });
    return found == m_windows.end() ? nullptr : found->controller;
}

void PinWorkspace::changed()
{
    if (onChanged)
        onChanged();
}

bool PinWorkspace::add(std::shared_ptr<EditorDocument> document, std::optional<Point> near,
                       const std::vector<QUuid>& batchEarlier)
{
    // Refuses a null document, an eleventh pin, a second pin for the same document, or a workspace
    // with no `makeHost` set.
    if (!document || int(m_windows.size()) >= maximumPins || pin(document->id()) || !makeHost)
        return false;
    EditorHostView* host = makeHost(document);
    if (!host)
        return false;
    // Without a selection no controller is made, and the host is discarded below like a failed
    // one.
    const std::optional<Rect> selection = document->session.selection();
    std::vector<Rect> earlier;
    // Earlier batch pins already closed are skipped; the rest give their screen rectangles, which
    // the new pin must not bury.
    for (const QUuid& id : batchEarlier)
        if (const PinWindowController* each = pin(id))
            earlier.push_back(each->viewport().screenRect());
    std::unique_ptr<PinWindowController> made =
        selection ? PinWindowController::make(document, host, *selection, near, m_environment, earlier) : nullptr;
    if (!made) {
        host->deleteLater();
        return false;
    }
    // Ownership passes from the unique_ptr to this object's children; the pointer kept in `Entry`
    // owns nothing.
    PinWindowController* controller = made.release();
    controller->setParent(this);
    // Wiring, registering and activating all come before `show`, so anything the pin reports while
    // showing finds it in `m_windows` and active.
    wire(controller);
    const QUuid id = document->id();
    m_windows.push_back({id, controller});
    setActivePin(id);
    controller->show();
    // Making a pin (and the import before it) frees as much as the image again in temporary
    // bitmaps; the pin then sits idle, so the allocator gives those pages back.
    m_giveBackFreed.start();
    changed();
    return true;
}

void PinWorkspace::wire(PinWindowController* controller)
{
    // Every callback checks this pointer first, so a controller or host that outlives the
    // workspace calls nothing here.
    const QPointer<PinWorkspace> self(this);
    controller->onRequestActivation = [self](const QUuid& id) { return self && self->prepareForActivation(id); };
    controller->onRequestEdit = [self](const QUuid& id) { return self && self->edit(id); };
    controller->onFinishEdit = [self](const QUuid& id) {
        if (!self)
            return;
        // Only the finishing pin's own editor mark is cleared; a late finish from another pin
        // leaves the current editor alone.
        if (self->m_activeEditor == id)
            self->m_activeEditor.reset();
        self->changed();
    };
    controller->onClose = [self](const QUuid& id) {
        // Goes through `remove`, which does nothing while the pin's output is busy, so a close can
        // be refused silently.
        if (self)
            self->remove(id);
    };
    controller->onDisplayFailure = [self](const QString& message) {
        if (self && self->onDisplayFailure)
            self->onDisplayFailure(message);
    };
    controller->onVisibilityChanged = [self] {
        if (!self)
            return;
        // Every pin reviews its hover, not only the hovered ones: a pin shown or hidden can
        // uncover or cover any other.
        self->reviewHover(true);
        self->readStackingSoon();
        self->changed();
    };
    controller->onMoved = [self] {
        if (!self)
            return;
        // At once: the moved pin's windows are where they go, and no compositor may paint the
        // pins beneath over it meanwhile.
        self->updateCovers();
        // Only hovered pins review their hover after a move, since the others gain the pointer
        // only by crossing.
        self->reviewHover(false);
    };
    EditorHostView* host = controller->host();
    const QPointer<EditorHostView> weakHost(host);
    host->onOutputSuccess = [self, weakHost](const QString& message) {
        if (!self || !weakHost)
            return;
        if (self->onOutputSuccess)
            self->onOutputSuccess(message, weakHost);
        // Checked again: the `onOutputSuccess` handler may destroy the workspace.
        if (self)
            self->changed();
    };
    const QPointer<PinWindowController> weakController(controller);
    host->onContentChanged = [self, weakController] {
        if (!weakController)
            return;
        PinWindowController& pin = *weakController;
        DocumentViewport viewport = pin.viewport();
        // An edit may change the document's selection; the viewport then takes the new rectangle,
        // and when no replacement viewport can be made the old one is applied unchanged.
        if (const std::optional<Rect> selection = pin.document().session.selection();
            selection && *selection != viewport.documentRect())
            if (const std::optional<DocumentViewport> replaced = viewport.replacingDocumentRect(*selection))
                viewport = *replaced;
        pin.apply(viewport);
        if (self)
            self->changed();
    };
}

void PinWorkspace::remove(const QUuid& id)
{
    const auto found = std::find_if(m_windows.begin(), m_windows.end(), [&](const Entry& e) { return e.id == id; });
    if (found == m_windows.end())
        return;
    PinWindowController* controller = found->controller;
    // A pin still writing its output stays open; the caller gets no answer either way.
    if (controller->outputBusy())
        return;
    controller->dispose();
    m_windows.erase(found);
    if (m_activeEditor == id)
        m_activeEditor.reset();
    if (m_activePin == id)
        setActivePin(std::nullopt);
    // Held here so `onClosed` receives the document however the controller's deferred deletion
    // goes.
    const std::shared_ptr<EditorDocument> document = controller->sharedDocument();
    controller->deleteLater();
    m_giveBackFreed.start();
    reviewHover(true);
    readStackingSoon();
    // `onClosed` may destroy the workspace, in which case `changed` is skipped.
    const QPointer<PinWorkspace> self(this);
    if (onClosed)
        onClosed(document);
    if (self)
        changed();
}

void PinWorkspace::reviewHover(bool everyPin)
{
    // Or-ed in: `reviewHover(false)` then `reviewHover(true)` in one turn give one queued pass
    // over every pin.
    m_hoverReviewAll |= everyPin;
    if (std::exchange(m_hoverReviewQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Both flags are reset before the pass, so a review asked for during it queues a fresh
            // pass instead of being lost.
            const bool all = std::exchange(m_hoverReviewAll, false);
            m_hoverReviewQueued = false;
            // Copied: a pin's restack may call back here.
            const std::vector<Entry> pins = m_windows;
            for (const Entry& entry : pins) {
                PinWindowController* pin = entry.controller;
                // A pin being dragged has the pointer; the others gain it only by crossing.
                if (pin->isBlocked() || pin->content()->hasGesture() || (!all && !pin->isHovered))
                    continue;
                pin->updateHover();
            }
        },
        Qt::QueuedConnection);
}

void PinWorkspace::readStacking()
{
    // Reads the visible pins front to back from the window kit, then recomputes every cover at
    // once.
    m_stacking = pinStacking::visibleFrontToBack(controllers(), *m_environment.windows);
    updateCovers();
}

void PinWorkspace::readStackingSoon()
{
    // Any number of requests in one turn queue a single read.
    if (std::exchange(m_stackingReadQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_stackingReadQueued = false;
            readStacking();
        },
        Qt::QueuedConnection);
}

void PinWorkspace::updateCovers()
{
    QRegion above;
    std::vector<const PinWindowController*> told;
    // Front to back, the region grows: with pins A, B, C in that order, A is told nothing covers
    // it, B is told A's cover, C the union of A's and B's.
    for (const QPointer<PinWindowController>& pin : m_stacking) {
        // A deleted or disposed pin is skipped and adds nothing to the region.
        if (!pin || pin->isDisposed())
            continue;
        pin->setCovered(above);
        above += pin->coverRegion();
        told.push_back(pin);
    }
    // Shown since the stacking was read: in front of the others until it is read again.
    for (const Entry& entry : m_windows)
        if (std::find(told.begin(), told.end(), entry.controller) == told.end())
            entry.controller->setCovered({});
}

void PinWorkspace::setActivePin(const std::optional<QUuid>& id)
{
    if (id == m_activePin)
        return;
    m_activePin = id;
    // Every flag is set before any pin reacts, so each `activateControls` sees the final active
    // pin and none sees two active pins.
    for (const Entry& entry : m_windows)
        entry.controller->isActive = id && entry.id == *id;
    for (const Entry& entry : m_windows)
        entry.controller->activateControls();
}

bool PinWorkspace::hasGesture() const
{
    return std::any_of(m_windows.begin(), m_windows.end(), [](const Entry& entry) {
        const EditorHostView* host = entry.controller->host();
        // The host may be absent; then only the content's gesture counts.
        return entry.controller->content()->hasGesture()
            || (host && (host->hasGesture() || host->isDraggingToolbar()));
    });
}

bool PinWorkspace::hasOutput() const
{
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [](const Entry& entry) { return entry.controller->outputBusy(); });
}

QSet<quint32> PinWorkspace::contentWindowIDs() const
{
    QSet<quint32> ids;
    for (const Entry& entry : m_windows)
        if (QWidget* window = entry.controller->contentWindow(); window->isVisible())
            ids.insert(quint32(window->winId()));
    return ids;
}

bool PinWorkspace::prepareForActivation(const QUuid& id)
{
    if (hasGesture())
        return false;
    PinWindowController* controller = pin(id);
    if (!controller || controller->isBlocked())
        return false;
    // A pin can become active while another edits only if that editor's host agrees to an external
    // action; an editor whose output is busy is not asked and does not block. The editor keeps its
    // edit mark.
    if (m_activeEditor && *m_activeEditor != id)
        if (PinWindowController* editor = pin(*m_activeEditor); editor && !editor->outputBusy()) {
            const QPointer<PinWorkspace> self(this);
            const bool prepared = editor->host() && editor->host()->prepareForExternalAction();
            // The host's preparation may destroy the workspace; then nothing more is done here.
            if (!self || !prepared)
                return false;
        }
    setActivePin(id);
    return true;
}

bool PinWorkspace::edit(const QUuid& id)
{
    if (hasGesture())
        return false;
    PinWindowController* controller = pin(id);
    if (!controller || controller->isBlocked() || controller->outputBusy())
        return false;
    // The current editor must give up editing first; a refusal or a destroyed workspace refuses
    // the switch, and an editor id with no pin lets it through.
    if (m_activeEditor && *m_activeEditor != id)
        if (PinWindowController* editor = pin(*m_activeEditor)) {
            const QPointer<PinWorkspace> self(this);
            const bool gaveUp = editor->finishEditingForSwitch();
            if (!self || !gaveUp)
                return false;
        }
    m_activeEditor = id;
    setActivePin(id);
    controller->beginEditing();
    changed();
    return true;
}

bool PinWorkspace::toggleVisibility()
{
    // Refused during any output or gesture, while any pin's display is suspended by a capture or
    // termination, or when the editor's host will not prepare.
    if (hasOutput() || hasGesture())
        return false;
    if (std::any_of(m_windows.begin(), m_windows.end(), [](const Entry& entry) {
            return entry.controller->captureSuspended || entry.controller->terminationSuspended;
        }))
        return false;
    if (m_activeEditor)
        if (PinWindowController* editor = pin(*m_activeEditor)) {
            const QPointer<PinWorkspace> self(this);
            const bool prepared = editor->host() && editor->host()->prepareForExternalAction();
            if (!self || !prepared)
                return false;
        }
    // All or nothing: one visible pin among three means all three are hidden; only when none is
    // visible are all shown.
    const bool anyVisible = std::any_of(m_windows.begin(), m_windows.end(), [](const Entry& entry) {
        return entry.controller->contentWindow()->isVisible();
    });
    FloatingWindows& kit = *m_environment.windows;
    // Copied: showing or hiding calls back into this object.
    const std::vector<PinWindowController*> pins = controllers();
    if (anyVisible)
        m_hiddenFrontToBack = pinStacking::visibleFrontToBack(pins, kit);
    for (PinWindowController* pin : pins)
        pin->setVisible(!anyVisible);
    if (!anyVisible) {
        // Each pin shows in front as it comes: back in the order they stood when hidden.
        pinStacking::restore(kit, controllers(), m_hiddenFrontToBack);
        m_hiddenFrontToBack.clear();
    }
    changed();
    return true;
}

std::vector<PinWindowController*> PinWorkspace::controllers() const
{
    std::vector<PinWindowController*> pins;
    pins.reserve(m_windows.size());
    for (const Entry& entry : m_windows)
        pins.push_back(entry.controller);
    return pins;
}

bool PinWorkspace::settleForCapture()
{
    // Checked in this order: an output, then a pin still restoring its visibility, then a gesture;
    // any of them refuses the capture.
    if (hasOutput())
        return false;
    if (std::any_of(m_windows.begin(), m_windows.end(),
                    [](const Entry& entry) { return entry.controller->isRestoringVisibility(); }))
        return false;
    if (hasGesture())
        return false;
    PinWindowController* editor = m_activeEditor ? pin(*m_activeEditor) : nullptr;
    // With no editor, or an editor without a host, nothing needs settling.
    if (!editor || !editor->host())
        return true;
    return editor->host()->prepareForExternalAction();
}

} // namespace vorlith
