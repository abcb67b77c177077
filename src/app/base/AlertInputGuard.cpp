#include "app/base/AlertInputGuard.h"

#include <QInputEvent>

namespace vorlith {

AlertInputGuard::AlertInputGuard(std::shared_ptr<ServerClock> clock) : m_clock(std::move(clock)) {}

void AlertInputGuard::shown()
{
    m_shown.server = m_clock ? m_clock->now() : std::nullopt;
    m_shown.program.start();
}

void AlertInputGuard::activated(uint64_t window)
{
    // Without the clock's word on the keyboard's coming, the time it is heard of.
    std::optional<uint32_t> came = m_clock ? m_clock->keyboardCameTo(window) : std::nullopt;
    if (!came && m_clock)
        came = m_clock->now();
    if (came && m_shown.server)
        came = serverTime::later(*came, *m_shown.server);
    m_activated.server = came ? came : m_shown.server;
    m_activated.program.start();
}

bool AlertInputGuard::keepsKey(const QInputEvent* input) const
{
    return within(m_shown, input) || within(m_activated, input);
}

bool AlertInputGuard::keepsClick(const QInputEvent* input) const
{
    return within(m_shown, input);
}

bool AlertInputGuard::within(const Moment& since, const QInputEvent* input) const
{
    if (!since.program.isValid())
        return false;
    if (since.server) {
        // Qt stamps a window system's event with its time, and a synthesized one with none.
        std::optional<uint32_t> at;
        if (input && input->timestamp() != 0)
            at = uint32_t(input->timestamp());
        else if (!input && m_clock)
            at = m_clock->now();
        if (at)
            return serverTime::since(*since.server, *at) < guardTime.count();
    }
    return std::chrono::milliseconds(since.program.elapsed()) < guardTime;
}

} // namespace vorlith
