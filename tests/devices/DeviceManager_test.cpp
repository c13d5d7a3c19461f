/*
 * Tests DeviceManager against DevSim sensors and hubs on an isolated network. It covers adding
 * devices the prober has found, the queries after a connect, writing and reading extrinsics, and
 * sampling across several sensors with roll-back. It also covers heartbeat loss, reply-wait
 * limits, proxy identity across rebuilds, removal rules and refusals on add. The fixture stacks a
 * ViewerCore, a FakeHubDeviceManager and a LidarProxyManager built on that manager. Start shortens
 * each device's broadcast interval so that Discovered sees it quickly. Add and Remove reset
 * lastError to -1 before each call, so every check sees only the error of that call.
 */
#include "devices/DeviceManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "wait_for.h"
#include "core/ViewerCore.h"
#include "devices/DeviceElmet.h"
#include "devices/DeviceLidar.h"
#include "devices/DeviceProber.h"
#include "devices/LidarProxy.h"
#include "devices/LidarOperationHandler.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/add_device_checks.h"
#include "devices/device_types.h"

namespace {

// kPublishMs goes to the manager's constructor; kBroadcastMs is the broadcast interval Start gives
// each simulated device.
constexpr int kPublishMs = 300;
constexpr int kBroadcastMs = 100;

// A hub object that connects without a link: enough for the manager's rules about hubs.
class FakeHub : public DeviceBase {
public:
    // The code serves as both of the base's first two arguments.
    FakeHub(const QString& code) : DeviceBase(code, code, DeviceKind::kHub, DeviceType::kHub) {}
    // Ignores the host address and the protocol, leaves the host port untouched, and always
    // reports success.
    int Connect(uint32_t, uint16_t&, uint32_t address, uint16_t port, int32_t) override
    {
        m_ipAddress = address;
        m_devicePort = port;
        m_connected = true;
        return 1;
    }
    int Disconnect() override
    {
        m_connected = false;
        return 1;
    }
    // A -1 here makes each of these operations a refusal whenever a test reaches it on a hub.
    int Reboot() override { return -1; }
    int StartSampling() override { return 1; }
    int StopSampling() override { return 1; }
    int SetSamplingState(bool) override { return 1; }
    int SetCoordinateSystem(int) override { return -1; }
    int SetIpConfig(const IpConfig&) override { return -1; }
    int GetIpConfig(IpConfig&) override { return -1; }
    void SetUpgrading(bool) override {}
    void QueryDeviceInfo() override {}
};

// Makes hub objects that need no link; sensors as the program does, or, once a test gave a
// link timing, as plain sensor objects with that timing.
class FakeHubDeviceManager : public DeviceManager {
public:
    using DeviceManager::DeviceManager;

    // While empty, sensors are created by the base manager; once set, each sensor becomes a plain
    // DeviceLidar with this timing instead of a type-specific subclass.
    std::optional<SdkLinkTiming> sensorTiming;

protected:
    DeviceBase* CreateDevice(const QString& code, const DiscoveredDevice& record) override
    {
        // Hubs are checked first, so a hub record never reaches the timing branch or the base
        // manager.
        if (record.kind == DeviceKind::kHub) {
            return new FakeHub(code);
        }
        if (sensorTiming && record.kind == DeviceKind::kSensor) {
            return new DeviceLidar(code, BroadcastCodeText(record), record.type, *sensorTiming);
        }
        return DeviceManager::CreateDevice(code, record);
    }
};

// In these tests count 1 limits a rule to the next matching command, and the default -1 is used
// where the rule must hold for the rest of the test.
devsim::FaultRule Fault(devsim::FaultKind kind, int cmdSet, int cmdId, int count = -1)
{
    devsim::FaultRule rule;
    rule.kind = kind;
    rule.cmdSet = cmdSet;
    rule.cmdId = cmdId;
    rule.count = count;
    return rule;
}

using quend::test::WaitFor;

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        // The adapter list, which in the test namespace holds lo.
        builder.Add<NetworkAdapterInfoManager>();
        // The core is built before the manager and torn down after it; TearDown resets in reverse
        // order, proxies before the manager they were built on.
        core = std::make_unique<ViewerCore>(&builder);
        devices = std::make_unique<FakeHubDeviceManager>(kPublishMs);
        // Link timing tuned for a loaded machine; tests that need other timing set sensorTiming
        // instead.
        devices->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        proxies = std::make_unique<LidarProxyManager>(devices.get());
    }

    void TearDown() override
    {
        // Devices are removed while the manager and proxies still exist, and only then are the
        // objects destroyed.
        quend::test::RemoveAllDevices(devices.get());
        proxies.reset();
        devices.reset();
        core.reset();
    }

    // The config is taken by value so that the shortened interval is not seen by the caller. The
    // EXPECT does not abort, so callers check the pointer themselves.
    devsim::SimDevice* Start(devsim::DeviceConfig config)
    {
        config.broadcastIntervalMs = kBroadcastMs;
        devsim::SimDevice* device = sim.Add(config);
        EXPECT_NE(device, nullptr) << sim.LastError().toStdString();
        return device;
    }

    // Extra published codes do not matter; with an empty list the wait succeeds at once.
    bool Discovered(const QStringList& codes)
    {
        return WaitFor([&] {
            QStringList published;
            devices->GetDeviceProber()->GetDeviceCodes(published);
            for (const QString& code : codes) {
                if (!published.contains(code)) {
                    return false;
                }
            }
            return true;
        });
    }

    int Add(const QString& code)
    {
        lastError = -1;
        return devices->AddDevice(code, lastError);
    }

    int Remove(const QString& code)
    {
        lastError = -1;
        return devices->RemoveDevice(code, lastError);
    }

    // The replies to the queries that follow a connect have arrived.
    bool Queried(DeviceLidar* lidar)
    {
        return WaitFor([lidar] {
            return !lidar->GetFirmwareVersion().isEmpty() && lidar->GetIpMask() != 0 &&
                   lidar->GetPose().z != 0.0f;
        });
    }

    devsim::DevSim sim;
    quend::test::TestCoreBuilder builder;
    std::unique_ptr<ViewerCore> core;
    std::unique_ptr<FakeHubDeviceManager> devices;
    std::unique_ptr<LidarProxyManager> proxies;
    int lastError = -1;
};

TEST_F(DeviceManagerTest, ConnectsAnSdkSensorAndAFirstGenerationOnlySensor)
{
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    devsim::SimDevice* arkel = Start(devsim::MakeV1SensorConfig(DeviceType::kArkel, 3));
    ASSERT_TRUE(elmet && arkel);
    ASSERT_TRUE(Discovered({elmet->Code(), arkel->Code()}));
    QSignalSpy deviceChanged(devices.get(), &DeviceManager::MsgDeviceChanged);
    QSignalSpy lidarChanged(devices.get(), &DeviceManager::MsgLidarChanged);

    // The first device added switches the core to live play and emits one device change and one
    // lidar change.
    ASSERT_EQ(Add(elmet->Code()), 1);
    EXPECT_EQ(lastError, DeviceManagerError::kDone);
    EXPECT_EQ(core->GetPlayMode(), PclPlayMode::kLive);
    EXPECT_EQ(deviceChanged.count(), 1);
    EXPECT_EQ(lidarChanged.count(), 1);
    DeviceLidar* sdk = devices->GetLidar(elmet->Code());
    ASSERT_NE(qobject_cast<DeviceElmet*>(sdk), nullptr);
    EXPECT_TRUE(sdk->IsConnected());
    EXPECT_EQ(sdk->GetLinkProtocol(), DeviceProtocol::kSdk);
    EXPECT_EQ(sdk->GetIpAddress(), 0x7F000002u);
    EXPECT_EQ(sdk->GetDevicePort(), 65000);
    EXPECT_EQ(sdk->GetHostAddress(), 0x7F000001u);
    EXPECT_EQ(sdk->GetHostPort(), elmet->Status().hostCommandPort);

    // What the queries after the connect read back.
    ASSERT_TRUE(Queried(sdk));
    EXPECT_EQ(sdk->GetState(), DeviceState::kNormal);
    EXPECT_EQ(sdk->GetFirmwareInfo().value(QStringLiteral("FmType")), QStringLiteral("App"));
    EXPECT_EQ(sdk->GetFirmwareVersion(), QStringLiteral("01.10.0207"));
    EXPECT_EQ(sdk->GetIpMode(), 1);
    EXPECT_EQ(sdk->GetIpMask(), 0xFF000000u);
    EXPECT_EQ(sdk->GetIpGateway(), 0x7F000001u);
    EXPECT_EQ(sdk->GetPose().z, 1.5f);
    // The fan is asked after the queries Queried waits for; its reply may come later.
    EXPECT_TRUE(WaitFor([sdk] { return sdk->GetFan() == 1; }));
    EXPECT_TRUE(WaitFor([elmet] { return elmet->CommandCount(0, 0, 0x0C) == 1; }))
        << "an Elmet reads its scan pattern";
    IpConfig ip;
    // GetIpConfig sends a fresh read (set 0, 0x09) and waits for its reply, which is why the reply
    // can be replaced below.
    ASSERT_EQ(sdk->GetIpConfig(ip), 1);
    EXPECT_EQ(ip.mode, 1);
    EXPECT_EQ(ip.address, (std::array<uint8_t, 4>{127, 0, 0, 2}));
    EXPECT_EQ(ip.mask, (std::array<uint8_t, 4>{255, 0, 0, 0}));
    EXPECT_EQ(ip.gateway, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    const LidarInfo info = proxies->GetProxy(elmet->Code())->GetInfo();
    EXPECT_EQ(info.firmwareVersion, QStringLiteral("01.10.0207"));
    EXPECT_EQ(info.ipAddress, 0x7F000002u);
    EXPECT_EQ(info.ipMask, 0xFF000000u);
    EXPECT_EQ(info.workState, 1);

    // A success without data bytes answers the read with an all-zero record.
    devsim::FaultRule mute;
    mute.kind = devsim::FaultKind::Silence;
    mute.cmdSet = 0;
    mute.cmdId = 0x09;
    mute.count = 1;
    elmet->AddFault(mute);
    // The timer uses sdk as context, so it is dropped if sdk is gone. Its 20 ms delay fires inside
    // GetIpConfig's wait and hands in a reply whose return code is 0 and which carries no data.
    QTimer::singleShot(20, sdk, [sdk] {
        const uint8_t empty[] = {0x00, 0x09, 0x00};  // set, id, return code
        sdk->GetOperationHandler()->HandleSdkAck(0x00, 0x09, empty, 3);
    });
    ASSERT_EQ(sdk->GetIpConfig(ip), 1);
    EXPECT_EQ(ip.mode, 0);
    EXPECT_EQ(ip.address, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(ip.mask, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(ip.gateway, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(sdk->GetIpMask(), 0xFF000000u) << "an empty reply leaves the cached mask";

    // An Arkel behind a V1-only config is created as the plain base class and linked over the
    // first-generation protocol.
    ASSERT_EQ(Add(arkel->Code()), 1);
    DeviceLidar* v1 = devices->GetLidar(arkel->Code());
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(QString::fromLatin1(v1->metaObject()->className()), QStringLiteral("DeviceLidar"));
    EXPECT_EQ(v1->GetLinkProtocol(), DeviceProtocol::kV1);
    EXPECT_EQ(v1->GetState(), DeviceState::kFirmwareException);
    EXPECT_NE(v1->GetHostPort(), 0) << "the port the first-generation connect bound";
    EXPECT_TRUE(arkel->Status().linked);
    for (const devsim::ReceivedCommand& command : arkel->ReceivedCommands()) {
        EXPECT_EQ(command.protocol, 1) << "no SDK query goes to a first-generation link";
    }
    // Leaving the upgrade returns to the state from before it (kFirmwareException here), not to
    // kNormal.
    v1->SetUpgrading(true);
    EXPECT_EQ(v1->GetState(), DeviceState::kUpgrading);
    v1->SetUpgrading(false);
    EXPECT_EQ(v1->GetState(), DeviceState::kFirmwareException);
    EXPECT_EQ(devices->GetDeviceCount(), 2);
}

TEST_F(DeviceManagerTest, ExtrinsicsAreWrittenInWholeMillimetresAndReadBack)
{
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    ASSERT_TRUE(elmet && Discovered({elmet->Code()}));
    ASSERT_EQ(Add(elmet->Code()), 1);
    DeviceLidar* lidar = devices->GetLidar(elmet->Code());
    ASSERT_TRUE(Queried(lidar));
    LidarProxy* proxy = proxies->GetProxy(elmet->Code());
    QSignalSpy proxyPoses(proxies.get(), &LidarProxyManager::MsgLidarProxyExtrinsicChanged);

    // The fields run roll, pitch, yaw, then x, y, z in metres, as the stored values below show.
    const ExtrinsicPose pose{1.5f, -2.0f, 90.0f, 1.2345f, -0.0009f, 2.0f};
    EXPECT_EQ(devices->WriteExtrinsics({{elmet->Code(), pose}}), 1);
    const devsim::DevicePose stored = elmet->Settings().pose;
    // 1.2345 m is 1234.5 mm, which is stored as 1234; -0.0009 m is -0.9 mm, stored as 0, so the
    // fraction is cut toward zero; 2.0 m becomes 2000.
    EXPECT_EQ(stored.xMm, 1234);
    EXPECT_EQ(stored.yMm, 0);
    EXPECT_EQ(stored.zMm, 2000);
    EXPECT_EQ(stored.roll, 1.5f);
    EXPECT_EQ(stored.yaw, 90.0f);
    EXPECT_EQ(lidar->GetPose(), pose) << "the given pose is kept, not the truncated one";
    EXPECT_GE(proxyPoses.count(), 1);
    EXPECT_TRUE(proxy->IsExtrinsicKnown());
    EXPECT_EQ(proxy->GetExtrinsicPose(), pose);

    QMap<QString, ExtrinsicPose> read;
    // The pre-seeded entry shows that ReadExtrinsics only adds to or overwrites the map.
    read.insert(QStringLiteral("kept"), ExtrinsicPose{});
    ASSERT_EQ(devices->ReadExtrinsics(read), 1);
    EXPECT_EQ(read.size(), 2) << "the map is not emptied first";
    // Reading back turns 1234 mm into 1.234 m and replaces the pose kept on the lidar with it.
    EXPECT_EQ(read.value(elmet->Code()).x, 1.234f);
    EXPECT_EQ(read.value(elmet->Code()).z, 2.0f);
    EXPECT_EQ(lidar->GetPose().x, 1.234f);

    // A code that is not connected waits for a hub to claim it; there is none.
    EXPECT_EQ(devices->WriteExtrinsics({{QStringLiteral("behind-no-hub"), pose}}), 1);
    // Set 1, 0x01 is the extrinsics write; refusing it once makes the whole batch return -1.
    elmet->AddFault(Fault(devsim::FaultKind::ReturnCode, 1, 0x01, 1));
    EXPECT_EQ(devices->WriteExtrinsics({{elmet->Code(), ExtrinsicPose{}}}), -1);
    EXPECT_EQ(lidar->GetPose().x, 1.234f) << "a refused write keeps the pose";
}

TEST_F(DeviceManagerTest, SamplingStartThatFailsOnTheSecondOfThreeStopsAll)
{
    std::vector<devsim::SimDevice*> sims = {
        Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2)),
        Start(devsim::MakeSensorConfig(DeviceType::kGorva, 3)),
        Start(devsim::MakeSensorConfig(DeviceType::kFasta, 4)),
    };
    ASSERT_TRUE(sims[0] && sims[1] && sims[2]);
    ASSERT_TRUE(Discovered({sims[0]->Code(), sims[1]->Code(), sims[2]->Code()}));
    for (devsim::SimDevice* s : sims) {
        ASSERT_EQ(Add(s->Code()), 1);
    }
    // The second sensor refuses every start and stop (set 0, 0x04) until ClearFaults.
    sims[1]->AddFault(Fault(devsim::FaultKind::ReturnCode, 0, 0x04, -1));

    // The stale entry must be replaced, not appended to, so the list names only the sensor that
    // failed.
    QStringList failed{QStringLiteral("stale")};
    EXPECT_EQ(devices->SetSampling(true, failed), -1);
    EXPECT_EQ(failed, QStringList{sims[1]->Code()});
    EXPECT_FALSE(devices->IsSampling());
    for (devsim::SimDevice* s : sims) {
        SCOPED_TRACE(s->Code().toStdString());
        EXPECT_TRUE(WaitFor([s] { return s->CommandCount(0, 0, 0x04) == 2; }))
            << "a start, then the roll-back's stop";
        // Every sensor ends up not sampling, including those whose start had succeeded.
        EXPECT_FALSE(s->Status().sampling);
    }

    sims[1]->ClearFaults();
    EXPECT_EQ(devices->SetSampling(true, failed), 1);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(devices->IsSampling());
    LidarProxy* proxy = proxies->GetProxy(sims[0]->Code());
    std::vector<uint8_t> buffer(2 * 1024 * 1024);
    // -2 is a value the proxy never writes, so any write to count shows.
    int32_t count = -2;
    proxy->RegisterRawDataBuffer(buffer.data(), static_cast<int32_t>(buffer.size()), &count);
    EXPECT_TRUE(WaitFor([&] { return proxy->MsgUpdateRawDataHandle() > 0; }))
        << "points flow once the link stores them";
    EXPECT_GT(count, 0);
    // Eight bytes is smaller than what has built up by now, so the pull copies nothing and reports
    // -1 through both the return value and count.
    std::vector<uint8_t> small(8);
    proxy->RegisterRawDataBuffer(small.data(), static_cast<int32_t>(small.size()), &count);
    EXPECT_TRUE(WaitFor([&] { return proxy->MsgUpdateRawDataHandle() == -1; }))
        << "more buffered than the slot holds: nothing is copied";
    EXPECT_EQ(count, -1);
    // Detaches the buffer before the vectors on this stack go away.
    proxy->RegisterRawDataBuffer(nullptr, 0, nullptr);
    EXPECT_EQ(devices->SetSampling(false, failed), 1);
    EXPECT_FALSE(devices->IsSampling());
}

TEST_F(DeviceManagerTest, AStartRightAfterAStopIsDecidedByItsOwnReply)
{
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    ASSERT_TRUE(elmet && Discovered({elmet->Code()}));
    ASSERT_EQ(Add(elmet->Code()), 1);
    DeviceLidar* lidar = devices->GetLidar(elmet->Code());
    // The first start makes sure the stop that follows has something to stop.
    ASSERT_EQ(lidar->StartSampling(), 1);
    // The stop's own report (no return code: a refusal) arrives while the start waits.
    QSignalSpy samplingAcks(lidar->GetOperationHandler(),
                            &LidarOperationHandler::MsgLidarSampleAckRcvd);
    EXPECT_EQ(lidar->StopSampling(), 1);
    EXPECT_EQ(lidar->StartSampling(), 1);
    // At least the stop's report and the start's reply arrived; the start went by its own reply,
    // not by the stop's.
    EXPECT_GE(samplingAcks.count(), 2);
    EXPECT_TRUE(lidar->IsSampling());
    EXPECT_TRUE(elmet->Status().sampling);

    // A start nobody answers fails when the link gives up on it.
    elmet->AddFault(Fault(devsim::FaultKind::Silence, 0, 0x04));
    EXPECT_EQ(lidar->StopSampling(), 1) << "also when the device does not answer";
    EXPECT_FALSE(lidar->IsSampling());
    EXPECT_EQ(lidar->StartSampling(), -1);
    EXPECT_FALSE(lidar->IsSampling());
}

TEST_F(DeviceManagerTest, HeartbeatLossMovesTheSensorToItsState)
{
    SdkLinkTiming timing;
    // A 200 ms heartbeat makes the loss show within the 15 s wait below.
    timing.heartbeatMs = 200;
    timing.handshakeTicks = 20;  // room for a slow connect on a loaded machine
    devices->sensorTiming = timing;
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    ASSERT_TRUE(elmet && Discovered({elmet->Code()}));
    ASSERT_EQ(Add(elmet->Code()), 1);
    DeviceLidar* lidar = devices->GetLidar(elmet->Code());
    ASSERT_TRUE(Queried(lidar));
    QSignalSpy updates(lidar, &DeviceLidar::MsgLidarStateUpdate);
    // Silencing set 0, 0x03 for the rest of the test is what drives the sensor into
    // kHeartbeatLost.
    elmet->AddFault(Fault(devsim::FaultKind::Silence, 0, 0x03));
    EXPECT_TRUE(
        WaitFor([lidar] { return lidar->GetState() == DeviceState::kHeartbeatLost; }, 15000));
    EXPECT_GE(updates.count(), 1);
    // The proxy's info mirrors the sensor's state.
    EXPECT_EQ(proxies->GetProxy(elmet->Code())->GetInfo().state, DeviceState::kHeartbeatLost);
}

TEST_F(DeviceManagerTest, AWaitEndsWithoutTheLinksReportAndALateReplySettlesNothingLater)
{
    SdkLinkTiming timing;
    timing.commandTicks = 100;   // the link would give up only after ten seconds
    timing.handshakeTicks = 20;  // room for a slow connect on a loaded machine
    devices->sensorTiming = timing;
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    ASSERT_TRUE(elmet && Discovered({elmet->Code()}));
    ASSERT_EQ(Add(elmet->Code()), 1);
    DeviceLidar* lidar = devices->GetLidar(elmet->Code());
    ASSERT_TRUE(Queried(lidar));
    // The 300 ms limit is shorter than the 900 ms delay below, so the first write's wait ends
    // before its reply arrives.
    lidar->GetOperationHandler()->SetReplyWaitLimitMs(300);
    // Both writes are answered 900 ms late, the first with a refusal.
    elmet->AddFault(Fault(devsim::FaultKind::ReturnCode, 1, 0x01, 1));
    devsim::FaultRule late = Fault(devsim::FaultKind::LateReply, 1, 0x01, 2);
    late.delayMs = 900;
    elmet->AddFault(late);

    const ExtrinsicPose first{0.0f, 0.0f, 10.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(devices->WriteExtrinsics({{elmet->Code(), first}}), -1)
        << "the safety limit ended the wait";
    // The first write's refusal arrives while the second waits for its own answer.
    const ExtrinsicPose second{0.0f, 0.0f, 20.0f, 2.0f, 0.0f, 0.0f};
    // 5000 ms leaves room for the second write's reply, 900 ms late. The first write's late
    // refusal also arrives during this wait, and the write must still succeed.
    lidar->GetOperationHandler()->SetReplyWaitLimitMs(5000);
    EXPECT_EQ(devices->WriteExtrinsics({{elmet->Code(), second}}), 1);
    EXPECT_EQ(lidar->GetPose(), second);
    // 2.0 m is stored as 2000 mm, which confirms the second pose reached the device.
    EXPECT_EQ(elmet->Settings().pose.xMm, 2000);
}

TEST_F(DeviceManagerTest, ProxiesKeepTheirIdentityAcrossRebuildsThatLeaveThem)
{
    devsim::SimDevice* a = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    devsim::SimDevice* b = Start(devsim::MakeSensorConfig(DeviceType::kGorva, 3));
    ASSERT_TRUE(a && b && Discovered({a->Code(), b->Code()}));
    QSignalSpy rebuilt(proxies.get(), &LidarProxyManager::MsgLidarProxyChanged);

    ASSERT_EQ(Add(a->Code()), 1);
    LidarProxy* first = proxies->GetProxy(a->Code());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDeviceType(), DeviceType::kElmet);
    EXPECT_FALSE(first->IsBehindHub());
    EXPECT_FALSE(first->IsExtrinsicKnown());
    // Set before the second add, so that the check after the rebuild shows the flag survives it.
    first->SetDisplayEnabled(false);
    std::vector<uint8_t> buffer(4096);
    int32_t count = -2;
    first->RegisterRawDataBuffer(buffer.data(), static_cast<int32_t>(buffer.size()), &count);

    ASSERT_EQ(Add(b->Code()), 1);
    EXPECT_EQ(proxies->GetProxy(a->Code()), first);
    EXPECT_FALSE(first->IsDisplayEnabled());
    QPointer<LidarProxy> second = proxies->GetProxy(b->Code());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(proxies->GetCodes(), (QStringList{a->Code(), b->Code()}));

    const int before = rebuilt.count();
    // Forces a rebuild without any change in the set of sensors.
    devices->NotifyLidarChanged();
    EXPECT_EQ(rebuilt.count(), before + 1) << "a rebuild without change still signals";
    EXPECT_EQ(proxies->GetProxy(a->Code()), first);
    EXPECT_EQ(proxies->GetProxy(b->Code()), second.data());

    // A point worker still holds the second proxy's slot: the proxy outlives its sensor, cut
    // off from it, until the worker lets go.
    std::vector<uint8_t> secondBuffer(4096);
    int32_t secondCount = -2;
    // Registering a buffer on the second proxy keeps it alive after its sensor is removed.
    second->RegisterRawDataBuffer(secondBuffer.data(), 4096, &secondCount);
    ASSERT_EQ(Remove(b->Code()), 1);
    EXPECT_EQ(proxies->GetProxy(b->Code()), nullptr);
    ASSERT_FALSE(second.isNull());
    // Once cut off from its sensor, the proxy reports -1 and writes -1 to the registered count.
    EXPECT_EQ(second->MsgUpdateRawDataHandle(), -1);
    EXPECT_EQ(secondCount, -1);
    // Releasing the buffer lets the deferred deletion go ahead, and sendPostedEvents runs it now.
    second->RegisterRawDataBuffer(nullptr, 0, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(proxies->GetProxy(a->Code()), first);
    EXPECT_EQ(proxies->GetCodes(), QStringList{a->Code()});
    EXPECT_EQ(first->MsgUpdateRawDataHandle(), 0) << "not sampling: nothing buffered";
    EXPECT_EQ(count, 0);
}

TEST_F(DeviceManagerTest, RemovalRules)
{
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    ASSERT_TRUE(elmet && Discovered({elmet->Code()}));
    QSignalSpy needStop(devices.get(), &DeviceManager::MsgNeedStopSampling);
    QSignalSpy deviceChanged(devices.get(), &DeviceManager::MsgDeviceChanged);
    QSignalSpy lidarChanged(devices.get(), &DeviceManager::MsgLidarChanged);
    QSignalSpy upgrades(devices.get(), &DeviceManager::MsgRefreshUpgradeHandlers);

    // Removing a code that was never added still returns 1 with kDone.
    EXPECT_EQ(Remove(elmet->Code()), 1);
    EXPECT_EQ(lastError, DeviceManagerError::kDone);
    EXPECT_EQ(needStop.count() + deviceChanged.count() + upgrades.count(), 0)
        << "removing a code that is not connected does nothing";

    ASSERT_EQ(Add(elmet->Code()), 1);
    // Each add or remove that goes through emits one refresh of the upgrade handlers.
    EXPECT_EQ(upgrades.count(), 1);
    DeviceLidar* lidar = devices->GetLidar(elmet->Code());
    lidar->SetUpgrading(true);
    // While the sensor is upgrading, removal returns -2 and leaves the device in place.
    EXPECT_EQ(Remove(elmet->Code()), -2);
    EXPECT_EQ(lastError, DeviceManagerError::kUpgrading);
    EXPECT_EQ(devices->GetDevice(elmet->Code()), lidar);
    lidar->SetUpgrading(false);

    // While the calibration query returns true, removal returns -1 and asks for sampling to stop
    // once, and the sensor stays connected.
    devices->SetCalibrationQuery([] { return true; });
    needStop.clear();
    EXPECT_EQ(Remove(elmet->Code()), -1);
    EXPECT_EQ(lastError, DeviceManagerError::kCalibrating);
    EXPECT_EQ(needStop.count(), 1);
    EXPECT_TRUE(lidar->IsConnected());

    devices->SetCalibrationQuery([] { return false; });
    deviceChanged.clear();
    lidarChanged.clear();
    EXPECT_EQ(Remove(elmet->Code()), 1);
    EXPECT_EQ(lastError, DeviceManagerError::kDone);
    EXPECT_EQ(devices->GetDeviceCount(), 0);
    // Removing the last device drops the core back to kNothing. The removal emits a device change
    // but, unlike the add, no lidar change.
    EXPECT_EQ(core->GetPlayMode(), PclPlayMode::kNothing);
    EXPECT_EQ(deviceChanged.count(), 1);
    EXPECT_EQ(lidarChanged.count(), 0);
    EXPECT_EQ(upgrades.count(), 2);
    // The simulator sees the link drop only after the removal, so the check waits for it.
    EXPECT_TRUE(WaitFor([elmet] { return !elmet->Status().linked; }));
}

TEST_F(DeviceManagerTest, RemovalWhileAnOperationWaitsDefersTheDeletion)
{
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    ASSERT_TRUE(elmet && Discovered({elmet->Code()}));
    ASSERT_EQ(Add(elmet->Code()), 1);
    QPointer<DeviceLidar> lidar = devices->GetLidar(elmet->Code());
    ASSERT_TRUE(Queried(lidar));
    // Set 1, 0x02 is the extrinsics read; silencing it keeps ReadExtrinsics waiting until it
    // fails.
    elmet->AddFault(Fault(devsim::FaultKind::Silence, 1, 0x02));

    // Posted before the read starts, so the read's own wait runs it, ahead of whatever the
    // link reports later.
    int removed = 0;
    // The queued call runs from inside ReadExtrinsics' wait and removes the sensor while the read
    // is still pending.
    QMetaObject::invokeMethod(
        devices.get(), [&] { removed = Remove(elmet->Code()); }, Qt::QueuedConnection);
    ExtrinsicPose pose;
    EXPECT_EQ(lidar->ReadExtrinsics(pose), -1);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(devices->GetDevice(elmet->Code()), nullptr);
    EXPECT_EQ(proxies->GetProxy(elmet->Code()), nullptr);
    // The object is only scheduled for deletion; sendPostedEvents below deletes it.
    ASSERT_FALSE(lidar.isNull()) << "still alive while its read returned";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lidar.isNull());
}

TEST_F(DeviceManagerTest, AddingRefusals)
{
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 2));
    devsim::SimDevice* mute = Start(devsim::MakeSensorConfig(DeviceType::kGorva, 3));
    devsim::SimDevice* hub = Start(devsim::MakeHubConfig(DeviceType::kHub, 4, {}));
    ASSERT_TRUE(elmet && mute && hub);
    ASSERT_TRUE(Discovered({elmet->Code(), mute->Code(), hub->Code()}));
    QSignalSpy deviceChanged(devices.get(), &DeviceManager::MsgDeviceChanged);

    // A code the prober never published is refused with kNotDiscovered.
    EXPECT_EQ(Add(QStringLiteral("QD9099000000111")), -1);
    EXPECT_EQ(lastError, DeviceManagerError::kNotDiscovered);

    // Silencing set 0, 0x01 makes the connect fail, and nothing is kept.
    mute->AddFault(Fault(devsim::FaultKind::Silence, 0, 0x01));
    EXPECT_EQ(Add(mute->Code()), -1);
    EXPECT_EQ(lastError, DeviceManagerError::kLinkFailed);
    EXPECT_EQ(devices->GetDeviceCount(), 0);

    ASSERT_EQ(Add(elmet->Code()), 1);
    EXPECT_EQ(Add(elmet->Code()), -1);
    EXPECT_EQ(lastError, DeviceManagerError::kAlreadyConnected);

    // A hub may join directly connected sensors, but nothing may join a hub.
    ASSERT_EQ(Add(hub->Code()), 1);
    mute->ClearFaults();
    // Without the fault the sensor would now link; the refusal comes only from the connected hub.
    EXPECT_EQ(Add(mute->Code()), -1);
    EXPECT_EQ(lastError, DeviceManagerError::kHubConnected);
    // Only the Elmet and the hub were added, one change each.
    EXPECT_EQ(deviceChanged.count(), 2);

    // A hub's code among the poses is no sensor to write to.
    EXPECT_EQ(devices->WriteExtrinsics({{hub->Code(), ExtrinsicPose{}}}), -1);
}

}  // namespace
