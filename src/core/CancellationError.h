#pragma once

#include <exception>
#include <stop_token>

namespace vorlith {

// Thrown when a piece of asynchronous work was given up: its stop token was triggered, or a
// job queue evicted or dropped the request. Callers treat it as "nothing happened", never
// as a failure to report.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Ends a job's work with a CancellationError once its stop token has been triggered.
inline void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

} // namespace vorlith
