#include "lidar_visualizer/LidarObjManager.h"

#include <gtest/gtest.h>

#include "devices/LidarProxyManager.h"
#include "lidar_visualizer/LidarObjIniter.h"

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

TEST(LidarObjManagerTest, ModelSetsByModelCode)
{
    LidarObjIniter initer(QStringLiteral("/nonexistent/bin"));
    LidarObjManager manager(
        [&initer](int modelType) { return initer.GetModelRegistry(modelType); });
    EXPECT_EQ(manager.GetModelSet(0), nullptr);
    EXPECT_EQ(manager.GetModelSet(7), nullptr);
    EXPECT_EQ(manager.GetModelSet(-1), nullptr);
    for (int code = 1; code <= 6; ++code) {
        EXPECT_EQ(manager.GetModelSet(code), initer.GetModelRegistry(code - 1)) << code;
    }
    // Before the program hands over the sets there are none.
    LidarObjManager without;
    EXPECT_EQ(without.GetModelSet(2), nullptr);
}

}  // namespace
