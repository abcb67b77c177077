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

void NoticePresenter::show(const QString& message, const QString& detail, std::function<bool()> stillTrue)
{
    if (!m_notifications) {
        showWindow(message, detail);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_notifications->notify(message, detail, [this, alive, message, detail, stillTrue = std::move(stillTrue)](bool shown) {
        if (alive.expired())
            return;
        const bool isTrue = !stillTrue || stillTrue();
        if (shown && !isTrue)
            m_notifications->closeShown(); // it became untrue while the service was asked
        else if (!shown && isTrue)
            showWindow(message, detail);
    });
}

void NoticePresenter::withdraw()
{
    delete m_window.data();
    if (m_notifications)
        m_notifications->closeShown();
}

QWidget* NoticePresenter::window() const
{
    return m_window.data();
}

void NoticePresenter::showWindow(const QString& message, const QString& detail)
{
    delete m_window.data();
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
