// The waits for a restarting device, for each of the four upgrade state machines: devices that
// take seconds to restart are waited for and come back, and a broadcast a device sent before it
// went down is never taken for its return. The settle after a disconnect is kept far below
// discovery's publication period, so that only discovery's clear keeps the old broadcasts out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QElapsedTimer>
#include <QTest>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/device_types.h"
#include "firmware/UpdateDeviceTasker.h"
#include "firmware/UpdateFirmwareModule.h"
#include "upgrade_devices_fixture.h"
#include "firmware/UpdateTaskerFactory.h"

namespace {

constexpr int kPublishMs = 400;
constexpr int kSlowRebootMs = 3000;
constexpr int kRunTimeoutMs = 90000;

UpdateTiming QuickSettleTiming()
{
    UpdateTiming timing = upgrade_test::ShortTiming();
    timing.broadcastPolls = 400;  // 8 s: past the slow restart, well within the run's limit
    timing.hubReturnPolls = 400;
    timing.settleMs = 20;
    return timing;
}

using upgrade_test::ValidImage;

class UpgradeRebootsTest : public upgrade_test::UpgradeDevicesTest {
protected:
    void SetUp() override
    {
        SetUpDevices(kPublishMs, quend::test::LoadedMachineLinkTiming(), QuickSettleTiming());
    }

    devsim::SimDevice* Connect(devsim::DeviceConfig config)
    {
        return UpgradeDevicesTest::Connect(config, kSlowRebootMs);
    }

    // Starts the upgrade of codes and waits until every one has ended and the upgraded device
    // (device, or the first code) has left the upgrading state; the final percents.
    QList<int> Run(const QStringList& codes, const QString& device = QString())
    {
        module->Start(codes);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(codes.begin(), codes.end(), [&](const QString& code) {
                    return module->GetState(code).state != UpdateFirmwareState::Upgrading;
                });
            },
            kRunTimeoutMs))
            << "upgrade still running";
        DeviceBase* object = devices->GetDevice(device.isEmpty() ? codes.value(0) : device);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return object == nullptr || object->GetState() != DeviceState::kUpgrading; },
            kRunTimeoutMs));
        QList<int> percents;
        for (const QString& code : codes) {
            percents.append(module->GetState(code).progress);
        }
        return percents;
    }
};

}  // namespace

TEST_F(UpgradeRebootsTest, SlowRestartsAreAwaitedByEveryStateMachine)
{
    struct Case {
        const char* why;
        devsim::DeviceConfig config;
        int type;
        QString image;
        bool enterVia167;
        int reboots;  // restarts the device goes through, each kSlowRebootMs long
        int final;
    };
    devsim::DeviceConfig hub = devsim::MakeHubConfig(DeviceType::kHub, 23, {});
    hub.v1Only = true;
    const Case cases[] = {
        {"first-generation sensor on a V1 link: the restart after its upgrade",
         devsim::MakeV1SensorConfig(DeviceType::kArkel, 20), DeviceType::kArkel,
         ValidImage("QUEND_ARKEL_FW_03.07.0000.bin"), false, 1, 100},
        {"first-generation sensor on an SDK link: into its loader and out again",
         devsim::MakeSensorConfig(DeviceType::kArkel, 21), DeviceType::kArkel,
         ValidImage("QUEND_ARKEL_FW_03.07.0000.bin"), false, 2, 100},
        {"SDK sensor: the restart of the finish", devsim::MakeSensorConfig(DeviceType::kGorva, 22),
         DeviceType::kGorva, ValidImage("QUEND_GORVA_FW_11.06.0000.bin"), false, 1, 100},
        {"hub: into its loader after a 167 and out again after its upgrade", hub, DeviceType::kHub,
         ValidImage("QUEND_HUB_FW_08.03.0001.bin"), true, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        devsim::SimDevice* device = Connect(c.config);
        ASSERT_NE(device, nullptr);
        devsim::V1FirmwareScript script;
        script.startupStep = 30;
        if (c.enterVia167) {
            script.enterCode = 167;
            script.enterCodeRepeats = 1;
        }
        script.versionAfterUpgrade = {{8, 3, 0, 1}};
        if (c.type != DeviceType::kHub) {
            script.versionAfterUpgrade = {{3, 7, 0, 0}};
        }
        device->SetV1FirmwareScript(script);
        module->SetFirmware(c.type, c.image);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(Run({device->Code()}), QList<int>{c.final});
        // Each restart was sat out, not cut short by a broadcast from before it.
        EXPECT_GE(elapsed.elapsed(), c.reboots * kSlowRebootMs);
        EXPECT_FALSE(device->Status().rebooting);
        int error = 0;
        EXPECT_EQ(devices->RemoveDevice(device->Code(), error), 1);
    }
}

TEST_F(UpgradeRebootsTest, SensorsBehindAHubWhoseHubRestartsSlowly)
{
    // On its SDK link the hub takes the sensors' enter request by restarting into its loader.
    const QStringList children{"QS1110000000111", "QS1210000000111"};
    devsim::SimDevice* hub = Connect(devsim::MakeHubConfig(
        DeviceType::kHub, 24,
        {devsim::MakeSubSensorConfig(1, 1, 1), devsim::MakeSubSensorConfig(1, 2, 1)}));
    ASSERT_NE(hub, nullptr);
    DeviceHub* object = HubListing(*hub, 2);
    ASSERT_NE(object, nullptr);
    module->SetFirmware(DeviceType::kArkel, ValidImage("QUEND_ARKEL_FW_03.07.0000.bin"));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(Run(children, hub->Code()), (QList<int>{100, 100}));
    EXPECT_GE(elapsed.elapsed(), kSlowRebootMs);
    EXPECT_EQ(object->GetLinkProtocol(), DeviceProtocol::kV1);
    EXPECT_EQ(hub->CommandCount(1, 50, 195), 1);
}
