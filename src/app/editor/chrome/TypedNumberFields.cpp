/*
 * Turns the typed text of a strip's number fields into values, and keeps the rule that nothing
 * else goes on while a field holds text that is not a whole number in range. flush checks every
 * field, stops at the first invalid one and gives it the keyboard; otherwise it releases the
 * keyboard with m_committing set, applies the changed values through the Strip and has it resync
 * its controls. mayEndEditing and endedEditing handle one field giving up the keyboard. draft and
 * restore carry typed text and the caret across the strip being put away.
 */
#include "app/editor/chrome/TypedNumberFields.h"

#include "app/editor/KeyWindow.h"
#include "app/editor/chrome/StripField.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorlith {

namespace {

QString wholeNumberText(double value)
{
    // Truncates toward zero, so 12.9 shows as "12".
    return QString::number(qint64(std::trunc(value)));
}

} // namespace

TypedNumberFields::TypedNumberFields(QWidget* widget, Strip& strip) : m_widget(widget), m_strip(strip) {}

TypedNumberFields::Range TypedNumberFields::range(Role role)
{
    switch (role) {
    case Role::width:
        return {1, 16};
    case Role::fontSize:
        return {12, 72};
    case Role::number:
        return {1, 999};
    case Role::diameter:
        return {16, 96};
    }
    // Reached only for a Role value outside the four enumerators.
    return {0, 0};
}

std::optional<double> TypedNumberFields::parsed(const QString& text, Role role)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const double number = text.toDouble();
    const Range bounds = range(role);
    if (!std::isfinite(number) || number < bounds.min || number > bounds.max)
        return std::nullopt;
    return number;
}

QString TypedNumberFields::invalidMessage(Role role)
{
    const Range bounds = range(role);
    return QStringLiteral("请输入 ") + wholeNumberText(bounds.min) + QStringLiteral("～") + wholeNumberText(bounds.max) +
           QStringLiteral(" 的整数");
}

QString TypedNumberFields::shown(std::optional<double> value)
{
    return value ? wholeNumberText(*value) : QString();
}

bool TypedNumberFields::isEditing(const QWidget* field)
{
    // Compares against the window's focus widget rather than asking the field, so a field still
    // counts as edited while its window is inactive.
    return field && field->isVisible() && field->window()->focusWidget() == field;
}

void TypedNumberFields::add(Role role, StripField* field)
{
    m_fields[role] = field;
}

void TypedNumberFields::clear()
{
    m_fields.clear();
}

StripField* TypedNumberFields::field(Role role) const
{
    const auto it = m_fields.find(role);
    return it == m_fields.end() ? nullptr : it->second;
}

// ---- the flush-before-interaction rule -------------------------------------------------------

bool TypedNumberFields::flush()
{
    // A flush reached from inside apply answers true at once instead of reading the fields again.
    if (m_committing)
        return true;
    std::vector<std::pair<Role, double>> queued;
    // The map runs in Role order (width, fontSize, number, diameter), so the first invalid field
    // in that order is the one reported and focused.
    for (const auto& [role, text] : m_fields) {
        const QString typed = text->text();
        if (m_strip.skipsEmpty(role, typed))
            continue;
        const std::optional<double> number = parsed(typed, role);
        if (!number) {
            reportInvalid(role);
            makeKeyWindow(m_widget);
            text->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // Only changed values are queued; a role whose current value is none always takes the
        // typed number.
        const std::optional<double> current = m_strip.value(role);
        if (!current || *current != *number)
            queued.emplace_back(role, *number);
    }
    // Every field is validated before any is applied, so a later invalid field leaves the earlier
    // ones untouched.
    m_committing = true;
    releaseKeyboard();
    // Applying may replace the strip, these fields with it.
    QPointer<QWidget> alive(m_widget);
    for (const auto& [role, number] : queued) {
        m_strip.apply(number, role);
        // This object goes with the widget, so once the widget is deleted nothing here is touched
        // again.
        if (!alive)
            return true;
    }
    m_committing = false;
    m_strip.syncControls();
    return true;
}

bool TypedNumberFields::hasInvalidInput() const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [this](const auto& entry) {
        const QString typed = entry.second->text();
        return !m_strip.skipsEmpty(entry.first, typed) && !parsed(typed, entry.first);
    });
}

bool TypedNumberFields::mayEndEditing(Role role)
{
    if (m_committing)
        return true;
    StripField* text = field(role);
    if (!text)
        return true;
    // A valid number or a skipped empty text lets the field give up the keyboard.
    if (parsed(text->text(), role) || m_strip.skipsEmpty(role, text->text()))
        return true;
    reportInvalid(role);
    return false;
}

void TypedNumberFields::endedEditing(Role role)
{
    if (m_committing)
        return;
    if (StripField* text = field(role)) {
        const std::optional<double> number = parsed(text->text(), role);
        const std::optional<double> current = m_strip.value(role);
        if (number && (!current || *current != *number)) {
            QPointer<QWidget> alive(m_widget);
            m_strip.apply(*number, role);
            if (!alive)
                return;
        }
    }
    // Runs even when nothing was applied, so the controls show the strip's state after every edit.
    m_strip.syncControls();
}

void TypedNumberFields::abandonEditing()
{
    // With m_committing set, endedEditing ignores the focus loss this causes, so the typed text is
    // applied to nothing.
    m_committing = true;
    releaseKeyboard();
    m_committing = false;
}

void TypedNumberFields::reportInvalid(Role role)
{
    const QString message = invalidMessage(role);
    if (StripField* text = field(role))
        text->setToolTip(message);
    m_strip.validationFailed(message);
}

void TypedNumberFields::releaseKeyboard()
{
    for (const auto& [role, text] : m_fields) {
        if (isEditing(text))
            text->clearFocus();
    }
}

// ---- the draft kept while the strip is put away ---------------------------------------------

TypedNumberFields::Draft TypedNumberFields::draft() const
{
    Draft draft;
    for (const auto& [role, text] : m_fields) {
        draft.values[role] = text->text();
        if (isEditing(text)) {
            draft.activeRole = role;
            // The selection is stored as (start, length); with none selected it is (caret
            // position, 0).
            draft.selection = text->hasSelectedText()
                ? std::pair(text->selectionStart(), int(text->selectedText().size()))
                : std::pair(text->cursorPosition(), 0);
        }
    }
    return draft;
}

void TypedNumberFields::restore(const Draft& draft)
{
    for (const auto& [role, typed] : draft.values) {
        if (StripField* text = field(role))
            text->setText(typed);
    }
    if (!draft.activeRole)
        return;
    StripField* text = field(*draft.activeRole);
    if (!text)
        return;
    text->setFocus(Qt::OtherFocusReason);
    text->selectAll();
    const auto typed = draft.values.find(*draft.activeRole);
    if (typed != draft.values.end())
        text->setText(typed->second);
    if (draft.selection) {
        const int length = int(text->text().size());
        // Clamped to the text now shown: a stored (5, 3) over "12" becomes start 2 with count 0,
        // so only the caret is placed, at 2.
        const int start = std::min(draft.selection->first, length);
        const int count = std::min(draft.selection->second, length - start);
        if (count > 0)
            text->setSelection(start, count);
        else
            text->setCursorPosition(start);
    }
}

} // namespace vorlith
