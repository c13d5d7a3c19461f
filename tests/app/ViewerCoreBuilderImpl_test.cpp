#include "app/ViewerCoreBuilderImpl.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "NetworkIsolation.h"
#include "app/ViewerIniter.h"
#include "core/StatusBarPrinter.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "devices/LidarProxyManager.h"
#include "files/FileConverterManager.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "firmware/UpdateFirmwareModule.h"
#include "lidar_visualizer/LidarObjIniter.h"
#include "lidar_visualizer/LidarObjManager.h"
#include "ui/notices/CloudControlServiceManager.h"
#include "ui/notices/WebServiceManager.h"

namespace {

TEST(ViewerCoreBuilderImpl, TheCoreReachesEveryManagerAndTheConverterTool)
{
    // The device manager's discovery listens on its ports.
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ViewerCoreBuilderImpl builder(root.filePath(QStringLiteral("bin")),
                                  root.filePath(QStringLiteral("user")));
    auto core = std::make_unique<ViewerCore>(&builder);

    EXPECT_EQ(core->GetViewerConfig(), ViewerConfig::GetInstance());
    EXPECT_NE(core->GetStatusBarPrinter(), nullptr);
    EXPECT_NE(core->GetPclSaver(), nullptr);
    EXPECT_NE(core->GetNetworkAdapterInfoManager(), nullptr);
    EXPECT_EQ(core->GetTuvPlayer(), TuvPlayer::GetInstance());
    ASSERT_NE(core->GetDeviceManager(), nullptr);
    EXPECT_NE(core->GetDeviceManager()->GetDeviceProber(), nullptr);
    EXPECT_EQ(core->GetLidarProxyManager(), LidarProxyManager::GetInstance());
    ASSERT_NE(core->GetLidarProxyManager(), nullptr);
    EXPECT_NE(core->GetUpdateFirmwareModule(), nullptr);
    EXPECT_EQ(core->GetPointLoader(), PointLoader::GetInstance());
    EXPECT_EQ(core->GetLidarObjManager(), LidarObjManager::GetInstance());
    EXPECT_NE(core->GetWebServiceManager(), nullptr);
    EXPECT_NE(CloudControlServiceManager::GetInstance(), nullptr);
    EXPECT_EQ(core->GetViewerIniter(), ViewerIniter::GetInstance());
    ASSERT_NE(core->GetViewerIniter(), nullptr);
    EXPECT_NE(core->GetViewerIniter()->GetLidarObjIniter(), nullptr);

    auto* converter =
        qobject_cast<FileConverterManager*>(core->GetTool(QStringLiteral("Vrk to las tool")));
    EXPECT_NE(converter, nullptr);
    EXPECT_EQ(core->GetTool(QStringLiteral("Las to vrk tool")), nullptr);

    {
        ViewerIniter second;
        EXPECT_EQ(ViewerIniter::GetInstance(), core->GetViewerIniter());
        EXPECT_EQ(second.GetLidarObjIniter(), nullptr);
    }

    QSignalSpy announcement(CloudControlServiceManager::GetInstance(),
                            &CloudControlServiceManager::MsgInitAnnouncement);
    core->GetViewerIniter()->Start();
    EXPECT_EQ(announcement.count(), 1);
    AnnouncementMap notices;
    notices.insert(QStringLiteral("stale"), QJsonObject());
    core->GetViewerIniter()->GetNotices(notices);
    EXPECT_TRUE(notices.isEmpty()) << "no announcement service, so no notice to show";

    // The core leaves its managers alive; the test ends them, threads included.
    ViewerIniter* initer = core->GetViewerIniter();
    WebServiceManager* web = core->GetWebServiceManager();
    LidarObjManager* objects = core->GetLidarObjManager();
    PointLoader* loader = core->GetPointLoader();
    UpdateFirmwareModule* firmware = core->GetUpdateFirmwareModule();
    TuvPlayer* player = core->GetTuvPlayer();
    LidarProxyManager* proxies = core->GetLidarProxyManager();
    DeviceManager* devices = core->GetDeviceManager();
    StatusBarPrinter* printer = core->GetStatusBarPrinter();
    ViewerConfig* config = core->GetViewerConfig();
    core.reset();
    delete initer;
    delete web;
    delete converter;
    delete objects;
    delete loader;
    delete firmware;
    delete player;
    delete proxies;
    delete devices;
    delete printer;
    delete config;
    EXPECT_EQ(CloudControlServiceManager::GetInstance(), nullptr);
    EXPECT_EQ(ViewerIniter::GetInstance(), nullptr);
    EXPECT_EQ(LidarProxyManager::GetInstance(), nullptr);
}

}  // namespace
