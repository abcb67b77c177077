#pragma once

#include "app/base/AlertInputGuard.h"
#include "platform/AlertPresenter.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;

namespace vorlith {

// One modal alert as the program shows every alert: the application icon, the message in
// semibold, the informative text, an optional accessory view, and the buttons at the bottom
// right, the first (the default, Return) rightmost. Light whatever the desktop theme. Escape
// and the close button answer the button the alert names for them, or nothing: a quit that
// would discard work is never taken for a dismissal. A guarded alert (consent, or work
// discarded) lets no click or key answer it for `guardTime` after it shows, and no key for as
// long after it takes the keyboard, each counted on the window system's clock against the
// input's own time (AlertInputGuard): what the user began before seeing it lands nowhere.
// Its size is fixed as laid out when it shows: a dialog has nothing to maximise.
class AlertDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 420;
    static constexpr std::chrono::milliseconds guardTime = AlertInputGuard::guardTime;

    explicit AlertDialog(const Alert& alert, QWidget* parent = nullptr);
    // The accessory is not the alert's: it is given back, hidden and without a parent, so its
    // owner can still read it after the alert is gone.
    ~AlertDialog() override;

    // The answer: Alert::firstButton + the chosen button's index, or the code an accessory
    // ended the dialog with.
    int response() const { return m_response; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* informativeLabel() const { return m_informative; }
    const QList<QPushButton*>& buttons() const { return m_buttons; }
    bool mayGoUnanswered() const { return m_mayGoUnanswered; }
    bool unasked() const { return m_unasked; }
    // Whether a key, and a click, made now would be kept from the buttons.
    bool guardsKeys() const;
    bool guardsClicks() const;

    void reject() override;
    void done(int result) override;

signals:
    // Answered (`response()` is set), before it hides: where the keyboard is can still be read.
    void answering();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:

    QLabel* m_message = nullptr;
    QLabel* m_informative = nullptr;
    QList<QPushButton*> m_buttons;
    QPointer<QWidget> m_accessory;
    int m_response = Alert::firstButton;
    std::optional<int> m_escapeAnswer;
    bool m_mayGoUnanswered = false;
    bool m_unasked = false;
    bool m_guarded = false;
    AlertInputGuard m_guard;
};

} // namespace vorlith
