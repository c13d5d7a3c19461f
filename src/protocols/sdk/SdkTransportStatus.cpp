/*
 * Holds a transport's status word, which one thread sets and another reads or blocks on until it
 * changes.
 */
#include "protocols/sdk/SdkTransportStatus.h"

#include <chrono>

// Storing under the mutex means a waiter cannot check the value between the store and the notify
// and then miss the wake-up.
void SdkTransportStatus::Set(int value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value.store(value, std::memory_order_release);
    }
    m_changed.notify_all();
}

int SdkTransportStatus::WaitWhile(int value, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_value.load(std::memory_order_acquire) != value; });
    return m_value.load(std::memory_order_acquire);
}
