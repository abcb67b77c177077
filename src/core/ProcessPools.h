#pragma once

#include <chrono>

class QThreadPool;

namespace vorlith {

// The thread pools that live as long as the process: the job queues' and the encoder's own,
// kept past `main` so that work in flight never meets a destroyed pool, and Qt's global one.
// Once its event loop has ended, a program's main waits for them (`waitForAll`) before it
// returns: a job still running when the statics are destroyed would meet them half gone.
namespace ProcessPools {

// A pool of ours, from its making to its end.
void add(QThreadPool& pool);
void remove(QThreadPool& pool);

// Waits until no pool runs or holds a job, and their threads have ended, or `limit` has passed
// (false). A job that hands work to another pool is waited for too. Call it on the main thread,
// with the application object still alive. A caller that gets false must not go on to the
// statics: a job still runs, and the process ends without them (`std::_Exit`).
bool waitForAll(std::chrono::milliseconds limit);

} // namespace ProcessPools

} // namespace vorlith
