#include "platform/x11/X11UserActTime.h"

#include <QCoreApplication>
#include <QInputEvent>

#include <atomic>

namespace vorlith {

namespace {

// One clock of the user's acts for the process: the user acts on the program, not on a kit.
std::atomic<uint32_t> latestUserAct{0};

} // namespace

uint32_t X11UserActTime::latest() const
{
    return latestUserAct.load(std::memory_order_relaxed);
}

void X11UserActTime::record(uint32_t serverTime)
{
    if (serverTime != 0)
        latestUserAct.store(serverTime, std::memory_order_relaxed);
}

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
            latestUserAct.store(uint32_t(time), std::memory_order_relaxed);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorlith
