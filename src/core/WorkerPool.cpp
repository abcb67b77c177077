/*
 * Runs submitted work items on a dedicated QThreadPool that is registered with ProcessPools.
 * submit queues each item under the shared mutex and starts the one Runner once per item. Each
 * Runner run takes the front item, so items start in the order they were submitted. On destruction
 * the pool waits up to the end limit; if jobs are still running, the Threads block is parked in a
 * static list that is never freed.
 */
#include "core/WorkerPool.h"

#include "core/ProcessPools.h"

#include <QtGlobal>

#include <vector>

namespace vorlith {

WorkerPool::WorkerPool(int threads, std::chrono::milliseconds endLimit) : m_endLimit(endLimit)
{
    Q_ASSERT(threads > 0);
    m_threads->pool.setMaxThreadCount(threads);
    ProcessPools::add(m_threads->pool);
}

WorkerPool::~WorkerPool()
{
    // On timeout Threads must stay alive, because running Runners still point into it. Returning
    // here also leaves the pool registered with ProcessPools, so the program's final wait still
    // covers it.
    if (!m_threads->pool.waitForDone(int(m_endLimit.count()))) {
        keepForTheProcess(std::move(m_threads));
        return;
    }
    ProcessPools::remove(m_threads->pool);
}

void WorkerPool::keepForTheProcess(std::unique_ptr<Threads> threads)
{
    struct Kept {
        std::mutex mutex;
        std::vector<std::unique_ptr<Threads>> threads;
    };
    // Never destroyed: its threads may run past the statics' end, until the process ends.
    static auto* kept = new Kept;
    std::lock_guard lock(kept->mutex);
    kept->threads.push_back(std::move(threads));
}

void WorkerPool::submit(std::unique_ptr<PendingWork> work)
{
    {
        std::lock_guard lock(m_threads->mutex);
        m_threads->queued.push_back(std::move(work));
    }
    m_threads->pool.start(&m_threads->runner);
}

void WorkerPool::Runner::run()
{
    std::unique_ptr<PendingWork> work;
    {
        std::lock_guard lock(m_threads->mutex);
        if (m_threads->queued.empty())
            return;
        work = std::move(m_threads->queued.front());
        m_threads->queued.pop_front();
    }
    // Runs outside the lock, so other workers can dequeue and start their items while this one
    // works.
    work->run();
}

} // namespace vorlith
