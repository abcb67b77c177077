#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

class QWidget;

namespace vorlith {

// A modal alert: a message, an informative text, an optional accessory view and buttons in
// order (the first is the default). The answer is 1000 for the first button, 1001 for the
// second and so on. Everything may change while an alert is up (it runs a nested event loop):
// callers check their state again after it returns.
struct Alert {
    static constexpr int firstButton = 1000;
    static constexpr int secondButton = 1001;
    // The answer of a question a termination ended before anyone chose.
    static constexpr int unanswered = 0;

    QString message;
    QString informativeText;
    QStringList buttons;
    QWidget* accessory = nullptr; // shown between the texts and the buttons; not owned
    // The button Escape and the window's close answer (an index into `buttons`): the choice
    // that loses nothing, never a destructive one. None: they answer nothing and the alert
    // stays until a button is chosen.
    std::optional<int> escapeButton;
    // A question that holds nothing and may be asked another time (launch's question about
    // update checks): a termination ends it `unanswered`, as it ends a notice.
    bool mayGoUnanswered = false;
    // The user did not just ask for it (an alert of the launch, the question about update
    // checks): it comes to the front without taking the keyboard from the program the user is
    // typing into, and is answered by a click on it.
    bool unasked = false;
    // A choice that records consent or discards work: for the first moment after it appears,
    // no key or click answers it, and for the first moment after it takes the keyboard no key
    // does, so typing or clicking that began before the user saw it never makes the choice.
    bool guarded = false;

    // The answer Escape gives; none when the alert names no button for it.
    [[nodiscard]] std::optional<int> escapeAnswer() const
    {
        if (!escapeButton || *escapeButton < 0 || *escapeButton >= std::max<qsizetype>(buttons.size(), 1))
            return std::nullopt;
        return firstButton + *escapeButton;
    }
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Shows the alert above everything of ours and returns the answer. It takes the keyboard as
    // any window does (an unasked one does not) and holds none of another program's keys: only
    // over a capture, whose overlays hold the keyboard, does it take that hold over while it is
    // up.
    virtual int run(const Alert& alert) = 0;
    // Ends every alert that is up with a single button, a notice that only asks to be
    // acknowledged, as if that button were pressed, and every question that may go unanswered
    // with `unanswered`; other questions stay. A quit waits until the nested loops above the
    // program's own have ended, and such an alert would hold it (a logout with it) until
    // someone comes to the screen.
    virtual void dismissNotices() {}
    // The user turned to the program (its hot key, its menu) while an alert nobody asked for
    // waits: that alert comes to the front and takes the keyboard, so the user sees what the
    // program waits for. False when no such alert is up.
    virtual bool bringForward() { return false; }
};

} // namespace vorlith
