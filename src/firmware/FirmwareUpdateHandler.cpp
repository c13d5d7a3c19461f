/*
 * Runs a device handler's state machines in a worker thread of its own and takes them down again.
 * The thread is made with the handler but started only by StartThread, which a subclass calls once
 * its machines exist and are wired. From then on the thread's end deletes the machines and the
 * thread itself, so destruction only aborts the machines and asks the thread to stop.
 */
#include "firmware/FirmwareUpdateHandler.h"

#include <QDebug>
#include <QThread>

#include "firmware/UpdateTasker.h"

FirmwareUpdateHandler::FirmwareUpdateHandler(const QString& code)
    : QObject(nullptr), m_code(code), m_thread(new QThread())
{
}

FirmwareUpdateHandler::~FirmwareUpdateHandler()
{
    // Aborting first makes a machine that is sleeping or waiting in the worker thread return, so
    // quit is not left waiting behind it for the whole kStopWaitMs.
    for (UpdateTasker* tasker : m_taskers) {
        tasker->Abort();
    }
    m_thread->quit();
    if (!m_thread->wait(kStopWaitMs)) {
        qWarning() << "upgrade thread of" << m_code << "still busy; it ends on its own";
    }
}

void FirmwareUpdateHandler::StartThread(const QList<UpdateTasker*>& taskers)
{
    m_taskers = taskers;
    for (UpdateTasker* tasker : taskers) {
        tasker->moveToThread(m_thread);
        // Deletion is tied to the thread's end, which keeps m_taskers valid for the destructor's
        // Abort calls until then.
        connect(m_thread, &QThread::finished, tasker, &QObject::deleteLater);
    }
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start(QThread::InheritPriority);
}

FirmwareUpdateHandlerSensor::FirmwareUpdateHandlerSensor(const QString& code, UpdateTasker* tasker)
    : FirmwareUpdateHandler(code), m_tasker(tasker)
{
    connect(this, &FirmwareUpdateHandlerSensor::MsgStartUpdate, m_tasker,
            &UpdateTasker::MsgStartUpdateHandle, Qt::QueuedConnection);
    StartThread({m_tasker});
}

FirmwareUpdateHandlerSensor::~FirmwareUpdateHandlerSensor() = default;

void FirmwareUpdateHandlerSensor::Start(const QStringList& codes)
{
    if (!m_tasker->IsBusy() && codes.contains(m_code)) {
        m_tasker->ClearLastOutcome();
        emit MsgStartUpdate();
    }
}

void FirmwareUpdateHandlerSensor::SetFirmware(const QMap<int, QString>& paths)
{
    m_tasker->SetFirmware(paths);
}

void FirmwareUpdateHandlerSensor::GetProgress(QMap<QString, int>& progress)
{
    progress.clear();
    progress.insert(m_code, m_tasker->GetPercent());
}
