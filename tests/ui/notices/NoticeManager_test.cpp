/*
 * Checks that a new notice manager connects one listener to the service's finished-announcement
 * signal and starts with no shown notices.
 */
#include "ui/notices/NoticeManager.h"

#include <gtest/gtest.h>

#include "ui/notices/CloudControlServiceManager.h"

namespace {

class CountingServiceManager : public CloudControlServiceManager {
public:
    int FinishedListeners() const { return receivers(SIGNAL(MsgAnnouncementFinished())); }
};

TEST(NoticeManagerTest, StartsEmptyAndListensForTheFinishedAnnouncement)
{
    CountingServiceManager service;
    ASSERT_EQ(CloudControlServiceManager::GetInstance(), &service);
    const int before = service.FinishedListeners();

    NoticeManager notices;

    EXPECT_EQ(service.FinishedListeners(), before + 1);
    // The map starts non-empty, so an empty result shows that the call replaces its contents.
    AnnouncementMap shown{{QStringLiteral("stale"), QJsonObject()}};
    notices.GetShownNotices(shown);
    EXPECT_TRUE(shown.isEmpty());
}

}  // namespace
