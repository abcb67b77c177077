#include "app/base/NoticePresenter.h"

#include "app/base/AlertDialog.h"
#include "platform/DesktopNotifications.h"

#include <QGuiApplication>
#include <QScreen>

namespace vorlith {

namespace {

// From the screen's corner, where desktops put their notices.
constexpr int cornerMargin = 16;

} // namespace

NoticePresenter::NoticePresenter(std::shared_ptr<DesktopNotifications> notifications)
    : m_notifications(std::move(notifications))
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
    m_serviceNotices[notice] = m_notifications->notify(
        message, detail, [this, alive, notice, message, detail, stillTrue = std::move(stillTrue)](bool shown) {
            if (alive.expired())
                return;
            const bool isTrue = !stillTrue || stillTrue();
            if (shown && !isTrue)
                withdraw(notice); // it became untrue while the service was asked
            else if (!shown && isTrue)
                showWindow(notice, message, detail);
        });
    return notice;
}

void NoticePresenter::withdraw(Notice notice)
{
    if (m_window && m_windowNotice == notice)
        delete m_window.data();
    // Kept after: a service that answers only now still has this notice closed by it.
    if (const auto shown = m_serviceNotices.find(notice); shown != m_serviceNotices.end())
        m_notifications->close(shown->second);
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
    // Nothing waits for it: not modal, never focused, not even by a click.
    window->setModal(false);
    window->setWindowModality(Qt::NonModal);
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.right() - window->width() - cornerMargin, area.top() + cornerMargin);
    }
    window->show();
}

} // namespace vorlith
