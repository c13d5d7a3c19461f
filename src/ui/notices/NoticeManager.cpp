/*
 * Holds the shown notices and the disabled keys of the run, taking the keys from the viewer
 * settings.
 */
#include "ui/notices/NoticeManager.h"

#include "core/ViewerConfig.h"
#include "ui/notices/CloudControlServiceManager.h"

NoticeManager::NoticeManager() : QObject(nullptr)
{
    // A manager built while no service instance exists never receives MsgAnnouncementFinished.
    if (CloudControlServiceManager* service = CloudControlServiceManager::GetInstance()) {
        connect(service, &CloudControlServiceManager::MsgAnnouncementFinished, this,
                &NoticeManager::MsgAnnouncementFinishedHandle);
    }
}

NoticeManager::~NoticeManager() = default;

void NoticeManager::LoadDisabledNotices()
{
    // Without a settings instance the keys loaded earlier stay as they were.
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        m_disabledKeys = config->GetDisabledNotices();
    }
}

void NoticeManager::GetShownNotices(AnnouncementMap& notices) const
{
    notices = m_shownNotices;
}

void NoticeManager::MsgAnnouncementFinishedHandle() {}
