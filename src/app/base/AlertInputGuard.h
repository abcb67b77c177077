#pragma once

#include "platform/ServerClock.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <optional>

class QInputEvent;

namespace vorlith {

// When a guarded alert lets input answer it: no click or key for `guardTime` after it shows,
// and no key for as long after it takes the keyboard, so what the user began before seeing it
// (a key already on its way, a Return typed once more) lands nowhere.
//
// Both moments are taken on the window system's clock and weighed against the input's own
// stamp: a program slowed down (a loaded machine, the sanitizers) reads the keyboard coming
// to the alert and a key the user pressed a second later one right after the other, and the
// key's stamp still says the second. The showing is the clock's time as the alert shows, before
// it is on the screen; taking the keyboard is the clock's word for when the keyboard came to
// the alert's window (`ServerClock::keyboardCameTo`), which the coming cannot precede: a key the
// user presses deliberately once the guard is over is never kept. Input without a stamp (the
// window manager's close), or a window system that gives no time, is judged by the program's
// own clock.
class AlertInputGuard {
public:
    // About the time a person takes to see that a window came up and read its first words.
    static constexpr std::chrono::milliseconds guardTime{1000};

    explicit AlertInputGuard(std::shared_ptr<ServerClock> clock);

    // The alert shows now.
    void shown();
    // The alert, its native window `window`, has the keyboard (again).
    void activated(uint64_t window);

    // Whether the key, or the click, is kept from the alert: `input` is its event; null for an
    // act now that carries no stamp.
    [[nodiscard]] bool keepsKey(const QInputEvent* input) const;
    [[nodiscard]] bool keepsClick(const QInputEvent* input) const;

private:
    struct Moment {
        std::optional<uint32_t> server;
        QElapsedTimer program;
    };
    [[nodiscard]] bool within(const Moment& since, const QInputEvent* input) const;

    std::shared_ptr<ServerClock> m_clock;
    Moment m_shown;
    Moment m_activated;
};

} // namespace vorlith
