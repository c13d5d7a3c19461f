#pragma once

#include <QObject>

#include "notices/NoticeManager.h"

class FirewallChecker;
class LidarObjIniter;

// The start-up initialiser: owns the firewall check, the notice manager and the sensor-model
// loader, and runs once the start-up steps that need the main window to exist.
// GUI thread. The first initialiser built is the instance and builds its three objects and hands
// the announcement service's settings to its manager; a later one does nothing.
class ViewerIniter : public QObject {
    Q_OBJECT

public:
    ViewerIniter();
    // Deletes the notice manager, then the firewall check, then the sensor-model loader.
    ~ViewerIniter() override;

    static ViewerIniter* GetInstance();

    // Starts the announcement request, loads the dismissed notice keys from the settings and
    // loads the sensor model files, in this order. Called once, after the main window is built.
    void Start();
    // Replaces the contents of notices with the notices to show.
    void GetNotices(AnnouncementMap& notices) const;
    LidarObjIniter* GetLidarObjIniter() const { return m_lidarObjIniter; }

signals:
    // The notices to show have changed.
    void MsgNoticeUpdate();

private:
    FirewallChecker* m_firewallChecker = nullptr;
    NoticeManager* m_noticeManager = nullptr;
    LidarObjIniter* m_lidarObjIniter = nullptr;
};
