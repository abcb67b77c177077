/*
 * Tracks whether a window of the application is visible and holds the keyboard, and emits changed
 * only when that answer flips. The constructor takes the first answer and subscribes to
 * focus-window and application-state changes, which check again at once. Its filter on the
 * application object sees every event, so a top-level hide or close schedules one check for the
 * next loop turn. lookAgain compares the new answer with m_active, so repeated checks stay silent.
 */
#include "app/base/ApplicationActivity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vorlith {

ApplicationActivity::ApplicationActivity(QObject* parent) : QObject(parent), m_active(isActive())
{
    if (!qGuiApp)
        return;
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ApplicationActivity::lookAgain);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ApplicationActivity::lookAgain);
    // Installed on the application object, the filter receives events for every object, which is
    // how hides of any top-level reach eventFilter; the destructor removes it.
    qGuiApp->installEventFilter(this);
}

ApplicationActivity::~ApplicationActivity()
{
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
}

bool ApplicationActivity::isActive()
{
    return activeWindow() != nullptr;
}

QWindow* ApplicationActivity::activeWindow()
{
    QWindow* focus = QGuiApplication::focusWindow();
    return focus && focus->isVisible() ? focus : nullptr;
}

bool ApplicationActivity::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide || type == QEvent::Close) {
        // A top-level of ours, as a widget or as a window: it may have held the keyboard.
        const bool topLevel = watched->isWidgetType() ? static_cast<QWidget*>(watched)->isWindow()
                                                      : qobject_cast<QWindow*>(watched) != nullptr;
        if (topLevel)
            lookAgainLater();
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationActivity::lookAgainLater()
{
    // After the event: by then the window is hidden (a close may yet be refused).
    if (m_lookQueued)
        return;
    // Several hides in one turn share this single queued check.
    m_lookQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_lookQueued = false;
        lookAgain();
    });
}

void ApplicationActivity::lookAgain()
{
    const bool active = isActive();
    if (active == m_active)
        return;
    m_active = active;
    emit changed(active);
}

} // namespace vorlith
