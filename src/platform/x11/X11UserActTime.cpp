#include "platform/x11/X11UserActTime.h"

#include <QCoreApplication>
#include <QInputEvent>

namespace vorlith {

X11UserActTime::X11UserActTime(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool X11UserActTime::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Server times are 32-bit milliseconds, wrapping every 49 days.
        if (const quint64 time = static_cast<const QInputEvent*>(event)->timestamp(); time != 0)
            m_latest = uint32_t(time);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorlith
