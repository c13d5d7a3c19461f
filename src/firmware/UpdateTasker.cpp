/*
 * Base of the upgrade state machines: it keeps the percent and busy flag the GUI thread polls,
 * plus an abort flag with a condition variable so that Abort cuts every Sleep of the worker thread
 * short.
 */
#include "firmware/UpdateTasker.h"

#include <chrono>

#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceManager.h"

UpdateTasker::UpdateTasker(const QString& code) : QObject(nullptr), m_code(code)
{
    // Registered so that MsgUpdateStatusChanged can carry its argument through a queued connection
    // into another thread.
    qRegisterMetaType<UpdateStatusType>("UpdateStatusType");
}

UpdateTasker::~UpdateTasker() = default;

void UpdateTasker::SetChildList(const QStringList&) {}

void UpdateTasker::GetProgress(QMap<QString, int>& progress)
{
    progress.clear();
}

void UpdateTasker::ClearLastOutcome()
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (!m_busy) {
        m_percent = 0;
    }
}

void UpdateTasker::Abort()
{
    {
        // Set under m_sleepMutex so that a Sleep between its flag test and its wait cannot miss
        // the notify.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_aborted = true;
    }
    m_wake.notify_all();
}

bool UpdateTasker::Sleep(int ms)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_aborted.load(); });
}

DeviceBase* UpdateTasker::FindDevice(const QString& code, DeviceManager* devices)
{
    if (devices == nullptr) {
        ViewerCore* core = ViewerCore::GetInstance();
        devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    }
    return devices != nullptr ? devices->GetDevice(code) : nullptr;
}
