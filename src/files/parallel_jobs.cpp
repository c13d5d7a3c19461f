#include "files/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

void RunInParallelOn(size_t jobs, unsigned threads,
                     const std::function<void(size_t, unsigned)>& job)
{
    std::atomic<size_t> next{0};
    const auto work = [&](unsigned thread) {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs;) {
            job(i, thread);
        }
    };
    const size_t helpers = std::min<size_t>(std::max(1u, threads), std::max<size_t>(jobs, 1)) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        pool.emplace_back(work, static_cast<unsigned>(i + 1));
    }
    work(0);
    for (std::thread& t : pool) {
        t.join();
    }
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
    // Takes and runs one job; false when none is left to start.
    const auto runOne = [&](unsigned worker) {
        if (stop.load(std::memory_order_acquire)) {
            return false;
        }
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= jobs) {
            return false;
        }
        job(worker, i);
        {
            // Under the lock, so the caller cannot miss the wake-up between its check and its
            // wait.
            const std::lock_guard<std::mutex> lock(mutex);
            ended[i].store(true, std::memory_order_release);
        }
        endedOne.notify_one();
        return true;
    };
    const size_t helpers = std::min<size_t>(std::max(1u, threads), std::max<size_t>(jobs, 1)) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        pool.emplace_back([&runOne, i] {
            while (runOne(static_cast<unsigned>(i + 1))) {
            }
        });
    }
    size_t handed = 0;
    const auto handEnded = [&] {
        for (; handed < jobs && ended[handed].load(std::memory_order_acquire); ++handed) {
            if (!inOrder(handed)) {
                stop.store(true, std::memory_order_release);
                handed = jobs;
                return;
            }
        }
    };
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
    for (std::thread& t : pool) {
        t.join();
    }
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
