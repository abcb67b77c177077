#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace vorlith {

// The window system's clock: the one it stamps input events with (an X server's milliseconds,
// wrapping every 49 days; Qt hands them on as QInputEvent::timestamp). It says how long ago
// something happened on the screen whatever the program's own delay in reading it: a program
// slowed down reads a window's showing and a key pressed a second later one after the other,
// and only the stamps still tell the second between them.
class ServerClock {
public:
    virtual ~ServerClock() = default;

    // The clock's time now, asked of the window system (a round trip; no event loop runs); none
    // without a window system, or when it does not answer.
    [[nodiscard]] virtual std::optional<uint32_t> now() = 0;
    // When the keyboard last came to `window` (a native window id), as near as the window system
    // tells: the latest time stamped on what it had sent the program before saying so (input, a
    // window manager's changes to the root's properties with every change of the active
    // window), which the coming cannot precede. Read in the order the window system sent it,
    // however much later the program hands it on as events. None before the keyboard came to it
    // since this clock was made, or before anything stamped came before it.
    [[nodiscard]] virtual std::optional<uint32_t> keyboardCameTo(uint64_t window) const = 0;

    // The clock of the session's window system.
    [[nodiscard]] static std::shared_ptr<ServerClock> make();
};

namespace serverTime {

// Milliseconds from `earlier` to `later` on a clock that wraps: negative when `later` is
// before `earlier`.
[[nodiscard]] inline int64_t since(uint32_t earlier, uint32_t later)
{
    return int32_t(later - earlier);
}

// The later of two times on a clock that wraps.
[[nodiscard]] inline uint32_t later(uint32_t a, uint32_t b)
{
    return since(a, b) >= 0 ? b : a;
}

} // namespace serverTime

} // namespace vorlith
