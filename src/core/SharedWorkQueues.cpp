/*
 * Each accessor makes its queue on first call through a function-local static, which C++
 * initializes once, and never deletes it.
 */
#include "core/SharedWorkQueues.h"

namespace vorlith {

// Each queue is deliberately never destroyed (see the header).

BoundedWorkQueue& SharedWorkQueues::fileManagerReads()
{
    static auto* queue = new BoundedWorkQueue(1);
    return *queue;
}

BoundedWorkQueue& SharedWorkQueues::imageImport()
{
    static auto* queue = new BoundedWorkQueue(1);
    return *queue;
}

BoundedWorkQueue& SharedWorkQueues::recoveryCompaction()
{
    static auto* queue = new BoundedWorkQueue(1);
    return *queue;
}

BoundedWorkQueue& SharedWorkQueues::outputEncoding()
{
    // Output encoding alone admits two jobs at once; every other queue runs one.
    static auto* queue = new BoundedWorkQueue(2);
    return *queue;
}

BoundedWorkQueue& SharedWorkQueues::outputFiles()
{
    static auto* queue = new BoundedWorkQueue(1);
    return *queue;
}

} // namespace vorlith
