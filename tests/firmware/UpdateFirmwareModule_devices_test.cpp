// The upgrade module against the device manager with simulated devices: handlers come and go
// with the devices.
#include "firmware/UpdateFirmwareModule.h"

#include <gtest/gtest.h>

#include <memory>

#include <QTest>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/device_types.h"
#include "firmware/UpdateTaskerFactory.h"

namespace {

// Passed as the DeviceManager's only constructor argument.
constexpr int kPublishMs = 300;

class UpdateFirmwareModuleDevicesTest : public ::testing::Test {
protected:
    // The isolation check runs before anything else is built. The device manager must exist before
    // the module, because the module's tasker factory is given its raw pointer. The signal
    // connection lets the module's handler list follow the manager's connects and removals.
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        // The adapter list, which in the test namespace holds lo.
        builder.Add<NetworkAdapterInfoManager>();
        core = std::make_unique<ViewerCore>(&builder);
        devices = std::make_unique<DeviceManager>(kPublishMs);
        devices->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        module = std::make_unique<UpdateFirmwareModule>(
            1000, std::make_shared<UpdateTaskerFactory>(devices.get()));
        QObject::connect(devices.get(), &DeviceManager::MsgRefreshUpgradeHandlers, module.get(),
                         &UpdateFirmwareModule::RefreshHandlers);
    }

    // Teardown runs in the reverse order of SetUp. The module goes first because its factory
    // points at the device manager. The devices are removed before the manager itself is
    // destroyed, and the core goes last.
    void TearDown() override
    {
        module.reset();
        quend::test::RemoveAllDevices(devices.get());
        devices.reset();
        core.reset();
    }

    // Makes the simulated device broadcast every 100 ms, then waits until the manager has
    // connected it under its code. Returns false, with a recorded failure, when the simulator
    // refuses the config.
    bool Connect(devsim::DeviceConfig config)
    {
        config.broadcastIntervalMs = 100;
        devsim::SimDevice* device = sim.Add(config);
        if (device == nullptr) {
            ADD_FAILURE() << sim.LastError().toStdString();
            return false;
        }
        return quend::test::ConnectWhenHeard(*devices, device->Code());
    }

    devsim::DevSim sim;
    quend::test::TestCoreBuilder builder;
    std::unique_ptr<ViewerCore> core;
    std::unique_ptr<DeviceManager> devices;
    std::unique_ptr<UpdateFirmwareModule> module;
};

}  // namespace

TEST_F(UpdateFirmwareModuleDevicesTest, OneHandlerPerConnectedDeviceWhileItStays)
{
    // While a single sensor is connected, the handler list equals the manager's code list.
    ASSERT_TRUE(Connect(devsim::MakeSensorConfig(DeviceType::kArkel, 2)));
    QStringList codes;
    devices->GetDeviceCodes(codes);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(module->GetHandlerCodes(), codes);

    int error = 0;
    // RemoveDevice returns 1 for the one removed device. No wait comes before the next check, so
    // the handler refresh must already have reached the module when RemoveDevice returns.
    ASSERT_EQ(devices->RemoveDevice(codes[0], error), 1);
    EXPECT_TRUE(module->GetHandlerCodes().isEmpty());

    // A hub with one sub-sensor also gets exactly one handler, under the hub's own code.
    ASSERT_TRUE(Connect(
        devsim::MakeHubConfig(DeviceType::kHub, 3, {devsim::MakeSubSensorConfig(1, 1, 1)})));
    devices->GetDeviceCodes(codes);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(module->GetHandlerCodes(), codes);

    // No upgrade runs: a start of a sensor the hub does not hold ends at once.
    module->Start({"NOT-BEHIND-IT"});
    EXPECT_EQ(module->GetState("NOT-BEHIND-IT").state, UpdateFirmwareState::FailedRetry);

    ASSERT_EQ(devices->RemoveDevice(codes[0], error), 1);
    EXPECT_TRUE(module->GetHandlerCodes().isEmpty());
}
