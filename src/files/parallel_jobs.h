#pragma once

#include <cstddef>
#include <functional>

// Runs job(0) .. job(jobs - 1) on up to threads threads, the caller's included, each job once,
// in no particular order, and returns when all have finished. Jobs must not share what they
// write.
void RunInParallel(size_t jobs, unsigned threads, const std::function<void(size_t)>& job);

// Runs job(worker, i) for i = 0 .. jobs - 1 on up to threads threads, the caller's included;
// worker (below threads) names the thread a job runs on, so jobs may share that thread's
// scratch space. The caller's thread meanwhile hands each job to inOrder(i) in the order of
// the jobs, as soon as it and every job before it have ended. Once inOrder returns false no
// further job starts and inOrder is not called again; jobs already running still end. Returns
// when every started job has ended.
void RunInParallelInOrder(size_t jobs, unsigned threads,
                          const std::function<void(unsigned, size_t)>& job,
                          const std::function<bool(size_t)>& inOrder);
