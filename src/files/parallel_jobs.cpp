#include "files/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The first exception of a run's jobs, rethrown in the caller's thread once every started job
// has ended, so that no thread ends the program and nothing a job uses dies under it.
class FirstFailure {
public:
    void Keep(std::exception_ptr error)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error == nullptr) {
            m_error = std::move(error);
        }
    }
    // Only once every thread that may call Keep has been joined.
    void RethrowIfAny()
    {
        if (m_error != nullptr) {
            std::rethrow_exception(m_error);
        }
    }

private:
    // Guards m_error.
    std::mutex m_mutex;
    std::exception_ptr m_error;
};

// Starts up to count helpers, body(1) .. body(count). A helper that cannot be started (no room
// for its stack or its state) leaves its share of the jobs to the threads that run, the
// caller's among them.
template <typename Body>
void StartHelpers(std::vector<std::thread>& pool, size_t count, const Body& body)
{
    pool.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        try {
            pool.emplace_back(body, static_cast<unsigned>(i + 1));
        } catch (const std::exception&) {
            return;
        }
    }
}

}  // namespace

void RunInParallelOn(size_t jobs, unsigned threads,
                     const std::function<void(size_t, unsigned)>& job)
{
    std::atomic<size_t> next{0};
    FirstFailure failure;
    const auto work = [&](unsigned thread) {
        try {
            for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs;) {
                job(i, thread);
            }
        } catch (...) {
            next.store(jobs, std::memory_order_relaxed);
            failure.Keep(std::current_exception());
        }
    };
    std::vector<std::thread> pool;
    StartHelpers(pool, std::min<size_t>(std::max(1u, threads), std::max<size_t>(jobs, 1)) - 1,
                 work);
    work(0);
    for (std::thread& t : pool) {
        t.join();
    }
    failure.RethrowIfAny();
}

void RunInParallel(size_t jobs, unsigned threads, const std::function<void(size_t)>& job)
{
    RunInParallelOn(jobs, threads, [&job](size_t i, unsigned) { job(i); });
}

void RunInParallelInOrder(size_t jobs, unsigned threads,
                          const std::function<void(unsigned, size_t)>& job,
                          const std::function<bool(size_t)>& inOrder)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    const std::unique_ptr<std::atomic<bool>[]> ended(new std::atomic<bool>[jobs]);
    for (size_t i = 0; i < jobs; ++i) {
        ended[i].store(false, std::memory_order_relaxed);
    }
    std::mutex mutex;
    std::condition_variable endedOne;
    FirstFailure failure;
    // Takes and runs one job; false when none is left to start.
    const auto runOne = [&](unsigned worker) {
        if (stop.load(std::memory_order_acquire)) {
            return false;
        }
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= jobs) {
            return false;
        }
        try {
            job(worker, i);
        } catch (...) {
            failure.Keep(std::current_exception());
            stop.store(true, std::memory_order_release);
        }
        {
            // Under the lock, so the caller cannot miss the wake-up between its check and its
            // wait.
            const std::lock_guard<std::mutex> lock(mutex);
            ended[i].store(true, std::memory_order_release);
        }
        endedOne.notify_one();
        return true;
    };
    std::vector<std::thread> pool;
    StartHelpers(pool, std::min<size_t>(std::max(1u, threads), std::max<size_t>(jobs, 1)) - 1,
                 [&runOne](unsigned worker) {
                     while (runOne(worker)) {
                     }
                 });
    size_t handed = 0;
    const auto handEnded = [&] {
        for (; handed < jobs && ended[handed].load(std::memory_order_acquire); ++handed) {
            // A failed job stops the run: nothing is handed on after it has ended.
            if (stop.load(std::memory_order_acquire) || !inOrder(handed)) {
                stop.store(true, std::memory_order_release);
                handed = jobs;
                return;
            }
        }
    };
    try {
        // The caller's thread works too, and hands on what has ended between its own jobs.
        while (runOne(0)) {
            handEnded();
        }
        while (handed < jobs && !stop.load(std::memory_order_acquire)) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                endedOne.wait(lock, [&] { return ended[handed].load(std::memory_order_acquire); });
            }
            handEnded();
        }
    } catch (...) {
        failure.Keep(std::current_exception());
        stop.store(true, std::memory_order_release);
    }
    for (std::thread& t : pool) {
        t.join();
    }
    failure.RethrowIfAny();
}

bool RunInOrder(size_t jobs, unsigned helpers, size_t inFlight,
                const std::function<void(size_t, size_t)>& make,
                const std::function<bool(size_t, size_t)>& take)
{
    if (helpers == 0 || inFlight < 2 || jobs < 2) {
        for (size_t i = 0; i < jobs; ++i) {
            make(i, 0);
            if (!take(i, 0)) {
                return false;
            }
        }
        return true;
    }
    // Guards next, taken, made and stop.
    std::mutex mutex;
    // One per slot: a helper waits on its job's slot, so a taken job wakes only the helper
    // that makes the next job of that slot.
    std::vector<std::condition_variable> slotFree(inFlight);
    std::condition_variable jobMade;
    size_t next = 0;
    size_t taken = 0;
    bool stop = false;
    // The job each slot holds made, or SIZE_MAX.
    std::vector<size_t> made(inFlight, SIZE_MAX);
    const auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const size_t i = next;
            if (stop || i >= jobs) {
                return;
            }
            ++next;
            const size_t slot = i % inFlight;
            slotFree[slot].wait(lock, [&] { return stop || i < taken + inFlight; });
            if (stop) {
                return;
            }
            lock.unlock();
            make(i, slot);
            lock.lock();
            made[slot] = i;
            jobMade.notify_one();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        pool.emplace_back(work);
    }
    bool ok = true;
    for (size_t i = 0; i < jobs; ++i) {
        const size_t slot = i % inFlight;
        {
            std::unique_lock<std::mutex> lock(mutex);
            jobMade.wait(lock, [&] { return made[slot] == i; });
        }
        ok = take(i, slot);
        std::lock_guard<std::mutex> lock(mutex);
        if (!ok) {
            stop = true;
            for (std::condition_variable& cv : slotFree) {
                cv.notify_all();
            }
            break;
        }
        taken = i + 1;
        slotFree[slot].notify_all();
    }
    for (std::thread& t : pool) {
        t.join();
    }
    return ok;
}
