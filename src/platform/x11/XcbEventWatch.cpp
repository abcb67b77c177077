#include "platform/x11/XcbEventWatch.h"

#include "platform/x11/XcbConnection.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

namespace vorlith {

XcbEventWatch::XcbEventWatch(xcb_connection_t* connection, Handler onEvent, std::function<void()> onBatchEnd)
    : m_connection(connection), m_onEvent(std::move(onEvent)), m_onBatchEnd(std::move(onBatchEnd)),
      m_notifier(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read))
{
    // Both through the notifier, so neither outlives the watch.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(Source::socket); });
    // Before the loop sleeps, and as it wakes or turns without sleeping (a loop that only polls,
    // as waits of the "until this holds" kind do, never says it is about to block).
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(m_notifier->thread())) {
        for (const auto signal : {&QAbstractEventDispatcher::aboutToBlock, &QAbstractEventDispatcher::awake})
            QObject::connect(dispatcher, signal, m_notifier.get(), [this] { drain(Source::queued); });
    }
}

XcbEventWatch::~XcbEventWatch() = default;

bool XcbEventWatch::watching() const
{
    return m_notifier->isEnabled() || m_noticesHeld;
}

void XcbEventWatch::read()
{
    drain(Source::socket);
}

void XcbEventWatch::drain(Source from)
{
    if (m_reading) {
        // A nested event loop inside a handler: the batch reads on when the handler returns.
        if (from == Source::socket && m_notifier->isEnabled()) {
            m_notifier->setEnabled(false);
            m_noticesHeld = true;
        }
        return;
    }
    if (!m_notifier->isEnabled() && !m_noticesHeld)
        return; // the connection failed
    m_reading = true;
    const auto next = from == Source::socket ? &xcb_poll_for_event : &xcb_poll_for_queued_event;
    bool handled = false;
    // Each call reads on, so events that a handler's waits bring in are handled in this batch.
    while (XcbReply<xcb_generic_event_t> event{next(m_connection)}) {
        handled = true;
        m_onEvent(*event);
    }
    if (handled && m_onBatchEnd)
        m_onBatchEnd();
    m_reading = false;
    const bool failed = xcb_connection_has_error(m_connection) != 0;
    if (m_noticesHeld || failed) {
        m_noticesHeld = false;
        m_notifier->setEnabled(!failed);
    }
}

} // namespace vorlith
