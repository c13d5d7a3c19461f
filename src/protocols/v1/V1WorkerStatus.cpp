/*
 * set stores the value under the mutex and wakes all waiters; wait loops until a nonzero value
 * arrives, so spurious wakeups and set(0) keep it waiting until the deadline.
 */
#include "protocols/v1/V1WorkerStatus.h"

#include <QDeadlineTimer>
#include <QMetaType>

void V1WorkerStatus::set(int value)
{
    QMutexLocker locker(&m_mutex);
    m_value = value;
    m_changed.wakeAll();
}

int V1WorkerStatus::wait(int timeout_ms)
{
    QMutexLocker locker(&m_mutex);
    const QDeadlineTimer deadline(timeout_ms);
    while (m_value == 0) {
        if (!m_changed.wait(&m_mutex, deadline)) {
            break;
        }
    }
    return m_value;
}

void register_v1_worker_status_type()
{
    qRegisterMetaType<V1WorkerStatusPtr>("V1WorkerStatusPtr");
}
