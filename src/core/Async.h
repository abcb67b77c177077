#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <stop_token>

namespace vorlith {

// Awaitable: continues the coroutine on a later turn of the current thread's event loop.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const;
    void await_resume() const noexcept {}
};

// Usage: `auto turn = nextTurn(); co_await turn;`
inline NextTurn nextTurn() { return {}; }

// A cancellation hook a coroutine holds across a suspension. Its callback is a
// std::function rather than the lambda's own type: GCC gives the frame of a coroutine with
// external linkage a field of that type and warns about each one built in a unity batch.
using StopHook = std::stop_callback<std::function<void()>>;

// Waits for the duration on the current thread's event loop. Throws CancellationError as
// soon as `stop` is triggered (or at once if it already was); the timer dies with the wait.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, std::stop_token stop);

} // namespace vorlith
