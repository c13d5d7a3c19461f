#include "lidar_visualizer/LidarObjManager.h"

#include <gtest/gtest.h>

#include "devices/LidarProxyManager.h"

namespace {

class CountingProxyManager : public LidarProxyManager {
public:
    int ChangedListeners() const { return receivers(SIGNAL(MsgLidarProxyChanged())); }
    int ExtrinsicListeners() const { return receivers(SIGNAL(MsgLidarProxyExtrinsicChanged())); }
};

TEST(LidarObjManagerTest, OnlyTheInstanceListensToTheProxyManager)
{
    CountingProxyManager proxies;
    ASSERT_EQ(LidarProxyManager::GetInstance(), &proxies);
    const int changedBefore = proxies.ChangedListeners();
    const int extrinsicBefore = proxies.ExtrinsicListeners();

    LidarObjManager first;
    LidarObjManager second;

    EXPECT_EQ(LidarObjManager::GetInstance(), &first);
    EXPECT_EQ(proxies.ChangedListeners(), changedBefore + 1);
    EXPECT_EQ(proxies.ExtrinsicListeners(), extrinsicBefore + 1);
}

}  // namespace
