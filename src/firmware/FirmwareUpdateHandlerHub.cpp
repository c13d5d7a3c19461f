/*
 * Upgrades a hub with two state machines that share one worker thread: one for the hub itself and
 * one for the sensors behind it. Start picks a machine by whether the hub's code is listed, and
 * m_childMode records that choice so GetProgress reports the same machine.
 */
#include "firmware/FirmwareUpdateHandlerHub.h"

#include "firmware/UpdateTasker.h"
#include "firmware/UpdateTaskerFactory.h"

FirmwareUpdateHandlerHub::FirmwareUpdateHandlerHub(const QString& code,
                                                   UpdateTaskerFactory& taskers)
    : FirmwareUpdateHandler(code),
      m_hubTasker(taskers.CreateV1HubTasker(code)),
      m_subTasker(taskers.CreateV1SubLidarTasker(code))
{
    connect(this, &FirmwareUpdateHandlerHub::MsgStartUpdate, m_hubTasker,
            &UpdateTasker::MsgStartUpdateHandle, Qt::QueuedConnection);
    connect(this, &FirmwareUpdateHandlerHub::MsgStartChildUpdate, m_subTasker,
            &UpdateTasker::MsgStartUpdateHandle, Qt::QueuedConnection);
    StartThread({m_hubTasker, m_subTasker});
}

FirmwareUpdateHandlerHub::~FirmwareUpdateHandlerHub() = default;

void FirmwareUpdateHandlerHub::Start(const QStringList& codes)
{
    // The state machines themselves ignore a start while busy.
    if (codes.contains(m_code)) {
        m_childMode = false;
        m_hubTasker->ClearLastOutcome();
        emit MsgStartUpdate();
        return;
    }
    // Any list without the hub's code goes to the sub machine, even an empty one; e.g. {"A","B"}
    // hands both codes to it, and progress then comes from it.
    m_childMode = true;
    m_subTasker->SetChildList(codes);
    emit MsgStartChildUpdate();
}

void FirmwareUpdateHandlerHub::SetFirmware(const QMap<int, QString>& paths)
{
    m_hubTasker->SetFirmware(paths);
    m_subTasker->SetFirmware(paths);
}

void FirmwareUpdateHandlerHub::GetProgress(QMap<QString, int>& progress)
{
    progress.clear();
    if (m_childMode) {
        m_subTasker->GetProgress(progress);
        return;
    }
    progress.insert(m_code, m_hubTasker->GetPercent());
}
