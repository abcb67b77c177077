#include "app/base/NoticePresenter.h"

#include "app/base/AlertDialog.h"
#include "app/base/FrontWindow.h"
#include "platform/DesktopNotifications.h"

#include <QGuiApplication>
#include <QScreen>

namespace vorlith {

namespace {

// From the screen's corner, where desktops put their notices.
constexpr int cornerMargin = 16;

} // namespace

NoticePresenter::NoticePresenter(std::shared_ptr<DesktopNotifications> notifications,
                                 std::shared_ptr<FloatingWindows> windows)
    : m_notifications(std::move(notifications)), m_windows(std::move(windows))
{
}

NoticePresenter::~NoticePresenter()
{
    *m_alive = false;
    delete m_window.data();
}

NoticePresenter::Notice NoticePresenter::show(const QString& message, const QString& detail,
                                              std::function<bool()> stillTrue)
{
    const Notice notice = ++m_lastNotice;
    if (!m_notifications) {
        showWindow(notice, message, detail);
        return notice;
    }
    std::weak_ptr<bool> alive = m_alive;
    // Answered on a later turn: the number is recorded before the answer can come.
    m_serviceNotices[notice].number = m_notifications->notify(
        message, detail, [this, alive, notice, message, detail, stillTrue = std::move(stillTrue)](bool shown) {
            if (!alive.expired())
                answered(notice, shown, !stillTrue || stillTrue(), message, detail);
        });
    return notice;
}

void NoticePresenter::answered(Notice notice, bool shown, bool stillTrue, const QString& message,
                               const QString& detail)
{
    const auto entry = m_serviceNotices.find(notice);
    if (entry == m_serviceNotices.end())
        return;
    const bool isTrue = stillTrue && !entry->second.withdrawn;
    if (shown && isTrue) {
        entry->second.answered = true; // it stands until withdrawn
        return;
    }
    if (shown)
        m_notifications->close(entry->second.number); // it became untrue while the service was asked
    m_serviceNotices.erase(entry);
    if (!shown && isTrue)
        showWindow(notice, message, detail);
}

void NoticePresenter::withdraw(Notice notice)
{
    if (m_window && m_windowNotice == notice)
        delete m_window.data();
    const auto entry = m_serviceNotices.find(notice);
    if (entry == m_serviceNotices.end())
        return;
    m_notifications->close(entry->second.number);
    // Kept until the answer: a service that shows it only then still has it closed.
    if (entry->second.answered)
        m_serviceNotices.erase(entry);
    else
        entry->second.withdrawn = true;
}

QWidget* NoticePresenter::window() const
{
    return m_window.data();
}

void NoticePresenter::showWindow(Notice notice, const QString& message, const QString& detail)
{
    delete m_window.data();
    m_windowNotice = notice;
    auto* window = new AlertDialog({.message = message, .informativeText = detail, .buttons = {QStringLiteral("知道了")},
                                    .escapeButton = 0});
    m_window = window;
    // Nothing waits for it: not modal, and nobody asked for it, so it takes no keyboard until
    // it is clicked (a window that refuses input for its whole life answers no key even then).
    window->setModal(false);
    window->setWindowModality(Qt::NonModal);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.right() - window->width() - cornerMargin, area.top() + cornerMargin);
    }
    showWithoutKeyboard(*window, m_windows.get());
}

} // namespace vorlith
