#include "ui/notices/NoticeManager.h"

#include "core/ViewerConfig.h"

NoticeManager::NoticeManager() : QObject(nullptr) {}

NoticeManager::~NoticeManager() = default;

void NoticeManager::LoadDisabledNotices()
{
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        m_disabledKeys = config->GetDisabledNotices();
    }
}

void NoticeManager::GetShownNotices(AnnouncementMap& notices) const
{
    notices = m_shownNotices;
}
