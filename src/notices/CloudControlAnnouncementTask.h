#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include "notices/announcement_request.h"

class HttpCommunicator;

// Sends the signed announcement request once, parses the reply and keeps its notices.
// Lives in the announcement service manager's worker thread; use through queued signals only,
// except GetAnnouncements, which any thread may call. Built without a parent; owns its
// communicator, which moves into the task's thread with it.
class CloudControlAnnouncementTask : public QObject {
    Q_OBJECT

public:
    CloudControlAnnouncementTask();
    ~CloudControlAnnouncementTask() override;

    // Worker thread. The configuration of the next request.
    void SetServiceConfig(const AnnouncementServiceConfig& config);
    // Replaces notices with a copy of the stored notices; leaves it untouched when the notices'
    // lock is not obtained within 50 ms.
    void GetAnnouncements(AnnouncementMap& notices);

signals:
    void MsgInitAnnouncementFinished(WebCommState state, AnnouncementError error);

public slots:
    // Sends the request when a service is configured; without one nothing is sent and nothing is
    // reported.
    void MsgInitAnnoucementHandle();

private slots:
    void MsgCommFinishedHandle(int error_code);

private:
    void Finish(WebCommState state);

    // Guards m_announcements.
    QMutex m_mapLock;
    QByteArray m_reply;
    AnnouncementMap m_announcements;
    AnnouncementError m_error = AnnouncementError::Unusable;
    HttpCommunicator* m_communicator = nullptr;
    AnnouncementServiceConfig m_config;
};
