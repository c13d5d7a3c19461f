/*
 * Builds the converter thread and its task once, at construction, and wires them together. Start
 * requests reach the task queued, so they run one after another in the converter thread. The
 * task's percent and result signals come back queued to the manager's thread, where they are
 * emitted again as the manager's own.
 */
#include "files/FileConverterManager.h"

#include <QThread>

#include "files/ConverterTask.h"

FileConverterManager::FileConverterManager() : QObject(nullptr)
{
    // Registering the type by name lets a copy of the request travel through the queued start
    // signal into the converter thread.
    qRegisterMetaType<ConvertRequest>("ConvertRequest");
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("FileConverterManager"));
    m_task = new ConverterTask(&m_stop);
    m_task->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_task, &QObject::deleteLater);
    connect(this, &FileConverterManager::MsgStartConvert, m_task,
            &ConverterTask::MsgStartConvertHandle, Qt::QueuedConnection);
    connect(m_task, &ConverterTask::MsgConvertPercent, this,
            &FileConverterManager::MsgConvertPercent, Qt::QueuedConnection);
    connect(m_task, &ConverterTask::MsgConvertError, this, &FileConverterManager::MsgConvertError,
            Qt::QueuedConnection);
    m_thread->start();
}

FileConverterManager::~FileConverterManager()
{
    m_stop.store(true);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void FileConverterManager::StartConvert()
{
    emit MsgStartConvert(m_request);
}
