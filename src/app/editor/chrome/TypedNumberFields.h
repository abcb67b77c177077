#pragma once

#include <QString>

#include <map>
#include <optional>
#include <utility>

class QWidget;

namespace vorlith {

class StripField;

// The typed numbers of a property strip: what a field's text means (digits only, a whole
// number within its role's range), and the rule that nothing else happens while a field holds
// text that is not such a number. `flush` validates and applies every field before any other
// interaction; when a field is invalid it keeps the keyboard, reports its message and answers
// false. A field with invalid text may not give up the keyboard; one that does with a valid
// number applies it.
class TypedNumberFields {
public:
    enum class Role { width = 0, fontSize = 1, number = 2, diameter = 3 };
    struct Range {
        double min;
        double max;
    };
    // The typed text of every field, and where the editing one stood, kept while the strip is
    // put away.
    struct Draft {
        std::map<Role, QString> values;
        std::optional<Role> activeRole;
        std::optional<std::pair<int, int>> selection; // start, length
    };

    // What the fields ask of the strip that holds them. `apply` may delete the strip and these
    // fields with it.
    class Strip {
    public:
        // The number the role holds now; none while there is none (the numbers used up).
        virtual std::optional<double> value(Role role) const = 0;
        virtual void apply(double value, Role role) = 0;
        // An empty text that needs no validating (nothing to number).
        virtual bool skipsEmpty(Role role, const QString& text) const = 0;
        virtual void validationFailed(const QString& message) = 0;
        // After a flush applied what it found: every control shows the strip's state again.
        virtual void syncControls() = 0;

    protected:
        ~Strip() = default;
    };

    // `widget` is the strip's window (the field it finds invalid is given the keyboard there).
    TypedNumberFields(QWidget* widget, Strip& strip);

    [[nodiscard]] static Range range(Role role);
    // Text to value: digits only, finite, within the role's range.
    [[nodiscard]] static std::optional<double> parsed(const QString& text, Role role);
    // "请输入 " + min + "～" + max + " 的整数".
    [[nodiscard]] static QString invalidMessage(Role role);
    // What a field shows for a value: the whole number, or nothing.
    [[nodiscard]] static QString shown(std::optional<double> value);
    // The field has the keyboard in its window (it is being edited).
    [[nodiscard]] static bool isEditing(const QWidget* field);

    void add(Role role, StripField* field);
    void clear();
    StripField* field(Role role) const;
    const std::map<Role, StripField*>& fields() const { return m_fields; }

    // True while a flush applies its numbers: a field giving up the keyboard then is no edit
    // of its own.
    bool committing() const { return m_committing; }

    // Validates and applies every field; false (and the invalid field keeps the keyboard) when
    // one holds text that is not a number in range.
    [[nodiscard]] bool flush();
    bool hasInvalidInput() const;
    // Whether the field may give up the keyboard: not while its text is invalid (reported).
    bool mayEndEditing(Role role);
    // The field gave up the keyboard: its number applied when valid and changed.
    void endedEditing(Role role);
    // Every field being edited gives up the keyboard, its text applied to nothing.
    void abandonEditing();

    [[nodiscard]] Draft draft() const;
    void restore(const Draft& draft);

private:
    void reportInvalid(Role role);
    void releaseKeyboard();

    QWidget* m_widget;
    Strip& m_strip;
    std::map<Role, StripField*> m_fields;
    bool m_committing = false;
};

} // namespace vorlith
