#include "core/ProcessPools.h"

#include <QDeadlineTimer>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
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

bool waitForAll(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    // Held while waiting, so no pool ends under us; a job never makes or ends a pool.
    std::lock_guard lock(pools().mutex);
    std::vector<QThreadPool*> all = pools().pools;
    all.push_back(QThreadPool::globalInstance());
    bool busy = true;
    while (busy) {
        // A pool found idle may be handed work by a job of a later one: one more round.
        busy = false;
        for (QThreadPool* pool : all) {
            busy = busy || pool->activeThreadCount() > 0;
            if (!pool->waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0))))
                return false;
        }
    }
    return true;
}

} // namespace vorlith::ProcessPools
