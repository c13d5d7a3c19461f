#include "files/parallel_jobs.h"

#include <algorithm>
#include <atomic>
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
