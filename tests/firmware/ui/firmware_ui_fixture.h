#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "firmware/UpdateDeviceTasker.h"
#include "firmware/UpdateFirmwareModule.h"
#include "firmware/UpdateTaskerFactory.h"
#include "scripted_taskers.h"
#include "widgets/DesktopOpener.h"
#include "widgets/PromptSeam.h"
#include "RecordingDesktop.h"
#include "ScriptedAnswerer.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "wait_for.h"

namespace firmware_ui_test {

constexpr int kPublishMs = 300;
constexpr int kBroadcastMs = 100;
constexpr int kPollMs = 20;  // the module's and the rows' polls

// Scripted state machines for the devices the test lists itself and for those connected to the
// core's device manager.
class DeviceScriptedFactory : public ScriptedFactory {
public:
    void GetConnectedDevices(QMap<QString, int>& types) const override
    {
        UpdateTaskerFactory::GetConnectedDevices(types);
        for (auto it = devices.constBegin(); it != devices.constEnd(); ++it) {
            types.insert(it.key(), it.value());
        }
    }
};

using quend::test::RecordingDesktop;
using quend::test::ScriptedAnswerer;

// The upgrade window's waits span discovery, connection and the module's polls: 15 s here.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000)
{
    return quend::test::WaitFor(done, timeoutMs);
}

// A core with the window's managers, the simulator and both seams answered, per test.
class FirmwareUiTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        ASSERT_TRUE(root.isValid());
        // What the upgrade window reaches through the core: the settings, the device manager
        // with its discovery (lo in the test namespace), the proxies, and an upgrade module with
        // scripted state machines.
        builder.Settings(root.path())
            .Add<NetworkAdapterInfoManager>()
            .Add<DeviceManager>(kPublishMs)
            .Add<LidarProxyManager>()
            .Make<UpdateFirmwareModule>([this] {
                // With realTiming set the module runs the real state machines, their waits
                // shortened.
                std::shared_ptr<UpdateTaskerFactory> factory = taskers;
                if (realTiming) {
                    factory = std::make_shared<UpdateTaskerFactory>(builder.Devices(), *realTiming);
                }
                auto* module = new UpdateFirmwareModule(kPollMs, factory);
                QObject::connect(builder.Devices(), &DeviceManager::MsgRefreshUpgradeHandlers,
                                 module, &UpdateFirmwareModule::RefreshHandlers);
                return module;
            });
        core = std::make_unique<ViewerCore>(&builder);
        builder.Devices()->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        PromptSeam::SetAnswerer(&answerer);
        DesktopOpener::SetHandler(&desktop);
    }

    void TearDown() override
    {
        DesktopOpener::SetHandler(nullptr);
        PromptSeam::SetAnswerer(nullptr);
        quend::test::RemoveAllDevices(builder.Devices());
        core.reset();
        builder.Release();
    }

    // Starts a simulated device and connects it; its code, or empty on failure.
    QString Connect(devsim::DeviceConfig config)
    {
        config.broadcastIntervalMs = kBroadcastMs;
        devsim::SimDevice* device = sim.Add(config);
        if (device == nullptr) {
            ADD_FAILURE() << sim.LastError().toStdString();
            return QString();
        }
        const QString code = config.code;
        const bool heard = WaitFor([&] {
            QStringList published;
            builder.Devices()->GetDeviceProber()->GetDeviceCodes(published);
            return published.contains(code);
        });
        int error = 0;
        if (!heard || builder.Devices()->AddDevice(code, error) != 1) {
            ADD_FAILURE() << "could not connect " << code.toStdString() << " error " << error;
            return QString();
        }
        return code;
    }

    // The state machine started for code (a sensor, a hub, or "<hub>/sub").
    ScriptedTasker* Tasker(const QString& key)
    {
        const auto it = taskers->taskers.find(key);
        return it != taskers->taskers.end() ? it->second : nullptr;
    }

    QTemporaryDir root;
    std::shared_ptr<DeviceScriptedFactory> taskers = std::make_shared<DeviceScriptedFactory>();
    std::optional<UpdateTiming> realTiming;
    quend::test::TestCoreBuilder builder;
    devsim::DevSim sim;
    std::unique_ptr<ViewerCore> core;
    ScriptedAnswerer answerer;
    RecordingDesktop desktop;
};

}  // namespace firmware_ui_test
