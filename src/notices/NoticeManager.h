#pragma once

#include <QObject>
#include <QStringList>

#include "notices/announcement_request.h"

// Keeps the notices of the run: every notice received, the ones to show (received minus the keys
// the operator switched off for good) and those switched-off keys as read at start.
// GUI thread; owned by the start-up initialiser. The first manager built is the instance, through
// which the notification centre reaches it.
class NoticeManager : public QObject {
    Q_OBJECT

public:
    // Subscribes to the announcement service manager of the run, which must exist already.
    NoticeManager();
    ~NoticeManager() override;

    static NoticeManager* GetInstance();

    // Takes the keys of the settings' disabled_notice group as the notices not to show.
    void LoadDisabledNotices();
    // Replaces the contents of notices with the notices to show.
    void GetShownNotices(AnnouncementMap& notices) const;

signals:
    // Emitted once at the end of every merge, also when nothing was added.
    void MsgUpdateNotice();

private slots:
    // Merges the service's notices; the state and error are not looked at.
    void MsgInitAnnouncementFinishedHandle(WebCommState state, AnnouncementError error);

private:
    AnnouncementMap m_allNotices;
    AnnouncementMap m_shownNotices;
    QStringList m_disabledKeys;
};
