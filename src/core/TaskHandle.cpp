#include "core/TaskHandle.h"

namespace vorlith {

QCoro::Task<> TaskHandle::holding(std::shared_ptr<const void> body, QCoro::Task<> inner)
{
    // `body` owns the callable whose coroutine `inner` is: it must outlive `inner`.
    try {
        co_await inner;
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        qWarning("vorlith: a task ended with an unhandled error: %s", error.what());
    } catch (...) {
        qWarning("vorlith: a task ended with an unhandled error");
    }
    (void)body;
}

} // namespace vorlith
