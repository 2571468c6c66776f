#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Quillmox {

/// Threads that lay text out beside the GUI thread. A batch of independent jobs runs on the
/// workers, and on the thread that started it whenever that one lends a hand (workFor(),
/// finish()); the starting thread never waits for a worker that has not begun.
///
/// What a job may touch off the GUI thread is the caller's business: with Qt, text layout and
/// fonts work on any thread as long as each thread shapes with QFont objects of its own (the font
/// database is locked, font engines and glyph caches are kept per thread); pixmaps, widgets and
/// the GUI thread's own caches do not. Each thread that takes part makes its own state for the
/// jobs it runs (a layout object, say) and keeps it while it works on the batch.
///
/// The workers are made when a batch first needs them and end two seconds after their last job,
/// and with them the fonts they loaded. They belong to the application object and go with it.
/// Batches are started from the GUI thread.
class LayoutWorkers {
public:
    /// How many threads a batch can use, the starting one included: the processors this process
    /// may run on (its CPU affinity, so `taskset -c 0,1` counts 2), at most 4. Qt's font code
    /// takes a process-wide lock for every run of text it shapes, and each thread holds fonts of
    /// its own (about 4.5 MB resident, mostly its own mapping of the font files): more threads
    /// would cost more than they give.
    static int available();

    /// How many threads a batch of text layout is worth, by its length in characters: none
    /// beside the starting thread for a short text, then one per few milliseconds of work.
    static int threadsFor(qint64 characters);
    /// How many characters of text layout a caller that works in short steps (to keep the GUI
    /// responsive) should hand over per step: a few milliseconds for each thread that can take
    /// part, and enough to make workers worth waking when there are any.
    static qint64 stepCharacters();

    /// Jobs 0 to count - 1 under way. Each job runs exactly once, on whichever thread takes it
    /// first, unless the batch is cancelled before it is taken.
    class Batch {
    public:
        /// Cancels the batch; jobs under way on workers finish on their own.
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        int count() const;
        /// How many workers were asked to take part (some may not have begun yet).
        int workers() const;
        /// Whether a job has run; once it has, what it wrote is visible to the caller.
        bool isDone(int job) const;
        /// Whether every job has run.
        bool isComplete() const;
        /// Runs jobs on the calling thread until about `ms` milliseconds have passed (at least
        /// one, while any is left).
        void workFor(qint64 ms);
        /// Runs what is left on the calling thread and waits for the jobs under way on workers:
        /// afterwards every job has run (unless the batch was cancelled).
        void finish();
        /// No job starts any more.
        void cancel();

    private:
        friend class LayoutWorkers;
        struct Shared;
        explicit Batch(std::shared_ptr<Shared> shared);
        std::shared_ptr<Shared> d;
    };

    /// Starts job 0 to `count` - 1 on up to `workers` workers (fewer when there are fewer
    /// processors or jobs; none without an application object). `work(state, job)` runs on any
    /// thread that takes part, with that thread's `State` (default-made when the thread joins).
    template<typename State, typename Work>
    static std::unique_ptr<Batch> start(int count, int workers, Work work);

    /// Runs job 0 to `count` - 1 on up to `threads` threads, the calling one included, and
    /// returns when all have run.
    template<typename State, typename Work> static void run(int count, int threads, Work work)
    {
        start<State>(count, threads - 1, std::move(work))->finish();
    }

private:
    class Worker;
    // Makes a runner with a fresh state: runner(job) runs one job.
    using RunnerFactory = std::function<std::function<void(int)>()>;
    static std::unique_ptr<Batch> startBatch(int count, int workers, RunnerFactory newRunner);
    // What a worker runs: it takes the next batch handed over, if any, and helps with it.
    static void workOnNextBatch();
    static std::mutex &handOverMutex();
    static std::deque<std::shared_ptr<Batch::Shared>> &handOver();
};

template<typename State, typename Work>
std::unique_ptr<LayoutWorkers::Batch> LayoutWorkers::start(int count, int workers, Work work)
{
    return startBatch(count, workers, [work = std::move(work)]() {
        // Shared so that the runner can be copied; only one thread ever uses it.
        auto state = std::make_shared<State>();
        return std::function<void(int)>([state, work](int job) { work(*state, job); });
    });
}

} // namespace Quillmox
