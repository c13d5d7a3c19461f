// Jobs on several threads: each runs once, on a thread whose index no other running job holds,
// and the caller's thread sees them in order as they end, stopping where it says; a failure
// reaches the caller, and helpers that cannot start leave their jobs to the others.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "files/parallel_jobs.h"
#include "process_memory.h"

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

// A job or hand-on that throws, on any thread, ends the run with that exception in the caller's
// thread once every started job has ended, rather than ending the program; nothing is handed on
// from the failed job on.
TEST(ParallelJobs, AFailureReachesTheCallerOnceEveryStartedJobEnded)
{
    enum class Where { CallerJob, HelperJob, HandOn };
    struct Case {
        const char* why;
        bool inOrder;
        Where where;
    };
    const Case cases[] = {
        {"a job on the caller's thread", false, Where::CallerJob},
        {"a job on a helper thread", false, Where::HelperJob},
        {"in order, a job on the caller's thread", true, Where::CallerJob},
        {"in order, a job on a helper thread", true, Where::HelperJob},
        {"in order, the hand-on", true, Where::HandOn},
    };
    const unsigned threads = 4;
    const size_t jobs = 400;
    const size_t failingHandOn = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The first job of each thread waits until every thread holds one, so that the thread
        // that fails has a job.
        std::mutex mutex;
        std::condition_variable allArrived;
        unsigned arrived = 0;
        std::atomic<int> running{0};
        std::atomic<uint64_t> sink{0};
        std::vector<size_t> handed;
        size_t failedJob = jobs;
        const unsigned failing = c.where == Where::CallerJob ? 0 : threads - 1;
        const auto job = [&](unsigned worker, size_t i) {
            ++running;
            if (i < threads) {
                std::unique_lock<std::mutex> lock(mutex);
                ++arrived;
                allArrived.notify_all();
                allArrived.wait_for(lock, std::chrono::seconds(30),
                                    [&] { return arrived == threads; });
            }
            if (c.where != Where::HandOn && worker == failing) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    failedJob = std::min(failedJob, i);
                }
                --running;
                throw std::bad_alloc();
            }
            sink += Busy(i);
            --running;
        };
        bool caught = false;
        try {
            if (c.inOrder) {
                RunInParallelInOrder(jobs, threads, job, [&](size_t i) {
                    if (c.where == Where::HandOn && i == failingHandOn) {
                        throw std::bad_alloc();
                    }
                    handed.push_back(i);
                    return true;
                });
            } else {
                RunInParallelOn(jobs, threads, [&](size_t i, unsigned worker) { job(worker, i); });
            }
        } catch (const std::bad_alloc&) {
            caught = true;
            EXPECT_EQ(running.load(), 0) << "a job still ran when the failure reached the caller";
        }
        EXPECT_TRUE(caught);
        EXPECT_EQ(arrived, threads);
        if (c.inOrder) {
            const size_t firstNotHanded = c.where == Where::HandOn ? failingHandOn : failedJob;
            ASSERT_LE(handed.size(), firstNotHanded);
            for (size_t i = 0; i < handed.size(); ++i) {
                ASSERT_EQ(handed[i], i);
            }
        }
    }
}

// Helpers that cannot be started, here for want of room for their stacks, leave their jobs to
// the threads that run: every job still runs once and is handed on in order.
TEST(ParallelJobs, HelpersThatCannotStartLeaveTheirJobsToTheOthers)
{
    if (kSanitizedBuild) {
        GTEST_SKIP() << "the sanitizers' allocators reserve more address space than the limit "
                        "leaves, and end the process when an allocation fails";
    }
    const size_t jobs = 64;
    std::vector<std::atomic<int>> runs(jobs);
    std::vector<size_t> handed;
    handed.reserve(jobs);
    {
        // A thread's stack takes 8 MiB of address space.
        const AddressSpaceLimit limit(int64_t{1} << 20);
        ASSERT_TRUE(limit.IsSet());
        RunInParallel(jobs, 8, [&](size_t i) { ++runs[i]; });
        RunInParallelInOrder(
            jobs, 8, [&](unsigned, size_t i) { ++runs[i]; },
            [&](size_t i) {
                handed.push_back(i);
                return true;
            });
    }
    for (size_t i = 0; i < jobs; ++i) {
        EXPECT_EQ(runs[i], 2) << "job " << i;
    }
    ASSERT_EQ(handed.size(), jobs);
    for (size_t i = 0; i < jobs; ++i) {
        EXPECT_EQ(handed[i], i);
    }
}

}  // namespace
