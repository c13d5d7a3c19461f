/*
 * Builds a ViewerCore from ViewerCoreBuilderImpl over a temporary root. It checks that every
 * manager is reachable and that each one with a GetInstance matches the core's pointer. It also
 * checks that the managers are linked to each other: the model sets, the proxy manager feeding the
 * compute module, and the device manager's sampling seen by the analysis module. Because the core
 * leaves its managers alive, the test then deletes them one by one and checks that the singletons
 * report null afterwards.
 */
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
#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "files/FileConverterManager.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "firmware/UpdateFirmwareModule.h"
#include "lidar_visualizer/LidarObjIniter.h"
#include "lidar_visualizer/LidarObjManager.h"
#include "pointcloud/ComputePclModule.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "notices/CloudControlServiceManager.h"
#include "notices/WebServiceManager.h"

namespace {

// A proxy that needs no hardware: its raw-data handler reports a count of zero, so a lidar can be
// inserted for the compute module to list.
class SilentProxy : public LidarProxy {
public:
    explicit SilentProxy(const QString& code) : LidarProxy(code) {}
    int MsgUpdateRawDataHandle() override { return StoreRawDataCount(0); }
};

TEST(ViewerCoreBuilderImpl, TheCoreReachesEveryManagerAndTheConverterTool)
{
    // The device manager's discovery listens on its ports.
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    // QTemporaryDir removes the root and everything written into it when the test ends.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ViewerCoreBuilderImpl builder(root.filePath(QStringLiteral("bin")),
                                  root.filePath(QStringLiteral("user")));
    // The core is held in a unique_ptr so that core.reset() below deletes it at a chosen point,
    // before the managers.
    auto core = std::make_unique<ViewerCore>(&builder);

    // Where a class has GetInstance, the test demands the very same pointer. Elsewhere it only
    // demands non-null.
    EXPECT_EQ(core->GetViewerConfig(), ViewerConfig::GetInstance());
    EXPECT_NE(core->GetStatusBarPrinter(), nullptr);
    EXPECT_NE(core->GetPclSaver(), nullptr);
    EXPECT_NE(core->GetNetworkAdapterInfoManager(), nullptr);
    EXPECT_EQ(core->GetTuvPlayer(), TuvPlayer::GetInstance());
    ASSERT_NE(core->GetDeviceManager(), nullptr);
    EXPECT_NE(core->GetDeviceManager()->GetDeviceProber(), nullptr);
    EXPECT_EQ(core->GetLidarProxyManager(), LidarProxyManager::GetInstance());
    ASSERT_NE(core->GetLidarProxyManager(), nullptr);
    EXPECT_EQ(core->GetComputePclModule(), ComputePclModule::GetInstance());
    ASSERT_NE(core->GetComputePclModule(), nullptr);
    EXPECT_NE(AnalyzePclModule::GetInstance(), nullptr);
    EXPECT_NE(core->GetUpdateFirmwareModule(), nullptr);
    EXPECT_EQ(core->GetPointLoader(), PointLoader::GetInstance());
    EXPECT_EQ(core->GetLidarObjManager(), LidarObjManager::GetInstance());
    EXPECT_NE(core->GetWebServiceManager(), nullptr);
    EXPECT_NE(CloudControlServiceManager::GetInstance(), nullptr);
    EXPECT_EQ(core->GetViewerIniter(), ViewerIniter::GetInstance());
    ASSERT_NE(core->GetViewerIniter(), nullptr);
    ASSERT_NE(core->GetViewerIniter()->GetLidarObjIniter(), nullptr);
    // The manager reaches the initialiser's model sets, built after it.
    EXPECT_EQ(core->GetLidarObjManager()->GetModelSet(2),
              core->GetViewerIniter()->GetLidarObjIniter()->GetModelRegistry(1));

    auto* converter =
        qobject_cast<FileConverterManager*>(core->GetTool(QStringLiteral("Vrk to las tool")));
    EXPECT_NE(converter, nullptr);
    // Only the vrk-to-las direction is registered; the reverse name finds no tool.
    EXPECT_EQ(core->GetTool(QStringLiteral("Las to vrk tool")), nullptr);

    {
        // A second ViewerIniter must not take over GetInstance and gets no LidarObjIniter of its
        // own. It is destroyed at the closing brace, before Start is called.
        ViewerIniter second;
        EXPECT_EQ(ViewerIniter::GetInstance(), core->GetViewerIniter());
        EXPECT_EQ(second.GetLidarObjIniter(), nullptr);
    }

    // The spy is attached before Start, so it counts the announcement Start emits, which must be
    // exactly one.
    QSignalSpy announcement(CloudControlServiceManager::GetInstance(),
                            &CloudControlServiceManager::MsgInitAnnouncement);
    core->GetViewerIniter()->Start();
    EXPECT_EQ(announcement.count(), 1);
    // The map is pre-filled with a "stale" entry, so the emptiness check proves that GetNotices
    // cleared it rather than merely adding nothing.
    AnnouncementMap notices;
    notices.insert(QStringLiteral("stale"), QJsonObject());
    core->GetViewerIniter()->GetNotices(notices);
    EXPECT_TRUE(notices.isEmpty()) << "no announcement service, so no notice to show";

    // The live module follows the proxy manager it was built with.
    core->GetLidarProxyManager()->InsertProxy(std::make_unique<SilentProxy>("1PQX0001"));
    // The change signal is emitted by hand. Afterwards the compute module must list just the
    // inserted code.
    emit core->GetLidarProxyManager()->MsgLidarProxyChanged();
    QStringList shown;
    core->GetComputePclModule()->GetEnabledLidarIds(shown);
    EXPECT_EQ(shown, QStringList{"1PQX0001"});

    // Picks on live points ask the device manager whether it samples (no device: a start
    // succeeds at once).
    ASSERT_NE(AnalyzePclModule::GetInstance(), nullptr);
    EXPECT_FALSE(AnalyzePclModule::GetInstance()->IsDeviceSampling());
    QStringList failed;
    // Both calls must return 1 before the analysis module's sampling flag is checked; failed is
    // reused for both.
    ASSERT_EQ(core->GetDeviceManager()->SetSampling(true, failed), 1);
    EXPECT_TRUE(AnalyzePclModule::GetInstance()->IsDeviceSampling());
    ASSERT_EQ(core->GetDeviceManager()->SetSampling(false, failed), 1);
    EXPECT_FALSE(AnalyzePclModule::GetInstance()->IsDeviceSampling());

    // The core leaves its managers alive; the test ends them, threads included.
    ComputePclModule* live = core->GetComputePclModule();
    LidarProxyManager* proxies = core->GetLidarProxyManager();
    ViewerIniter* initer = core->GetViewerIniter();
    WebServiceManager* web = core->GetWebServiceManager();
    LidarObjManager* objects = core->GetLidarObjManager();
    PointLoader* loader = core->GetPointLoader();
    UpdateFirmwareModule* firmware = core->GetUpdateFirmwareModule();
    TuvPlayer* player = core->GetTuvPlayer();
    DeviceManager* devices = core->GetDeviceManager();
    StatusBarPrinter* printer = core->GetStatusBarPrinter();
    ViewerConfig* config = core->GetViewerConfig();
    // The pointers were taken before this reset. Deleting the core also deletes the analysis
    // module, which the next check confirms.
    core.reset();
    EXPECT_EQ(AnalyzePclModule::GetInstance(), nullptr) << "the core deletes the analysis module";
    delete initer;
    delete web;
    // The converter came from GetTool and, like the managers, is deleted by the test.
    delete converter;
    delete objects;
    delete loader;
    delete firmware;
    delete live;
    delete proxies;
    delete player;
    delete devices;
    delete printer;
    delete config;
    // CloudControlServiceManager is not deleted directly, yet its instance must read null once the
    // deletions above are done.
    EXPECT_EQ(CloudControlServiceManager::GetInstance(), nullptr);
    EXPECT_EQ(ViewerIniter::GetInstance(), nullptr);
    EXPECT_EQ(LidarProxyManager::GetInstance(), nullptr);
}

}  // namespace
