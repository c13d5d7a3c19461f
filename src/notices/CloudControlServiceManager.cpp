/*
 * Owns the announcement task and its worker thread. The first manager built creates the thread and
 * the task, moves the task into the thread and wires queued signals both ways. The destructor
 * quits the thread and waits for it. The static instance points to that first manager until it is
 * destroyed.
 */
#include "notices/CloudControlServiceManager.h"

#include <QThread>

#include "notices/CloudControlAnnouncementTask.h"

namespace {

CloudControlServiceManager* s_instance = nullptr;

}  // namespace

CloudControlServiceManager::CloudControlServiceManager() : QObject(nullptr)
{
    // Needed for the queued connections that carry these enums; registered by every manager,
    // including one that returns early.
    qRegisterMetaType<WebCommState>("WebCommState");
    qRegisterMetaType<AnnouncementError>("AnnouncementError");
    // A later manager keeps m_thread and m_task null, so its methods do nothing.
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("CloudControlServiceManager"));
    m_task = new CloudControlAnnouncementTask();
    m_task->moveToThread(m_thread);
    // The task is deleted in its own thread as the thread's loop ends.
    connect(m_thread, &QThread::finished, m_task, &QObject::deleteLater);
    connect(this, &CloudControlServiceManager::MsgInitAnnouncement, m_task,
            &CloudControlAnnouncementTask::MsgInitAnnoucementHandle, Qt::QueuedConnection);
    // The signal is forwarded through a queued connection, so listeners receive it in the
    // manager's thread.
    connect(m_task, &CloudControlAnnouncementTask::MsgInitAnnouncementFinished, this,
            &CloudControlServiceManager::MsgInitAnnouncementFinished, Qt::QueuedConnection);
    m_thread->start();
}

CloudControlServiceManager::~CloudControlServiceManager()
{
    if (m_thread != nullptr) {
        m_thread->quit();
        // The thread deletes the task as it finishes.
        m_thread->wait();
        delete m_thread;
    }
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

CloudControlServiceManager* CloudControlServiceManager::GetInstance()
{
    return s_instance;
}

void CloudControlServiceManager::SetServiceConfig(const AnnouncementServiceConfig& config)
{
    if (m_task == nullptr) {
        return;
    }
    // Set at once in the GUI thread, before the task has the configuration.
    m_serviceConfigured = IsAnnouncementServiceConfigured(config);
    CloudControlAnnouncementTask* task = m_task;
    // The configuration is copied into the lambda. Queued on the task's thread like
    // MsgInitAnnouncement, so it runs before any request emitted after this call.
    QMetaObject::invokeMethod(
        m_task, [task, config] { task->SetServiceConfig(config); }, Qt::QueuedConnection);
}

void CloudControlServiceManager::GetAnnouncements(AnnouncementMap& notices)
{
    if (m_task != nullptr) {
        m_task->GetAnnouncements(notices);
    }
}
