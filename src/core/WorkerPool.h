#pragma once

#include "core/CancellationError.h"
#include "core/OneShot.h"

#include <QCoro/QCoroTask>
#include <QRunnable>
#include <QThreadPool>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <type_traits>
#include <optional>
#include <utility>
#include <variant>

namespace vorlith {

// What a worker job returns: jobs take a std::stop_token (their own, see WorkerPool::run)
// or nothing.
template <typename Job>
using JobResult = typename std::conditional_t<std::is_invocable_v<Job&, std::stop_token>,
                                     std::invoke_result<Job&, std::stop_token>, std::invoke_result<Job&>>::type;

// A dedicated pool of worker threads, one per job queue, sized to what the queue lets run at
// once. The global QThreadPool is never used: its threads are shared with Qt and with
// anything else in the process.
class WorkerPool {
public:
    explicit WorkerPool(int threads, std::chrono::milliseconds endLimit = std::chrono::seconds(5));
    // Waits for the jobs already started, up to `endLimit`. A job still running then (a grab
    // from a server that stalls) keeps the pool's threads for the rest of the process: they stay
    // among `ProcessPools`, whose wait at the program's end has its own limit.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threadCount() const { return m_threads->pool.maxThreadCount(); }

private:
    struct PendingWork {
        virtual ~PendingWork() = default;
        virtual void run() = 0;
    };

    // A job's value as handed back; a job without one hands back an empty value.
    template <typename R>
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

public:
    // A job made ready to run: its work item, the stop source the item watches and the slot
    // its outcome arrives in. Coroutines hold this rather than the job itself, so no
    // coroutine frame has a field of the job's own type (usually a lambda): GCC gives such
    // frames external linkage and warns about every one in a unity batch.
    template <typename R>
    struct PreparedJob {
        std::unique_ptr<PendingWork> work;
        std::stop_source stop;
        OneShot<Stored<R>> result;
    };

    template <typename Job>
    static PreparedJob<JobResult<Job>> prepare(Job job)
    {
        using R = JobResult<Job>;
        PreparedJob<R> prepared;
        prepared.work = std::make_unique<Work<Job, R>>(std::move(job), prepared.stop.get_token(), prepared.result);
        return prepared;
    }

    // Runs `job` on a worker and hands its value or error back to the calling thread on a
    // later turn. The job gets a stop token of its own, triggered when `stop` is; it is
    // refused with CancellationError if that has happened before it starts.
    //
    // The awaiting caller always waits for the job to actually end. If `stop` was triggered
    // meanwhile, the result is dropped and CancellationError thrown, whatever the job did.
    template <typename Job>
    QCoro::Task<JobResult<Job>> run(std::stop_token stop, Job job)
    {
        return runPrepared(std::move(stop), prepare(std::move(job)));
    }

    template <typename R>
    QCoro::Task<R> runPrepared(std::stop_token stop, PreparedJob<R> job)
    {
        submit(std::move(job.work));
        std::stop_callback<StopJob> onStop(stop, StopJob{job.stop});
        std::optional<Stored<R>> value;
        try {
            value.emplace(co_await job.result);
        } catch (...) {
            throwIfStopped(stop);
            throw;
        }
        throwIfStopped(stop);
        if constexpr (!std::is_void_v<R>)
            co_return std::move(*value);
    }

private:
    struct StopJob {
        std::stop_source source;
        void operator()() noexcept { source.request_stop(); }
    };

    template <typename Job, typename R>
    struct Work final : PendingWork {
        Work(Job job, std::stop_token stop, OneShot<Stored<R>> result)
            : job(std::move(job)), stop(std::move(stop)), result(std::move(result))
        {
        }
        // The job (and all it captured) is destroyed before the result is handed back, so
        // the job has wholly ended when its caller continues.
        void run() override
        {
            std::optional<Stored<R>> value;
            std::exception_ptr error;
            try {
                throwIfStopped(stop);
                value.emplace(call());
            } catch (...) {
                error = std::current_exception();
            }
            job.reset();
            // Moved, not copied: the worker keeps no reference to the error or the value,
            // so only the caller's thread ever releases them.
            if (error)
                result.fail(std::move(error));
            else
                result.resume(std::move(*value));
        }
        Stored<R> call()
        {
            if constexpr (std::is_void_v<R>) {
                invoke();
                return {};
            } else {
                return invoke();
            }
        }
        R invoke()
        {
            if constexpr (std::is_invocable_v<Job&, std::stop_token>)
                return (*job)(stop);
            else
                return (*job)();
        }

        std::optional<Job> job;
        std::stop_token stop;
        OneShot<Stored<R>> result;
    };

    struct Threads;

    // Picks the next queued work item off our own list. One shared runnable is started once
    // per submitted item; the item itself travels under our mutex.
    class Runner final : public QRunnable {
    public:
        explicit Runner(Threads* threads) : m_threads(threads) { setAutoDelete(false); }
        void run() override;

    private:
        Threads* m_threads;
    };

    // What a running job uses of its pool, apart from the pool, so it can outlive it.
    struct Threads {
        std::mutex mutex;
        std::deque<std::unique_ptr<PendingWork>> queued;
        Runner runner{this};
        QThreadPool pool;
    };

    void submit(std::unique_ptr<PendingWork> work);
    static void keepForTheProcess(std::unique_ptr<Threads> threads);

    std::chrono::milliseconds m_endLimit;
    std::unique_ptr<Threads> m_threads = std::make_unique<Threads>();
};

} // namespace vorlith
