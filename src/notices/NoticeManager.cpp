/*
 * Gathers the announcement service's notices into a run-long record and a shown subset. The
 * constructor subscribes to the service's end signal; each end starts a merge that pulls the
 * service's map, adds keys not seen before, filters them against the disabled keys and then
 * announces the update. LoadDisabledNotices belongs before the first merge, because notices
 * already merged are never filtered again.
 */
#include "notices/NoticeManager.h"

#include "core/ViewerConfig.h"
#include "notices/CloudControlServiceManager.h"

namespace {

NoticeManager* s_instance = nullptr;

}  // namespace

NoticeManager::NoticeManager() : QObject(nullptr)
{
    // Only the first manager built becomes the instance; a later one never replaces it.
    if (s_instance == nullptr) {
        s_instance = this;
    }
    // With no service at construction, this manager never merges anything.
    if (CloudControlServiceManager* service = CloudControlServiceManager::GetInstance()) {
        connect(service, &CloudControlServiceManager::MsgInitAnnouncementFinished, this,
                &NoticeManager::MsgInitAnnouncementFinishedHandle);
    }
}

NoticeManager::~NoticeManager()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

NoticeManager* NoticeManager::GetInstance()
{
    return s_instance;
}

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

void NoticeManager::MsgInitAnnouncementFinishedHandle(WebCommState, AnnouncementError)
{
    AnnouncementMap received;
    if (CloudControlServiceManager* service = CloudControlServiceManager::GetInstance()) {
        service->GetAnnouncements(received);
    }
    for (auto it = received.constBegin(); it != received.constEnd(); ++it) {
        // A key keeps the record it was first received with.
        if (m_allNotices.contains(it.key())) {
            continue;
        }
        m_allNotices.insert(it.key(), it.value());
        // Example: with keys a and b received and b disabled, both enter the full record but only
        // a is shown.
        if (m_disabledKeys.contains(it.key(), Qt::CaseSensitive)) {
            continue;
        }
        m_shownNotices.insert(it.key(), it.value());
    }
    emit MsgUpdateNotice();
}
