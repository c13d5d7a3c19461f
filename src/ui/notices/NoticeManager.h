#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// Notices of the announcement service by notice key.
using AnnouncementMap = QMap<QString, QJsonObject>;

// Keeps the notices of the run, in the least form start-up needs until notices are built: the
// keys the operator dismissed for good, and the notices to show, of which there are none while
// no announcement service is configured.
// GUI thread; owned by the start-up initialiser.
class NoticeManager : public QObject {
    Q_OBJECT

public:
    // Subscribes to the announcement service manager of the run, built before the initialiser.
    NoticeManager();
    ~NoticeManager() override;

    // Takes the keys of the settings' disabled_notice group as the notices not to show.
    void LoadDisabledNotices();
    // Replaces the contents of notices with the notices to show.
    void GetShownNotices(AnnouncementMap& notices) const;

public slots:
    // The announcement request has finished; it brings no notices while no announcement
    // service is configured.
    void MsgAnnouncementFinishedHandle();

signals:
    // The set of notices to show has changed.
    void MsgUpdateNotice();

private:
    AnnouncementMap m_shownNotices;
    QStringList m_disabledKeys;
};
