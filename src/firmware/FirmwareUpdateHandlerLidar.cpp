/*
 * Upgrades a first-generation sensor with the factory's V1 lidar state machine, run in the
 * handler's worker thread. A start is forwarded only while that machine is idle and the list names
 * this sensor.
 */
#include "firmware/FirmwareUpdateHandlerLidar.h"

#include "firmware/UpdateTasker.h"
#include "firmware/UpdateTaskerFactory.h"

FirmwareUpdateHandlerLidar::FirmwareUpdateHandlerLidar(const QString& code,
                                                       UpdateTaskerFactory& taskers)
    : FirmwareUpdateHandler(code), m_tasker(taskers.CreateV1LidarTasker(code))
{
    connect(this, &FirmwareUpdateHandlerLidar::MsgStartUpdate, m_tasker,
            &UpdateTasker::MsgStartUpdateHandle, Qt::QueuedConnection);
    StartThread({m_tasker});
}

FirmwareUpdateHandlerLidar::~FirmwareUpdateHandlerLidar() = default;

void FirmwareUpdateHandlerLidar::Start(const QStringList& codes)
{
    if (!m_tasker->IsBusy() && codes.contains(m_code)) {
        // The outcome is cleared in the calling thread, before the queued start reaches the
        // machine.
        m_tasker->ClearLastOutcome();
        emit MsgStartUpdate();
    }
}

void FirmwareUpdateHandlerLidar::SetFirmware(const QMap<int, QString>& paths)
{
    m_tasker->SetFirmware(paths);
}

void FirmwareUpdateHandlerLidar::GetProgress(QMap<QString, int>& progress)
{
    progress.clear();
    progress.insert(m_code, m_tasker->GetPercent());
}
