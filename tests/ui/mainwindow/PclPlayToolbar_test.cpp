/*
 * Checks that a need-to-stop-sampling emission from the device manager stops the devices' sampling
 * only when the toolbar was sampling, and that the toolbar ends up not sampling in both cases.
 */
#include "ui/mainwindow/PclPlayToolbar.h"

#include <gtest/gtest.h>

#include <memory>

#include <QStringList>

#include "NetworkIsolation.h"
#include "core/ViewerCore.h"
#include "core/ViewerCoreBuilder.h"
#include "devices/DeviceManager.h"

namespace {

// The device manager starts discovery, which sends on the network.
class DeviceBuilder : public ViewerCoreBuilder {
public:
    // Building the manager starts its discovery, so the test asserts network isolation before it
    // builds the core.
    DeviceManager* MakeDeviceManager() override
    {
        devices = std::make_unique<DeviceManager>();
        return devices.get();
    }

    std::unique_ptr<DeviceManager> devices;
};

TEST(PclPlayToolbarTest, NeedStopSamplingStopsTheDevicesOnlyWhileTheToolBarSamples)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    struct Case {
        bool toolbarSampling;
        bool devicesSamplingAfter;
    };
    // In the first case the toolbar samples, so the devices must stop; in the second it does not,
    // so they keep sampling.
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.toolbarSampling);
        DeviceBuilder builder;
        ViewerCore core(&builder);
        DeviceManager* devices = builder.devices.get();
        ASSERT_NE(devices, nullptr);
        PclPlayToolbar toolbar;
        QStringList failed;
        ASSERT_EQ(devices->SetSampling(true, failed), 1);
        toolbar.SetSampling(c.toolbarSampling);

        // What a removal sees right after its emission, with no event run in between.
        bool devicesSamplingInEmission = true;
        // The slot is connected after the toolbar exists and in the same thread, so it runs
        // directly within the emission, after any slots connected earlier.
        QObject::connect(devices, &DeviceManager::MsgNeedStopSampling, devices,
                         [&] { devicesSamplingInEmission = devices->IsSampling(); });
        emit devices->MsgNeedStopSampling();

        EXPECT_EQ(devicesSamplingInEmission, c.devicesSamplingAfter);
        EXPECT_EQ(devices->IsSampling(), c.devicesSamplingAfter);
        EXPECT_FALSE(toolbar.IsSampling());
    }
}

}  // namespace
