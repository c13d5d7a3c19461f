#pragma once

#include <QObject>

// Sends the announcement request, in the least form start-up needs until notices are built: no
// announcement service is configured in this build, so the request is not sent.
// Lives in the announcement service manager's worker thread; use through queued signals only.
class CloudControlAnnouncementTask : public QObject {
    Q_OBJECT

public slots:
    void MsgInitAnnouncementHandle();
};
