#include "app/shell/coordinator/HeldRequests.h"

#include "app/base/Diagnostics.h"

#include <QPointer>
#include <QTimer>

namespace vorlith {

HeldRequests::HeldRequests(std::function<bool()> busy, QObject* parent) : QObject(parent), m_busy(std::move(busy)) {}

void HeldRequests::hold(Request request)
{
    if (request.repeatIsOne && !m_requests.empty() && m_requests.back().kind == request.kind) {
        Diagnostics::event(QStringLiteral("request.repeated kind=%1").arg(request.kind));
        return;
    }
    Diagnostics::event(QStringLiteral("request.held kind=%1").arg(request.kind));
    m_requests.push_back(std::move(request));
    schedule();
}

void HeldRequests::release()
{
    m_released = true;
    // Nothing was asked meanwhile: what comes now is not held at all.
    m_draining = !m_requests.empty();
    schedule();
}

void HeldRequests::programChanged()
{
    schedule();
}

void HeldRequests::drop()
{
    m_requests.clear();
    m_draining = false;
}

void HeldRequests::schedule()
{
    if (!m_draining || m_scheduled)
        return;
    m_scheduled = true;
    // Never inside the step that ended the work before: it finishes first (an import reports
    // its batch after it leaves the program free).
    QTimer::singleShot(0, this, &HeldRequests::carryOutNext);
}

void HeldRequests::carryOutNext()
{
    m_scheduled = false;
    // The end of the work the program is busy with asks again.
    if (!m_draining || (m_busy && m_busy()))
        return;
    if (m_requests.empty()) {
        m_draining = false;
        return;
    }
    Request next = std::move(m_requests.front());
    m_requests.pop_front();
    Diagnostics::event(QStringLiteral("request.carriedOut kind=%1").arg(next.kind));
    QPointer<HeldRequests> self(this);
    if (next.carryOut)
        next.carryOut();
    // One that left the program free (a window opened) lets the next follow at once.
    if (self)
        schedule();
}

} // namespace vorlith
