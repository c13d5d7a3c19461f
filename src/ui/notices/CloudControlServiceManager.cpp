/*
 * Runs the announcement task in a worker thread of its own and keeps the first manager built as
 * the process-wide instance. MsgInitAnnouncement crosses to that thread through a queued
 * connection.
 */
#include "ui/notices/CloudControlServiceManager.h"

#include <QThread>

#include "ui/notices/CloudControlAnnouncementTask.h"

namespace {

CloudControlServiceManager* s_instance = nullptr;

}  // namespace

CloudControlServiceManager::CloudControlServiceManager() : QObject(nullptr)
{
    // A later manager never replaces the instance, and only the instance clears it when destroyed.
    if (s_instance == nullptr) {
        s_instance = this;
    }
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("CloudControlServiceManager"));
    m_task = new CloudControlAnnouncementTask();
    m_task->moveToThread(m_thread);
    // The task has no parent, so deleteLater on finished is what deletes it once the worker thread
    // stops.
    connect(m_thread, &QThread::finished, m_task, &QObject::deleteLater);
    connect(this, &CloudControlServiceManager::MsgInitAnnouncement, m_task,
            &CloudControlAnnouncementTask::MsgInitAnnouncementHandle, Qt::QueuedConnection);
    m_thread->start();
}

CloudControlServiceManager::~CloudControlServiceManager()
{
    // Waiting before the delete keeps the thread object alive until its event loop has ended.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

CloudControlServiceManager* CloudControlServiceManager::GetInstance()
{
    return s_instance;
}
