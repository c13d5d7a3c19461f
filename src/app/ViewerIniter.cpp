/*
 * Runs the program's start-up helpers behind one instance pointer. The first ViewerIniter built
 * registers itself and creates the firewall check, the notice manager and the model loader. It
 * forwards the manager's update signal as its own and hands the announcement settings to the cloud
 * service. Start then runs the deferred loads, and GetNotices reads through the manager.
 */
#include "app/ViewerIniter.h"

#include "app/FirewallChecker.h"
#include "app/announcement_settings.h"
#include "core/ViewerConfig.h"
#include "lidar_visualizer/LidarObjIniter.h"
#include "notices/CloudControlServiceManager.h"

namespace {

ViewerIniter* s_instance = nullptr;

}  // namespace

ViewerIniter::ViewerIniter() : QObject(nullptr)
{
    // A later object returns here with all three pointers null, so its destructor deletes nothing.
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    m_firewallChecker = new FirewallChecker();
    m_noticeManager = new NoticeManager();
    m_lidarObjIniter = new LidarObjIniter();
    connect(m_noticeManager, &NoticeManager::MsgUpdateNotice, this, &ViewerIniter::MsgNoticeUpdate);
    // Handed over before the main window is built, so that its notice button knows whether
    // notices can come at all.
    if (CloudControlServiceManager* service = CloudControlServiceManager::GetInstance()) {
        if (const ViewerConfig* config = ViewerConfig::GetInstance()) {
            service->SetServiceConfig(ReadAnnouncementSettings(*config));
        }
    }
}

ViewerIniter::~ViewerIniter()
{
    delete m_noticeManager;
    delete m_firewallChecker;
    delete m_lidarObjIniter;
    // Only the registered object clears the pointer, so destroying a later one leaves the first
    // reachable.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

ViewerIniter* ViewerIniter::GetInstance()
{
    return s_instance;
}

void ViewerIniter::Start()
{
    if (CloudControlServiceManager* service = CloudControlServiceManager::GetInstance()) {
        emit service->MsgInitAnnouncement();
    }
    if (m_noticeManager != nullptr) {
        m_noticeManager->LoadDisabledNotices();
    }
    if (m_lidarObjIniter != nullptr) {
        m_lidarObjIniter->LoadModels();
    }
}

void ViewerIniter::GetNotices(AnnouncementMap& notices) const
{
    if (m_noticeManager != nullptr) {
        m_noticeManager->GetShownNotices(notices);
    } else {
        notices.clear();
    }
}
