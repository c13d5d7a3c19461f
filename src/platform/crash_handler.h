#pragma once

#include <cstddef>
#include <cstdint>

// Installs the process's crash handler. SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT are caught
// on an alternate stack, and std::terminate notes the exception before it aborts. The handler
// writes a text dump (signal, fault address, thread, the exception of a terminate, backtrace) to
// "Crash/Crash_<title>_<yyyy_MM_dd@HH_mm_ss>.dmp" under the current directory, created when
// missing, replacing a dump of the same name; when that cannot be written whole, to the same
// name under the user's data folder. A dump cut short by a failed write (a full disk) is
// removed, so every dump left is whole. Then the process dies of the signal as it would have
// without the handler. Call first in main, before any other thread starts; later calls do nothing.
// The alternate stack serves the calling thread only: a stack overflow in another thread ends
// the process without a dump.
void InstallTopLevelExceptionFilter();

// "yyyy_MM_dd@HH_mm_ss" and its terminating zero.
constexpr size_t kCrashTimestampSize = 20;

// Writes the time localSeconds (seconds since 1970-01-01 00:00:00, local time) as
// "yyyy_MM_dd@HH_mm_ss" into out, which holds kCrashTimestampSize bytes. Async-signal-safe.
void FormatCrashTimestamp(int64_t localSeconds, char* out);
