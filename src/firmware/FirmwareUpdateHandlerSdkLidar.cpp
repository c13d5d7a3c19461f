/*
 * Upgrades an SDK sensor with the factory's SDK lidar state machine in the handler's worker
 * thread. A start is forwarded only while the machine is idle and the list names this sensor.
 */
#include "firmware/FirmwareUpdateHandlerSdkLidar.h"

#include "firmware/UpdateTasker.h"
#include "firmware/UpdateTaskerFactory.h"

FirmwareUpdateHandlerSdkLidar::FirmwareUpdateHandlerSdkLidar(const QString& code,
                                                             UpdateTaskerFactory& taskers)
    : FirmwareUpdateHandler(code), m_tasker(taskers.CreateSdkLidarTasker(code))
{
    connect(this, &FirmwareUpdateHandlerSdkLidar::MsgStartUpdate, m_tasker,
            &UpdateTasker::MsgStartUpdateHandle, Qt::QueuedConnection);
    StartThread({m_tasker});
}

FirmwareUpdateHandlerSdkLidar::~FirmwareUpdateHandlerSdkLidar() = default;

void FirmwareUpdateHandlerSdkLidar::Start(const QStringList& codes)
{
    if (!m_tasker->IsBusy() && codes.contains(m_code)) {
        // Cleared here, before the queued start reaches the machine in its thread.
        m_tasker->ClearLastOutcome();
        emit MsgStartUpdate();
    }
}

void FirmwareUpdateHandlerSdkLidar::SetFirmware(const QMap<int, QString>& paths)
{
    m_tasker->SetFirmware(paths);
}

void FirmwareUpdateHandlerSdkLidar::GetProgress(QMap<QString, int>& progress)
{
    progress.clear();
    progress.insert(m_code, m_tasker->GetPercent());
}
