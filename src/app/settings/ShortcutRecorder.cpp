/*
 * A button that records one key chord. A left click starts recording; each later key event is read
 * into a RecorderKeyPress and passed to decideRecorderKey, whose outcome is ignored, ends
 * recording, moves focus on, or stores the chord and reports it through onChange. While recording,
 * event claims ShortcutOverride and Tab before the base button sees them, and losing focus ends
 * recording. setSpec and accept both show the idle text, but only accept calls onChange, and only
 * while recording.
 */
#include "app/settings/ShortcutRecorder.h"

#include <QKeyEvent>

namespace vorlith {

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : PanelSecondaryButton(QString(), parent)
{
    // Clicks give it the keyboard itself; Tab reaches it like any control.
    setFocusPolicy(Qt::TabFocus);
    // Shows the default chord's label before any spec is set.
    showIdle();
}

void ShortcutRecorder::setSpec(const ShortcutSpec& spec)
{
    m_spec = spec;
    showIdle();
}

void ShortcutRecorder::accept(const ShortcutSpec& spec)
{
    // A chord handed in while idle is dropped, so onChange fires only for a recording session.
    if (!m_recording)
        return;
    m_spec = spec;
    m_recording = false;
    showIdle();
    // onChange runs after recording is off and the idle text is shown, so a handler sees the
    // finished state.
    if (onChange)
        onChange(m_spec);
}

void ShortcutRecorder::endRecording()
{
    m_recording = false;
    showIdle();
}

void ShortcutRecorder::showIdle()
{
    setText(m_spec.label);
    setToolTip(QString::fromUtf8(idleToolTip));
}

void ShortcutRecorder::startRecording()
{
    m_recording = true;
    setFocus(Qt::MouseFocusReason);
    setText(QString::fromUtf8(recordingTitle));
}

quint32 ShortcutRecorder::modifierBits(Qt::KeyboardModifiers modifiers)
{
    quint32 bits = 0;
    // Ctrl sets the command bit and Meta the control bit; any other Qt modifier is dropped.
    if (modifiers & Qt::ControlModifier)
        bits |= ShortcutSpec::command;
    if (modifiers & Qt::MetaModifier)
        bits |= ShortcutSpec::control;
    if (modifiers & Qt::AltModifier)
        bits |= ShortcutSpec::option;
    if (modifiers & Qt::ShiftModifier)
        bits |= ShortcutSpec::shift;
    return bits;
}

RecorderKeyPress ShortcutRecorder::readPress(const QKeyEvent& event) const
{
    const quint32 native = event.nativeScanCode();
    RecorderKeyPress press;
    press.isAutoRepeat = event.isAutoRepeat();
    press.modifiers = modifierBits(event.modifiers());
    // Only scan codes from 1 to 0xffff fit the 16-bit key ID; outside that range keyCode stays
    // empty and decideRecorderKey ignores the press.
    if (native > 0 && native <= 0xffff) {
        const auto keyID = quint16(native);
        // Each lookup is optional and an unset one leaves its field empty; without a keyCode
        // lookup every press is ignored.
        if (keyLookup.keyCode)
            press.keyCode = keyLookup.keyCode(keyID);
        if (keyLookup.characters)
            press.characters = keyLookup.characters(keyID);
        if (keyLookup.name)
            press.keyName = keyLookup.name(keyID);
    }
    return press;
}

void ShortcutRecorder::recordKey(const QKeyEvent& event)
{
    const RecorderKeyOutcome outcome = decideRecorderKey(readPress(event));
    switch (outcome.kind) {
    case RecorderKeyOutcome::Kind::ignore:
        return;
    case RecorderKeyOutcome::Kind::cancel:
        endRecording();
        return;
    case RecorderKeyOutcome::Kind::leave:
        endRecording();
        // Recording ends first, so the focusOutEvent this move triggers finds m_recording already
        // false.
        focusNextChild();
        return;
    case RecorderKeyOutcome::Kind::accept:
        accept(outcome.spec);
        return;
    }
}

bool ShortcutRecorder::event(QEvent* event)
{
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        // Claimed: the key comes as a press, and no window shortcut (Return, Escape) fires.
        event->accept();
        return true;
    }
    if (m_recording && event->type() == QEvent::KeyPress) {
        // Qt moves the focus on Tab and Backtab before keyPressEvent would see them.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            recordKey(*key);
            return true;
        }
    }
    return PanelSecondaryButton::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        PanelSecondaryButton::keyPressEvent(event);
        return;
    }
    // Accepted so a press taken while recording does not travel on to the parent.
    event->accept();
    recordKey(*event);
}

void ShortcutRecorder::mousePressEvent(QMouseEvent* event)
{
    // No press highlight and no click action: a click only starts recording.
    if (event->button() == Qt::LeftButton)
        startRecording();
    // Every press is accepted and none reaches the base button, so the recorder never emits
    // clicked.
    event->accept();
}

void ShortcutRecorder::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    // Losing focus while recording acts like Escape: the stored chord stays.
    if (m_recording)
        endRecording();
    PanelSecondaryButton::focusOutEvent(event);
}

} // namespace vorlith
