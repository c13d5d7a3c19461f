#pragma once

#include <cstddef>
#include <functional>

// In RunInParallel, RunInParallelOn and RunInParallelInOrder, a job (on any thread) or inOrder
// that throws stops the run: no further job starts, and once every started job has ended the
// first exception is rethrown in the caller's thread. A helper thread that cannot be started (no
// room for its stack) leaves its jobs to the threads that run, so threads is an upper bound.

// Runs job(0) .. job(jobs - 1) on up to threads threads, the caller's included, each job once,
// in no particular order, and returns when all have finished. Jobs must not share what they
// write.
void RunInParallel(size_t jobs, unsigned threads, const std::function<void(size_t)>& job);

// Runs job(0, thread) .. job(jobs - 1, thread) on up to threads threads, the caller's included,
// each job once, in no particular order, and returns when all have finished. thread names the
// thread a job runs on, 0 for the caller's and 1 to threads - 1 for the others, so that jobs
// may use resources of their thread.
void RunInParallelOn(size_t jobs, unsigned threads,
                     const std::function<void(size_t, unsigned)>& job);

// Runs job(worker, i) for i = 0 .. jobs - 1 on up to threads threads, the caller's included;
// worker (below threads) names the thread a job runs on, so jobs may share that thread's
// scratch space. The caller's thread meanwhile hands each job to inOrder(i) in the order of
// the jobs, as soon as it and every job before it have ended. Once inOrder returns false no
// further job starts and inOrder is not called again; jobs already running still end. Returns
// when every started job has ended. After a job failed, no job is handed to inOrder.
void RunInParallelInOrder(size_t jobs, unsigned threads,
                          const std::function<void(unsigned, size_t)>& job,
                          const std::function<bool(size_t)>& inOrder);

// The pipeline of the savers and the converter, whose results go to one file in order. Makes
// jobs 0 .. jobs - 1 on helpers threads of its own and hands each to take in the
// caller's thread, in order, as soon as it and every job before it are made, so taking one
// overlaps making the next (the caller's thread only takes, so it is never kept from that by
// making). At most inFlight jobs are made ahead: job i is made into slot i % inFlight, and only
// after take returned for job i - inFlight, so each slot's buffers are reused from job to job
// and what a run holds is bounded. make(i, slot) runs on any thread and must write only its
// slot's data; take(i, slot) returns false to end the run, after which no further job is made
// or taken. Without helpers, or with inFlight below 2, the caller makes and takes each job in
// turn alone. Returns false when take ended the run.
bool RunInOrder(size_t jobs, unsigned helpers, size_t inFlight,
                const std::function<void(size_t, size_t)>& make,
                const std::function<bool(size_t, size_t)>& take);
