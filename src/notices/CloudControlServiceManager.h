#pragma once

#include <QObject>

#include "notices/announcement_request.h"

class CloudControlAnnouncementTask;
class QThread;

// The announcement service manager: owns the announcement task and its worker thread and carries
// the request and its end between the GUI thread and the worker.
// GUI thread; the task lives in the worker thread. The first manager built is the instance; a
// later one gets no thread and no task.
class CloudControlServiceManager : public QObject {
    Q_OBJECT

public:
    CloudControlServiceManager();
    // Stops the worker thread and waits for it; the thread's end deletes the task.
    ~CloudControlServiceManager() override;

    static CloudControlServiceManager* GetInstance();

    // Hands the configuration to the task ahead of any request emitted after this call.
    void SetServiceConfig(const AnnouncementServiceConfig& config);
    // True once a configuration naming a service has been handed over: only then can notices
    // arrive.
    bool IsServiceConfigured() const { return m_serviceConfigured; }
    // Replaces notices with a copy of the task's notices; untouched when the task's lock is busy
    // for 50 ms, or when this manager has no task.
    void GetAnnouncements(AnnouncementMap& notices);

signals:
    // Emitted in the GUI thread once the request has ended, however it ended.
    void MsgInitAnnouncementFinished(WebCommState state, AnnouncementError error);
    // Emitting it starts the request in the worker thread.
    void MsgInitAnnouncement();

private:
    QThread* m_thread = nullptr;
    CloudControlAnnouncementTask* m_task = nullptr;
    bool m_serviceConfigured = false;
};
