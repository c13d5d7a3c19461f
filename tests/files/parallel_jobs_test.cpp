// Jobs on several threads: each runs once, on a thread whose index no other running job holds,
// and the caller's thread sees them in order as they end, stopping where it says.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "files/parallel_jobs.h"

namespace {

// Work of a length that varies with the job, so that jobs end out of order.
uint64_t Busy(size_t job)
{
    uint64_t x = job + 1;
    for (size_t i = 0; i < (job % 7) * 20000; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
    }
    return x;
}

TEST(RunInParallelInOrder, EachJobOnceAndHandedOnInOrder)
{
    struct Case {
        const char* why;
        size_t jobs;
        unsigned threads;
        size_t stopAt;  // inOrder says false there; jobs when never
    };
    const Case cases[] = {
        {"no jobs", 0, 4, 0},
        {"one thread, the caller's", 50, 1, 50},
        {"more threads than jobs", 3, 8, 3},
        {"many jobs on several threads", 400, 4, 400},
        {"stopped part-way", 400, 4, 123},
        {"stopped at the first", 400, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[c.jobs + 1]);
        for (size_t i = 0; i < c.jobs; ++i) {
            runs[i] = 0;
        }
        std::vector<std::atomic<bool>> busy(c.threads);
        std::atomic<bool> sharedWorker{false};
        std::atomic<bool> badWorker{false};
        std::atomic<uint64_t> sink{0};
        std::vector<size_t> handed;
        bool endedBeforeHanded = true;
        RunInParallelInOrder(
            c.jobs, c.threads,
            [&](unsigned worker, size_t i) {
                if (worker >= c.threads) {
                    badWorker = true;
                    return;
                }
                if (busy[worker].exchange(true)) {
                    sharedWorker = true;
                }
                sink += Busy(i);
                busy[worker] = false;
                ++runs[i];
            },
            [&](size_t i) {
                for (size_t j = 0; j <= i; ++j) {
                    endedBeforeHanded = endedBeforeHanded && runs[j] == 1;
                }
                handed.push_back(i);
                return i != c.stopAt;
            });
        EXPECT_FALSE(badWorker);
        EXPECT_FALSE(sharedWorker) << "two running jobs were given the same worker";
        EXPECT_TRUE(endedBeforeHanded) << "a job was handed on before it or one before it ended";
        const size_t want = c.stopAt < c.jobs ? c.stopAt + 1 : c.jobs;
        ASSERT_EQ(handed.size(), want);
        for (size_t i = 0; i < handed.size(); ++i) {
            ASSERT_EQ(handed[i], i);
        }
        for (size_t i = 0; i < c.jobs; ++i) {
            ASSERT_LE(runs[i], 1) << "job " << i;
            if (i < want) {
                ASSERT_EQ(runs[i], 1) << "job " << i;
            }
        }
    }
}

}  // namespace
