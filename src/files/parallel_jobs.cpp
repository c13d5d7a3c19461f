#include "files/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

void RunInParallel(size_t jobs, unsigned threads, const std::function<void(size_t)>& job)
{
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs;) {
            job(i);
        }
    };
    const size_t helpers = std::min<size_t>(std::max(1u, threads), std::max<size_t>(jobs, 1)) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& t : pool) {
        t.join();
    }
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
