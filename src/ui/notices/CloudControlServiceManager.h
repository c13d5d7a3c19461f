#pragma once

#include <QObject>

class CloudControlAnnouncementTask;
class QThread;

// The announcement service manager: the singleton through which start-up asks for the
// announcements, and the worker thread of its announcement task.
// GUI thread; the task lives in the worker thread. Built by the web service manager; the first
// manager built is the instance.
class CloudControlServiceManager : public QObject {
    Q_OBJECT

public:
    CloudControlServiceManager();
    // Stops the worker thread and waits for it.
    ~CloudControlServiceManager() override;

    static CloudControlServiceManager* GetInstance();

signals:
    // Reaches the announcement task in its thread, which sends the announcement request.
    void MsgInitAnnouncement();
    // The announcement request has finished; nothing emits it while no announcement service is
    // configured.
    void MsgAnnouncementFinished();

private:
    QThread* m_thread = nullptr;
    CloudControlAnnouncementTask* m_task = nullptr;
};
