#include "app/pins/RequestedPlaces.h"

#include <algorithm>

namespace vorlith {

void RequestedPlaces::asked(QPoint topLeft)
{
    m_asked.push_back(topLeft);
    if (m_asked.size() > limit) {
        m_asked.pop_front();
        if (m_answered > 0)
            --m_answered;
    }
}

bool RequestedPlaces::answers(QPoint reported)
{
    // The newest such ask: a pin dragged back over a place it passed asked for it twice.
    const auto match = std::find(m_asked.rbegin(), m_asked.rend(), reported);
    if (match == m_asked.rend())
        return false;
    m_answered = std::max(m_answered, std::size_t(m_asked.rend() - match));
    return true;
}

void RequestedPlaces::clear()
{
    m_asked.clear();
    m_answered = 0;
}

} // namespace vorlith
