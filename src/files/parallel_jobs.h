#pragma once

#include <cstddef>
#include <functional>

// Runs job(0) .. job(jobs - 1) on up to threads threads, the caller's included, each job once,
// in no particular order, and returns when all have finished. Jobs must not share what they
// write.
void RunInParallel(size_t jobs, unsigned threads, const std::function<void(size_t)>& job);
