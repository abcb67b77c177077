#include "core/ProcessPools.h"

#include <QDeadlineTimer>
#include <QThreadPool>

#include <mutex>
#include <thread>
#include <vector>

namespace vorlith::ProcessPools {

namespace {

struct Pools {
    std::mutex mutex;
    std::vector<QThreadPool*> pools;
};

// Never destroyed: a pool may end after the statics (one a static owns).
Pools& pools()
{
    static auto* pools = new Pools;
    return *pools;
}

} // namespace

void add(QThreadPool& pool)
{
    std::lock_guard lock(pools().mutex);
    pools().pools.push_back(&pool);
}

void remove(QThreadPool& pool)
{
    std::lock_guard lock(pools().mutex);
    std::erase(pools().pools, &pool);
}

namespace {

// One look at every pool, under the lock but without waiting: whether each was idle, and any that
// was lets its threads end. A pool found idle may be handed work by a job of a later one, so a
// look that found a job running is followed by another.
bool everyPoolIdle()
{
    std::lock_guard lock(pools().mutex);
    std::vector<QThreadPool*> all = pools().pools;
    all.push_back(QThreadPool::globalInstance());
    bool idle = true;
    for (QThreadPool* pool : all) {
        idle = idle && pool->activeThreadCount() == 0;
        idle = pool->waitForDone(0) && idle;
    }
    return idle;
}

} // namespace

bool waitForAll(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    // The lock is never held while a job runs: a thread that makes or ends a pool meanwhile goes
    // on, and a pool ended between two looks is simply not looked at again.
    while (!everyPoolIdle()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace vorlith::ProcessPools
