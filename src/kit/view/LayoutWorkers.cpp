#include "LayoutWorkers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <vector>

#include <sched.h>

namespace Quillmox {

namespace {

constexpr int MaximumThreads = 4;
// About 5 ms of layout on one thread (a few hundred nanoseconds a character).
constexpr qint64 CharactersPerThread = 16 * 1024;
// Below this, a batch runs on the starting thread alone: a short document (a README) never
// wakes a worker, nor makes one load its fonts.
constexpr qint64 MinimumParallelCharacters = 64 * 1024;
// How long an idle worker waits for more before it ends, with its fonts.
constexpr int WorkerExpiryMs = 2000;

int processorsOfThisProcess()
{
    // QThread::idealThreadCount() counts the machine's processors, not the ones this process is
    // allowed to run on.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, QThread::idealThreadCount());
}

QThreadPool *pool()
{
    // A pool of its own (the global one may be busy with anything); a child of the application,
    // so that its threads end, and their fonts go, while the application is still there.
    static QPointer<QThreadPool> workers;
    if (!workers && QCoreApplication::instance()) {
        workers = new QThreadPool(QCoreApplication::instance());
        workers->setMaxThreadCount(std::max(1, LayoutWorkers::available() - 1));
        workers->setExpiryTimeout(WorkerExpiryMs);
    }
    return workers;
}

} // namespace

// What the pool runs: a worker that takes the next batch handed over. It holds nothing of its
// own, so that nothing of it crosses threads.
class LayoutWorkers::Worker : public QRunnable {
public:
    void run() override { LayoutWorkers::workOnNextBatch(); }
};

struct LayoutWorkers::Batch::Shared {
    int count = 0;
    RunnerFactory newRunner;
    std::atomic<int> next { 0 };
    std::atomic<bool> cancelled { false };
    std::atomic<int> doneCount { 0 };
    std::unique_ptr<std::atomic<bool>[]> done;
    std::mutex mutex;
    std::condition_variable idle;
    int workers = 0; // asked to take part
    int busyWorkers = 0; // workers inside the batch now

    // Takes and runs jobs with `runner` until none is left, the batch is cancelled or `more`
    // says no.
    template<typename More> void drain(const std::function<void(int)> &runner, More more)
    {
        while (!cancelled.load(std::memory_order_acquire) && more()) {
            // Taken by the counter, a job is this thread's alone.
            const int job = next.fetch_add(1, std::memory_order_acq_rel);
            if (job >= count)
                return;
            runner(job);
            done[job].store(true, std::memory_order_release);
            doneCount.fetch_add(1, std::memory_order_acq_rel);
        }
    }

    bool hasJobsLeft() const
    {
        return !cancelled.load(std::memory_order_acquire)
            && next.load(std::memory_order_acquire) < count;
    }
};

std::mutex &LayoutWorkers::handOverMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::deque<std::shared_ptr<LayoutWorkers::Batch::Shared>> &LayoutWorkers::handOver()
{
    static std::deque<std::shared_ptr<Batch::Shared>> batches;
    return batches;
}

LayoutWorkers::Batch::Batch(std::shared_ptr<Shared> shared) : d(std::move(shared)) { }

LayoutWorkers::Batch::~Batch()
{
    cancel();
}

int LayoutWorkers::Batch::count() const
{
    return d->count;
}

int LayoutWorkers::Batch::workers() const
{
    return d->workers;
}

bool LayoutWorkers::Batch::isDone(int job) const
{
    return job >= 0 && job < d->count && d->done[std::size_t(job)].load(std::memory_order_acquire);
}

bool LayoutWorkers::Batch::isComplete() const
{
    return d->doneCount.load(std::memory_order_acquire) == d->count;
}

void LayoutWorkers::Batch::workFor(qint64 ms)
{
    if (!d->hasJobsLeft())
        return;
    QElapsedTimer clock;
    clock.start();
    bool first = true;
    d->drain(d->newRunner(), [&] { return std::exchange(first, false) || clock.elapsed() < ms; });
}

void LayoutWorkers::Batch::finish()
{
    if (d->hasJobsLeft())
        d->drain(d->newRunner(), [] { return true; });
    std::unique_lock<std::mutex> lock(d->mutex);
    d->idle.wait(lock, [this] { return d->busyWorkers == 0; });
}

void LayoutWorkers::Batch::cancel()
{
    d->cancelled.store(true, std::memory_order_release);
}

int LayoutWorkers::available()
{
    static const int processors = std::min(MaximumThreads, processorsOfThisProcess());
    return QCoreApplication::instance() ? processors : 1;
}

int LayoutWorkers::threadsFor(qint64 characters)
{
    if (characters < MinimumParallelCharacters)
        return 1;
    return int(std::min<qint64>(available(), characters / CharactersPerThread));
}

qint64 LayoutWorkers::stepCharacters()
{
    const int threads = available();
    if (threads <= 1)
        return CharactersPerThread;
    return std::max(MinimumParallelCharacters, CharactersPerThread * threads);
}

std::unique_ptr<LayoutWorkers::Batch> LayoutWorkers::startBatch(
    int count, int workers, RunnerFactory newRunner)
{
    auto shared = std::make_shared<Batch::Shared>();
    shared->count = std::max(0, count);
    shared->newRunner = std::move(newRunner);
    shared->done = std::make_unique<std::atomic<bool>[]>(std::size_t(shared->count));
    for (int i = 0; i < shared->count; ++i)
        shared->done[std::size_t(i)].store(false, std::memory_order_relaxed);
    workers = std::min({ workers, shared->count, available() - 1 });
    QThreadPool *threads = workers > 0 ? pool() : nullptr;
    shared->workers = threads ? workers : 0;
    if (!threads)
        return std::unique_ptr<Batch>(new Batch(std::move(shared)));
    // The batch goes to the workers through a queue of our own, under a lock of our own: what the
    // workers read of it is then visibly handed over (ThreadSanitizer does not see through the
    // pool's own locks).
    {
        std::lock_guard<std::mutex> lock(handOverMutex());
        for (int i = 0; i < workers; ++i)
            handOver().push_back(shared);
    }
    for (int i = 0; i < workers; ++i)
        threads->start(new Worker);
    return std::unique_ptr<Batch>(new Batch(std::move(shared)));
}

void LayoutWorkers::workOnNextBatch()
{
    std::shared_ptr<Batch::Shared> shared;
    {
        std::lock_guard<std::mutex> lock(handOverMutex());
        if (handOver().empty())
            return;
        shared = std::move(handOver().front());
        handOver().pop_front();
    }
    {
        // A worker that comes late (every job taken, or the batch given up) leaves at once; one
        // that joins is waited for by finish().
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (!shared->hasJobsLeft())
            return;
        ++shared->busyWorkers;
    }
    shared->drain(shared->newRunner(), [] { return true; });
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (--shared->busyWorkers == 0)
        shared->idle.notify_all();
}

} // namespace Quillmox
