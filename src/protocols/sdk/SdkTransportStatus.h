#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// The status word of a transport: set by the transport's thread, read and awaited by the
// engine's. Thread-safe.
class SdkTransportStatus {
public:
    int Get() const { return m_value.load(std::memory_order_acquire); }
    void Set(int value);
    // Blocks until the status differs from value or timeoutMs pass; returns the status then.
    int WaitWhile(int value, int timeoutMs) const;

private:
    std::atomic<int> m_value{0};
    // Orders a change of m_value against a waiter's check, so that no wake-up is lost.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
};
