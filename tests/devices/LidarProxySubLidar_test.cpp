/*
 * Checks that adding a hub makes the proxy manager build a LidarProxySubLidar for each sensor
 * behind it. Such a proxy refuses what the hub does not offer, sends settings through the hub, and
 * is kept alive after its sensor leaves until its pulling thread lets go of the buffer. Removing
 * the hub removes all its proxies. SetUp builds the core, a device manager whose hubs poll fast,
 * and the proxy manager over it, then starts the simulator and waits for the hub's code to be
 * published. TearDown removes the devices and then destroys the managers in the reverse order of
 * building.
 */
#include "devices/LidarProxySubLidar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "core/ViewerCore.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/HubPointDataHandler.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/device_types.h"

namespace {

// Publish interval handed to the device manager, and the hub poll interval.
constexpr int kPublishMs = 300;
constexpr int kPollMs = 100;
// Upper bound for every qWaitFor; a wait that runs out fails its check.
constexpr int kWaitMs = 10000;

const QString kA = QStringLiteral("QS1110000000111");  // slot 1, sensor 1
const QString kB = QStringLiteral("QS2420000000111");  // slot 4, sensor 2
const QString kC = QStringLiteral("QS7930000000111");  // slot 9, sensor 3

// Hubs poll ten times a second here, so that changes of their sensors show quickly.
class FastHubDeviceManager : public DeviceManager {
public:
    using DeviceManager::DeviceManager;

protected:
    // Only hubs are built here, to pass kPollMs; every other kind goes to the base.
    DeviceBase* CreateDevice(const QString& code, const DiscoveredDevice& record) override
    {
        if (record.kind == DeviceKind::kHub) {
            return new DeviceHub(code, BroadcastCodeText(record), record.type, m_linkTiming,
                                 kPollMs);
        }
        return DeviceManager::CreateDevice(code, record);
    }
};

// The device manager and the proxy manager of the program, and a simulated hub at 127.0.0.2
// with sensors in slots 1/1, 4/2 and 9/3.
class LidarProxySubLidarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops at once outside the isolated network, since the adapter list and the published
        // codes depend on it.
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        // The adapter list, which in the test namespace holds lo.
        builder.Add<NetworkAdapterInfoManager>();
        core = std::make_unique<ViewerCore>(&builder);
        devices = std::make_unique<FastHubDeviceManager>(kPublishMs);
        // Set before AddDevice runs, so it is in place by the time CreateDevice hands m_linkTiming
        // to the hub.
        devices->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        // Built over the device manager, so TearDown destroys it first.
        proxies = std::make_unique<LidarProxyManager>(devices.get());
        devsim::DeviceConfig config = devsim::MakeHubConfig(
            DeviceType::kHub, 2,
            {devsim::MakeSubSensorConfig(1, 1, 1), devsim::MakeSubSensorConfig(2, 4, 2),
             devsim::MakeSubSensorConfig(7, 9, 3)});
        // Broadcasting every 100 ms lets discovery finish well inside kWaitMs, and the point rate
        // feeds the pulling worker in the second test.
        config.broadcastIntervalMs = 100;
        config.pointsPerSecond = 20000;
        device = sim.Add(config);
        ASSERT_NE(device, nullptr) << sim.LastError().toStdString();
        // AddHub adds the hub by this code, so setup waits until the prober publishes it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QStringList published;
                devices->GetDeviceProber()->GetDeviceCodes(published);
                return published.contains(device->Code());
            },
            kWaitMs));
    }

    void TearDown() override
    {
        // Devices go before the managers, while the proxy manager can still drop the proxies.
        quend::test::RemoveAllDevices(devices.get());
        proxies.reset();
        devices.reset();
        core.reset();
    }

    // Adds the hub and waits for the proxies of the sensors behind it.
    bool AddHub(const QStringList& codes)
    {
        int error = -1;
        // A negative result means the add failed, and error holds the reason.
        if (devices->AddDevice(device->Code(), error) < 0) {
            return false;
        }
        hub = devices->GetHub(device->Code());
        // The codes must match exactly, order included, so the caller lists them in ascending
        // order.
        return hub != nullptr &&
               QTest::qWaitFor([&] { return proxies->GetCodes() == codes; }, kWaitMs);
    }

    devsim::DevSim sim;
    devsim::SimDevice* device = nullptr;
    quend::test::TestCoreBuilder builder;
    std::unique_ptr<ViewerCore> core;
    std::unique_ptr<FastHubDeviceManager> devices;
    std::unique_ptr<LidarProxyManager> proxies;
    DeviceHub* hub = nullptr;
};

TEST_F(LidarProxySubLidarTest, AHubYieldsOneProxyPerSensorBehindIt)
{
    ASSERT_TRUE(AddHub({kA, kB, kC}));
    QMap<QString, HubSubLidarInfo> records;
    hub->GetSubLidarInfos(records);
    EXPECT_EQ(records.keys(), (QStringList{kA, kB, kC}));
    const std::pair<QString, int> types[] = {{kA, 1}, {kB, 2}, {kC, 7}};
    for (const auto& [code, type] : types) {
        SCOPED_TRACE(code.toStdString());
        LidarProxy* proxy = proxies->GetProxy(code);
        ASSERT_NE(qobject_cast<LidarProxySubLidar*>(proxy), nullptr);
        EXPECT_TRUE(proxy->IsBehindHub());
        EXPECT_EQ(proxy->GetHubCode(), device->Code());
        EXPECT_EQ(proxy->GetDeviceType(), type);
    }

    // What a sensor behind a hub does not offer fails without a command.
    LidarProxy* b = proxies->GetProxy(kB);
    // Each refusal returns -1, and the simulator's counts for those three commands stay zero, so
    // nothing reached the hub.
    IpConfig ip;
    ip.mode = 1;
    EXPECT_EQ(b->SetIpConfig(ip), -1);
    EXPECT_EQ(b->Reboot(), -1);
    EXPECT_EQ(b->SetCoordinateSystem(1), -1);
    EXPECT_EQ(device->CommandCount(0, 0, 0x08) + device->CommandCount(0, 0, 0x0A) +
                  device->CommandCount(0, 0, 0x05),
              0);

    // Settings go through the hub and come back in the information.
    int result = -1;
    // A setting through the hub returns 1 and leaves result at 0; a work mode of 256 gets -1.
    EXPECT_EQ(b->SetWorkMode(1, result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(b->SetFan(true), 1);
    EXPECT_EQ(b->SetReturnMode(2), 1);
    EXPECT_EQ(b->SetImuRate(1), 1);
    EXPECT_EQ(b->SetRainFogSuppression(true), 1);
    EXPECT_EQ(b->SetHighSensitivity(1), 1);
    EXPECT_EQ(b->SetScanPattern(2), 1);
    EXPECT_EQ(b->SetWorkMode(256, result), -1);
    ASSERT_EQ(hub->SetCoordinateSystem(1), 1);
    const LidarInfo info = b->GetInfo();
    EXPECT_EQ(info.fan, 1);
    EXPECT_EQ(info.returnMode, 2);
    EXPECT_EQ(info.imuRate, 1);
    EXPECT_TRUE(info.rainFog);
    EXPECT_EQ(info.highSensitivity, 1);
    EXPECT_EQ(info.scanPattern, 2);
    EXPECT_EQ(info.coordinateSystem, 1) << "the hub's coordinate system";
    EXPECT_EQ(info.firmwareVersion, QStringLiteral("01.10.0207"));
    // All four IP fields read zero for a sensor behind the hub.
    EXPECT_EQ(info.ipMode, 0);
    EXPECT_EQ(info.ipAddress, 0u);
    EXPECT_EQ(info.ipMask, 0u);
    EXPECT_EQ(info.ipGateway, 0u);

    // Poses: the manager reads and writes those of the sensors behind the hub, and the proxies
    // take them on the change it reports.
    QSignalSpy poses(proxies.get(), &LidarProxyManager::MsgLidarProxyExtrinsicChanged);
    ExtrinsicPose pose;
    pose.yaw = 33.0f;
    pose.z = 2.5f;
    // Writing one pose returns 1, and the manager's change signal hands it to the proxy of kC.
    ASSERT_EQ(devices->WriteExtrinsics({{kC, pose}}), 1);
    EXPECT_GE(poses.count(), 1);
    EXPECT_TRUE(proxies->GetProxy(kC)->IsExtrinsicKnown());
    EXPECT_EQ(proxies->GetProxy(kC)->GetExtrinsicPose(), pose);
    QMap<QString, ExtrinsicPose> read;
    // Reading returns poses for all three sensors, not only the one written.
    ASSERT_EQ(devices->ReadExtrinsics(read), 1);
    EXPECT_EQ(read.keys(), (QStringList{kA, kB, kC}));
    EXPECT_EQ(read[kC], pose);
}

// A point worker stands in as a thread that pulls through the proxy of slot 4/2 as fast as it
// can while the sensor leaves the hub during sampling.
TEST_F(LidarProxySubLidarTest, AProxyOutlivesItsSensorWhileItsWorkerStillPulls)
{
    ASSERT_TRUE(AddHub({kA, kB, kC}));
    QStringList failed;
    ASSERT_EQ(devices->SetSampling(true, failed), 1);
    QPointer<LidarProxy> leaving = proxies->GetProxy(kB);
    LidarProxy* staying = proxies->GetProxy(kA);
    std::vector<uint8_t> buffer(HubPointDataHandler::kRingSize);
    // Starts at -2 so that the -1 checked at the end can only have been written by the proxy.
    int32_t count = -2;
    leaving->RegisterRawDataBuffer(buffer.data(), static_cast<int32_t>(buffer.size()), &count);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> bytes{0};
    std::atomic<int> pullsAfterDetach{0};
    // The worker uses this plain pointer, and only the test thread reads the QPointer.
    LidarProxy* raw = leaving.data();
    std::thread worker([&] {
        while (!stop.load()) {
            // A positive result is bytes pulled, a negative one is a pull after the sensor left,
            // and zero is nothing new.
            const int n = raw->MsgUpdateRawDataHandle();
            if (n > 0) {
                bytes += n;
            } else if (n < 0) {
                ++pullsAfterDetach;
            }
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes.load() > 0; }, kWaitMs));

    ASSERT_TRUE(device->DetachSubSensor(kB));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return proxies->GetCodes() == QStringList{kA, kC};
        },
        kWaitMs));
    // More than ten failed pulls show the worker is still calling the proxy after it left the
    // list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pullsAfterDetach.load() > 10; }, kWaitMs));
    // Flushing deferred deletes now shows the proxy survives while its buffer is registered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leaving.isNull()) << "deleted while its worker still pulls";
    stop = true;
    worker.join();
    // The proxy marked the registered count with -1 after its sensor left.
    EXPECT_EQ(count, -1);

    // Unregistering the buffer lets the pending delete run on the next flush.
    raw->RegisterRawDataBuffer(nullptr, 0, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leaving.isNull());
    // The proxy of a sensor that stayed is the same object as before.
    EXPECT_EQ(proxies->GetProxy(kA), staying);
    ASSERT_EQ(devices->SetSampling(false, failed), 1);
}

TEST_F(LidarProxySubLidarTest, RemovingTheHubRemovesTheProxiesOfItsSensors)
{
    ASSERT_TRUE(AddHub({kA, kB, kC}));
    int error = -1;
    // The proxies are gone right after the removal returns, with no wait.
    ASSERT_EQ(devices->RemoveDevice(device->Code(), error), 1);
    EXPECT_TRUE(proxies->GetCodes().isEmpty());
}

}  // namespace
