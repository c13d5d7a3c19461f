#pragma once

#include <memory>

#include <QMutex>
#include <QWaitCondition>

// A one-shot result that a transport worker's slot hands back to the engine thread that asked
// for it (1 done, -1 failed). Shared, so a late answer after the engine stopped waiting still
// lands in a live object.
class V1WorkerStatus {
public:
    void set(int value);
    // The value, or 0 when none was set within timeout_ms.
    int wait(int timeout_ms);

private:
    QMutex m_mutex;  // guards m_value
    QWaitCondition m_changed;
    int m_value = 0;
};

using V1WorkerStatusPtr = std::shared_ptr<V1WorkerStatus>;

// Registers V1WorkerStatusPtr for queued signals; idempotent.
void register_v1_worker_status_type();
