#include "app/base/DialogAlertPresenter.h"

#include "app/base/AlertDialog.h"
#include "platform/FloatingWindows.h"

#include <QGuiApplication>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <utility>
#include <vector>

namespace vorlith {

DialogAlertPresenter::DialogAlertPresenter(std::shared_ptr<FloatingWindows> windows) : m_windows(std::move(windows)) {}

int DialogAlertPresenter::run(const Alert& alert)
{
    AlertDialog dialog(alert);
    dialog.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() * 2 / 3));
    }
    // Over a capture the overlays hold the keyboard and no window manager stacks anything above
    // them: the alert bypasses it too and takes the grab over until it ends. Otherwise it is an
    // ordinary dialog: a click on another program gives that program the keyboard and every key
    // typed there.
    const bool overCapture = m_windows && m_windows->keyboardHolder();
    // One the user did not ask for comes up beside the program they are typing into, which
    // keeps the keyboard: mapped with no user time, so the window manager does not focus it,
    // and never activated. A click on it gives it the keyboard, as any window, and Return and
    // Escape then answer it. Qt activates every modal window it shows: such an alert is
    // modeless, and what the user asks of the program meanwhile waits for its answer.
    const bool modeless = alert.unasked && !overCapture;
    // But one that follows at once an alert the user answered with the keyboard keeps the
    // keyboard the user gave us: the user is at our alerts, and the next key they type (Return,
    // for this one) would otherwise reach the program the keyboard went back to.
    const bool keepsKeyboard = std::exchange(*m_keyboardHandedOn, false);
    const bool takesKeyboard = !modeless || keepsKeyboard;
    if (modeless)
        dialog.setWindowModality(Qt::NonModal);
    if (!takesKeyboard)
        dialog.setAttribute(Qt::WA_ShowWithoutActivating);
    if (m_windows)
        m_windows->placeDialog(&dialog, nullptr, overCapture ? WindowLevel::reviewAlert : WindowLevel::alert);
    // The grab is taken once the dialog is mapped (it is retried until then) and given back
    // when it hides.
    if (takesKeyboard)
        QMetaObject::invokeMethod(&dialog, [this, &dialog, overCapture] {
            if (!m_windows)
                return;
            m_windows->activate(&dialog);
            if (overCapture)
                m_windows->holdKeyboard(&dialog);
        }, Qt::QueuedConnection);
    m_running.emplace_back(&dialog);
    // Read as it is answered, before it hides: where the keyboard is goes with it.
    bool answeredWithKeyboard = false;
    QObject::connect(&dialog, &AlertDialog::answering, &dialog, [this, &dialog, &answeredWithKeyboard] {
        answeredWithKeyboard = m_windows && m_windows->hasKeyboard(&dialog);
    });
    if (!modeless) {
        dialog.exec();
    } else {
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        // Some window managers (icewm) give every new window the keyboard whatever its user
        // time: the floating windows map it taking no input, and it takes input once mapped.
        if (m_windows)
            m_windows->show(&dialog);
        else
            dialog.show();
        loop.exec(QEventLoop::DialogExec);
    }
    std::erase(m_running, QPointer<AlertDialog>(&dialog));
    if (m_windows)
        m_windows->releaseKeyboard(&dialog);
    // Only for an alert that comes before the loop turns again: later, the user may be anywhere.
    if (answeredWithKeyboard) {
        *m_keyboardHandedOn = true;
        QTimer::singleShot(0, [handedOn = std::weak_ptr<bool>(m_keyboardHandedOn)] {
            if (const std::shared_ptr<bool> flag = handedOn.lock())
                *flag = false;
        });
    }
    return dialog.response();
}

void DialogAlertPresenter::dismissNotices()
{
    for (const QPointer<AlertDialog>& dialog : std::vector(m_running)) {
        if (!dialog)
            continue;
        if (dialog->buttons().size() <= 1)
            dialog->done(Alert::firstButton);
        else if (dialog->mayGoUnanswered())
            dialog->done(Alert::unanswered);
    }
}

bool DialogAlertPresenter::bringForward()
{
    if (m_running.empty() || !m_running.back() || !m_windows)
        return false;
    AlertDialog* dialog = m_running.back();
    if (!dialog->unasked())
        return false;
    m_windows->activate(dialog);
    return true;
}

} // namespace vorlith
