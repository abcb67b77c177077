/*
 * Implements the wait step shared by the job queues, tied to the thread that builds the core.
 */
#include "core/WorkQueueCore.h"

#include "core/Async.h"

#include <QThread>

namespace vorlith {

WorkQueueCore::WorkQueueCore(int workers, std::function<void()> release)
    : m_workers(workers), m_release(std::move(release)), m_owner(QThread::currentThread()),
      m_inbox(ThreadInbox::current())
{
}

void WorkQueueCore::assertOwnerThread() const
{
    Q_ASSERT_X(QThread::currentThread() == m_owner, "job queue", "used off the thread that made it");
}

QCoro::Task<> WorkQueueCore::waitForSlot(std::stop_token stop, std::function<void(QueueWaiter)> admit,
                                         std::function<void(const QUuid&)> cancelWaiting)
{
    QueueWaiter waiter{QUuid::createUuid(), OneShot<>()};
    const QUuid token = waiter.token;
    // The hook may run on any thread, or at once if stop was already requested; it only posts to
    // the owner's inbox, where the weak pointer drops the call once the core is gone.
    StopHook onStop(stop, [inbox = m_inbox, alive = std::weak_ptr<int>(m_alive), cancelWaiting, token] {
        inbox->post([alive, cancelWaiting, token] {
            if (alive.lock())
                cancelWaiting(token);
        });
    });
    OneShot<> resumed = waiter.continuation;
    admit(std::move(waiter));
    co_await resumed;
}

} // namespace vorlith
