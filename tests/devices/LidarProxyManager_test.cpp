/*
 * Checks that LidarProxyManager keeps one proxy per code, lists the codes in ascending order, and
 * deletes a proxy when another is inserted under its code or when its code is removed. It also
 * checks that the first manager built stays the one GetInstance returns. A second test checks the
 * flags a proxy starts with. SilentProxy gives the manager a concrete proxy whose pull needs no
 * device.
 */
#include "devices/LidarProxyManager.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

#include "devices/LidarProxy.h"

namespace {

class SilentProxy : public LidarProxy {
public:
    explicit SilentProxy(const QString& code) : LidarProxy(code) {}
    // The pull only hands a count of zero to StoreRawDataCount.
    int MsgUpdateRawDataHandle() override { return StoreRawDataCount(0); }
};

TEST(LidarProxyManager, KeepsOneProxyPerCodeInAscendingOrder)
{
    LidarProxyManager manager;
    EXPECT_EQ(LidarProxyManager::GetInstance(), &manager);
    EXPECT_TRUE(manager.GetCodes().isEmpty());
    {
        LidarProxyManager second;
        EXPECT_EQ(LidarProxyManager::GetInstance(), &manager) << "the first one stays";
    }
    EXPECT_EQ(LidarProxyManager::GetInstance(), &manager);

    for (const char* code : {"3GGDJ", "0TFDF", "1PQX"}) {
        manager.InsertProxy(std::make_unique<SilentProxy>(QString::fromLatin1(code)));
    }
    EXPECT_EQ(manager.GetCodes(), (QStringList{"0TFDF", "1PQX", "3GGDJ"}));
    ASSERT_NE(manager.GetProxy("1PQX"), nullptr);
    EXPECT_EQ(manager.GetProxy("1PQX")->GetCode(), QStringLiteral("1PQX"));
    // Lookup is by the whole code, so a prefix finds nothing.
    EXPECT_EQ(manager.GetProxy("1PQ"), nullptr);

    // A QPointer turns null once its QObject is deleted, so isNull proves the old proxy is gone.
    QPointer<LidarProxy> replaced = manager.GetProxy("1PQX");
    manager.InsertProxy(std::make_unique<SilentProxy>(QStringLiteral("1PQX")));
    EXPECT_TRUE(replaced.isNull()) << "a proxy under the same code is deleted";
    EXPECT_EQ(manager.GetCodes().size(), 3);

    QPointer<LidarProxy> removed = manager.GetProxy("0TFDF");
    manager.RemoveProxy(QStringLiteral("0TFDF"));
    // Removing an unknown code changes nothing, as the code list below shows.
    manager.RemoveProxy(QStringLiteral("none"));
    EXPECT_TRUE(removed.isNull());
    EXPECT_EQ(manager.GetCodes(), (QStringList{"1PQX", "3GGDJ"}));
}

TEST(LidarProxy, StartsShownDirectAndOfNoKnownType)
{
    SilentProxy proxy(QStringLiteral("1PQX"));
    EXPECT_TRUE(proxy.IsDisplayEnabled());
    EXPECT_FALSE(proxy.IsBehindHub());
    EXPECT_TRUE(proxy.GetHubCode().isEmpty());
    EXPECT_EQ(proxy.GetDeviceType(), 0);
    proxy.SetDisplayEnabled(false);
    EXPECT_FALSE(proxy.IsDisplayEnabled());
}

}  // namespace
