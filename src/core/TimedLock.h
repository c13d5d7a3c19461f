#pragma once

#include <QMutex>

// QMutex::tryLock with a time-out, released on scope exit when it was obtained; test it with
// `if (!lock)` before touching the guarded data.
class TimedLock {
public:
    TimedLock(QMutex& mutex, int timeoutMs) : m_mutex(mutex), m_locked(mutex.tryLock(timeoutMs)) {}
    ~TimedLock()
    {
        if (m_locked) {
            m_mutex.unlock();
        }
    }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;

    explicit operator bool() const { return m_locked; }

private:
    QMutex& m_mutex;
    bool m_locked;
};
