#pragma once

#include <QPoint>

#include <cstddef>
#include <deque>

namespace vorlith {

// The places lately asked of the window system for one window, oldest first, to tell its
// reports apart. A window manager answers late and in its own way: it may fold several asks
// into one answer, and it may report where the window stands now (a place asked for earlier)
// before it grants the next. A report of a place we asked for lately is ours; a report of any
// other place is one the window manager chose itself.
class RequestedPlaces {
public:
    // How many asks are remembered.
    static constexpr std::size_t limit = 64;

    void asked(QPoint topLeft);
    // True when `reported` is a place we asked for lately.
    [[nodiscard]] bool answers(QPoint reported);
    // True while the newest ask has not been reported back.
    [[nodiscard]] bool awaiting() const { return m_answered < m_asked.size(); }
    void clear();

private:
    std::deque<QPoint> m_asked;
    std::size_t m_answered = 0; // the asks up to the newest one reported back
};

} // namespace vorlith
