// EditorHostView: keys, scrolling and leaving the editor.
//
// Keys are read by the symbol the active layout gives the key, not by text: Ctrl turns "z"
// into a control character and caps lock changes the text, while the editor's shortcuts mean
// the letters printed on the keys. A layout without Latin letters reads the US position.
// Modifiers map onto the key policy's as Ctrl → command, Super → control, Alt → option,
// Shift → shift.
#include "app/editor/EditorHostView.h"

#include "app/editor/CaptureTextView.h"
#include "app/editor/EditorDocument.h"
#include "app/editor/WheelZoom.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/output/OutputService.h"
#include "platform/x11/X11KeyCodes.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QWheelEvent>

#include <cmath>

namespace vorlith {

namespace {

using Modifier = EditorInputPolicy::Modifier;
using Modifiers = EditorInputPolicy::Modifiers;

// Each Qt flag is tested on its own and OR-ed into a set that starts out default-constructed, so
// Ctrl+Shift yields command and shift together.
Modifiers policyModifiers(Qt::KeyboardModifiers flags)
{
    Modifiers modifiers;
    if (flags & Qt::ControlModifier)
        modifiers = modifiers | Modifier::command;
    if (flags & Qt::MetaModifier)
        modifiers = modifiers | Modifier::control;
    if (flags & Qt::AltModifier)
        modifiers = modifiers | Modifier::option;
    if (flags & Qt::ShiftModifier)
        modifiers = modifiers | Modifier::shift;
    return modifiers;
}

// The native scan code is clamped, not truncated. A code above 0xFFFF becomes 0xFFFF instead of
// wrapping, so 0x10005 gives 0xFFFF and not 5.
quint16 keyID(const QKeyEvent* event)
{
    return quint16(std::min<quint32>(event->nativeScanCode(), 0xFFFF));
}

// The X11 escape keycode is matched first. Qt's logical key is trusted only for events that carry
// no native scan code (zero), so that a layout remapping Escape elsewhere does not count.
bool isEscape(const QKeyEvent* event)
{
    return event->nativeScanCode() == X11KeyCodes::escape
        || (event->nativeScanCode() == 0 && event->key() == Qt::Key_Escape);
}

// The letter of the key in the active layout, lower case, whatever the modifiers and caps lock.
QString keyLetter(const QKeyEvent* event)
{
    // The clamped key ID and the native virtual key are both handed over, so the lookup can fall
    // back to the key's position when the layout's symbol is not a Latin letter.
    return X11KeyCodes::editorCharacters(keyID(event), event->nativeVirtualKey());
}

// A text view with input-method text not yet committed.
bool hasMarkedText(const QWidget* widget)
{
    // qobject_cast gives null for any widget that is not a CaptureTextView, and for a null
    // responder, so both read as no marked text.
    const auto* textView = qobject_cast<const CaptureTextView*>(widget);
    return textView && textView->hasMarkedText();
}

bool isCommandShortcut(const QString& letter)
{
    // These are exact lower-case comparisons and rely on keyLetter already folding case. They are
    // the same three letters that keyDown handles before consulting the policy.
    return letter == QLatin1String("z") || letter == QLatin1String("c") || letter == QLatin1String("s");
}

} // namespace

Shape EditorHostView::inputShape() const
{
    // The record's shape kind serves both as the shape tool's current shape and as the recent
    // shape in inputContext.
    return m_record->shapeKind;
}

void EditorHostView::keyPressEvent(QKeyEvent* event)
{
    // The held key is checked before the new press is handled, so a suppressed key released unseen
    // is lifted in the policy before this key reaches it.
    lookAtHeldKey(event);
    keyDown(event);
}

void EditorHostView::lookAtHeldKey(const QKeyEvent* event)
{
    if (!m_heldKey)
        return;
    // If the same key arrives again, a non-repeat press means it was released and pressed anew.
    // For a different key, the stored isDown callback decides, and a missing callback counts as
    // released.
    const bool released = keyID(event) == m_heldKey->keyID ? !event->isAutoRepeat()
                                                           : !(m_heldKey->isDown && m_heldKey->isDown());
    if (!released)
        return;
    // The policy is told the key went up, which ends its suppression, and the tracking is dropped
    // so the check runs only once.
    m_inputPolicy.keyUp(m_heldKey->keyID);
    m_heldKey.reset();
}

void EditorHostView::keyReleaseEvent(QKeyEvent* event)
{
    // An auto-repeated key sends a release before each repeat: the key is still held.
    if (event->isAutoRepeat()) {
        // Accepting stops propagation. Because keyUp is skipped, the policy and any held-key
        // tracking still see the key as down.
        event->accept();
        return;
    }
    keyUp(event);
}

void EditorHostView::wheelEvent(QWheelEvent* event)
{
    scrollWheel(event);
}

void EditorHostView::cancelToolbarDrag()
{
    // The drag start and the temporary placement are cleared first. Controls are then
    // repositioned, and the return monitor and canvas return run only if that repositioning
    // reports success.
    m_chrome.toolbarDragStart.reset();
    m_record->toolbarPlacement.cancel();
    if (!positionControls())
        return;
    startToolbarReturnMonitor();
    returnToCanvas();
}

void EditorHostView::keyDown(QKeyEvent* event)
{
    // The event is accepted up front so that suspended or blocked keys go no further. Only the
    // path where the policy yields no action hands the key back.
    event->accept();
    if (m_suspension.inputSuspended || !mayInteract())
        return;
    // While the toolbar is being dragged every key is swallowed, and Escape only cancels the drag.
    if (isDraggingToolbar()) {
        if (isEscape(event))
            cancelToolbarDrag();
        return;
    }
    // Escape is tested before the busy check so that it can still reach exitCapture, which cancels
    // a running output.
    if (isEscape(event)) {
        exitCapture();
        return;
    }
    // While output runs or the session is locked, every other key is swallowed without reaching
    // the policy.
    if (outputBusy() || m_record->session.isOutputLocked())
        return;

    const Modifiers modifiers = policyModifiers(event->modifiers());
    const QString letter = keyLetter(event);
    // The Ctrl shortcuts bypass the policy. Shift turns Ctrl+Z into redo, C calls beginOutput with
    // false and S with true. Ctrl with any other letter falls through to the policy.
    if (modifiers.contains(Modifier::command)) {
        if (letter == QLatin1String("z")) {
            performTool(modifiers.contains(Modifier::shift) ? QStringLiteral("redo") : QStringLiteral("undo"));
            return;
        }
        if (letter == QLatin1String("c")) {
            beginOutput(false);
            return;
        }
        if (letter == QLatin1String("s")) {
            beginOutput(true);
            return;
        }
    }

    // The policy receives the key ID, letter, modifiers, repeat flag and a fresh context. An empty
    // result means the editor has no use for the key.
    const std::optional<EditorInputPolicy::Action> action =
        m_inputPolicy.keyDown(keyID(event), letter, modifiers, event->isAutoRepeat(), inputContext());
    if (!action) {
        // The event is marked ignored before the base handler runs so that Qt can pass it on to
        // the parent widget.
        event->ignore();
        QWidget::keyPressEvent(event);
        return;
    }
    // Each action kind maps to exactly one handler. copyImage shares beginOutput(false) with
    // Ctrl+C.
    switch (action->kind()) {
    case EditorInputPolicy::Action::Kind::selectTool:
        selectToolFromKeyboard(*action->tool());
        break;
    case EditorInputPolicy::Action::Kind::copyColor:
        copySampledColor();
        break;
    case EditorInputPolicy::Action::Kind::copyImage:
        beginOutput(false);
        break;
    case EditorInputPolicy::Action::Kind::deleteSelection:
        deleteSelectedMark();
        break;
    }
}

EditorInputPolicy::Context EditorHostView::inputContext() const
{
    using Phase = EditorInputPolicy::Phase;
    using Focus = EditorInputPolicy::Focus;
    using Tool = EditorInputPolicy::Tool;
    const EditorDocument& record = *m_record;
    // Phase precedence is as follows: a document means editing, otherwise a gesture in progress
    // means selecting, and with neither the view is in preselection.
    EditorInputPolicy::Context context(hasDocument() ? Phase::editing
                                           : hasGesture() ? Phase::selecting
                                                          : Phase::preselection);
    const QWidget* responder = window()->focusWidget();
    // A strip field with the keyboard, in this window or (in a pin) in the toolbar's.
    context.focus = m_text.textEditor ? Focus::text : hasActiveTextInput() ? Focus::property : Focus::canvas;
    // The shape tool carries its current shape. Every other tool is mapped by its kind alone.
    context.currentTool = record.tool == CaptureTool::shape ? Tool::shape(inputShape()) : Tool::of(record.tool);
    context.recentShape = inputShape();
    context.hasMarkedText = hasMarkedText(responder);
    context.hasModal = m_environment.modalWindowShown();
    // The lock joins the same two sources keyDown checks, so the policy and the early return
    // agree.
    context.isOutputLocked = outputBusy() || record.session.isOutputLocked();
    context.isGesturing = hasGesture();
    context.hasInvalidInput = m_chrome.properties->hasInvalidInput();
    // A sample is valid only when both halves are present. updateLoupe sets and clears them
    // together, and the colour copy needs both.
    context.hasValidSample = m_loupe.sampledHex.has_value() && m_loupe.pointerPoint.has_value();
    return context;
}

void EditorHostView::deleteSelectedMark()
{
    EditorDocument& record = *m_record;
    // Without a selected mark nothing is erased and no commit happens.
    if (!record.selectedMarkID)
        return;
    const QUuid id = *record.selectedMarkID;
    // The marks are copied, every one with the selected id is erased and the list is set back. The
    // selection is then cleared before commitContent, so no stale id outlives the mark.
    std::vector<Annotation> marks = record.session.annotations();
    std::erase_if(marks, [&](const Annotation& a) { return a.id == id; });
    record.session.setAnnotations(std::move(marks));
    record.selectedMarkID.reset();
    commitContent();
}

void EditorHostView::selectToolFromKeyboard(EditorInputPolicy::Tool tool)
{
    // Pending strip input must flush first. If it cannot, the tool stays as it was.
    if (!m_chrome.properties->flushPendingInputs())
        return;
    EditorDocument& record = *m_record;
    record.tool = tool.kind();
    // Only tools with a drawn shape overwrite shapeKind. Others leave it, so the recent shape
    // survives switching away and back.
    if (const std::optional<Shape> s = tool.drawnShape())
        record.shapeKind = *s;
    record.selectedMarkID.reset();
    m_pointer.hoveredID.reset();
    m_pointer.hoveredEndpoint.reset();
    // The properties strip opens for every tool except select.
    m_chrome.propertiesOpen = tool.kind() != CaptureTool::select;
    m_chrome.returnOutsideSince.reset();
    refresh();
}

void EditorHostView::keyUp(QKeyEvent* event)
{
    // The tracking is dropped only when the released key is the held one. The policy is told of
    // every release either way.
    if (m_heldKey && m_heldKey->keyID == keyID(event))
        m_heldKey.reset();
    m_inputPolicy.keyUp(keyID(event));
    QWidget::keyReleaseEvent(event);
}

bool EditorHostView::performKeyEquivalent(QKeyEvent* event)
{
    // While input is suspended every override is swallowed, so no shortcut fires behind the
    // editor's back.
    if (m_suspension.inputSuspended) {
        event->accept();
        return true;
    }
    // Only while the canvas has the keyboard: in a text box or a strip field Ctrl+Z and
    // Ctrl+C stay the field's own.
    if (!m_text.textEditor && window()->focusWidget() == this && (event->modifiers() & Qt::ControlModifier)
        && isCommandShortcut(keyLetter(event))) {
        // Accepting the override delivers the key to keyPressEvent instead of a shortcut.
        event->accept();
        return true;
    }
    // Returning false lets Qt process the key as an ordinary shortcut.
    return false;
}

void EditorHostView::scrollWheel(QWheelEvent* event)
{
    // Zooming needs a pinned, editable view with nothing else in progress. Any busy output,
    // gesture, toolbar drag, text editing or strip input sends the wheel to the base class
    // instead.
    const bool zooms = !m_suspension.inputSuspended && m_isPinned && m_isEditingEnabled && !outputBusy()
        && !m_record->session.isOutputLocked() && !hasGesture() && !isDraggingToolbar() && !m_text.textEditor
        && !m_chrome.properties->hasInvalidInput() && !hasActiveTextInput();
    if (!zooms) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    // The deltas may yield no factor. The event is accepted anyway, and no scale request is sent.
    const std::optional<double> factor = wheelZoom::factor(event->pixelDelta(), event->angleDelta());
    if (onScaleRequest && factor)
        notify(onScaleRequest, *factor, toPoint(m_environment.globalPointer()));
}

void EditorHostView::exitCapture()
{
    // Escape peels off one layer per press, in this order: output, text, toolbar drag, invalid
    // strip input, pending strip input, then the gesture. Only with nothing left does the editor
    // exit.
    if (m_suspension.inputSuspended)
        return;
    if (outputBusy() || m_record->session.isOutputLocked()) {
        cancelOutput();
        return;
    }
    if (m_text.textEditor) {
        cancelText();
        return;
    }
    if (isDraggingToolbar()) {
        cancelToolbarDrag();
        return;
    }
    ToolProperties* strip = m_chrome.properties;
    // Invalid strip input is discarded instead of flushed, and that press does nothing more.
    if (strip->hasInvalidInput()) {
        strip->cancelPendingInputs();
        refresh();
        return;
    }
    if (!strip->flushPendingInputs())
        return;
    // With no gesture in progress, timers stop and the discovery panel hides before onExit is
    // sent.
    if (!m_pointer.gesture) {
        stopTimers();
        orderOutDiscoveryPanel();
        notify(onExit);
        return;
    }
    // A pin move has its own cancel path and restores nothing below.
    if (std::holds_alternative<gesture::PinMove>(*m_pointer.gesture)) {
        cancelPinMove();
        return;
    }
    // A press still held: put back what it changed.
    const EditorGesture held = *m_pointer.gesture;
    // The gesture is cleared before restoring, so handlers run below see no press in progress.
    m_pointer.gesture.reset();
    const std::optional<Rect> saved = m_record->toolbarPlacement.cancel();
    // Any selection saved by the toolbar placement is put back only for an unpinned view.
    if (saved && !m_isPinned)
        m_record->session.setSelection(*saved);
    // Once a document exists, restoreContent undoes the press. Before that, a Select gesture puts
    // back the selection it started with.
    if (hasDocument()) {
        restoreContent();
        return;
    }
    if (const auto* select = std::get_if<gesture::Select>(&held))
        m_record->session.setSelection(select->selection);
    m_record->session.cancelEdit();
    refresh();
}

void EditorHostView::suppressKeyUntilRelease(quint16 keyID)
{
    // The policy ignores this key until its release arrives.
    m_inputPolicy.suppressUntilRelease({keyID});
}

void EditorHostView::suppressHeldKey(quint16 keyID, std::function<bool()> isDown)
{
    suppressKeyUntilRelease(keyID);
    // The isDown callback is kept so that lookAtHeldKey can tell, on the next press of another
    // key, whether this one was released unseen.
    m_heldKey = HeldKey{keyID, std::move(isDown)};
}

} // namespace vorlith
