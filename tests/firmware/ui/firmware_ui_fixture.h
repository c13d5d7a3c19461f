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
#include "core/ViewerCoreBuilder.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "firmware/UpdateDeviceTasker.h"
#include "firmware/UpdateFirmwareModule.h"
#include "firmware/UpdateTaskerFactory.h"
#include "scripted_taskers.h"
#include "ui/DesktopOpener.h"
#include "ui/PromptSeam.h"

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

// What the upgrade window reaches through the core: the settings, the device manager with its
// discovery (lo in the test namespace), the proxies, and an upgrade module with scripted state
// machines.
class FirmwareUiBuilder : public ViewerCoreBuilder {
public:
    explicit FirmwareUiBuilder(const QString& root) : m_root(root) {}

    ViewerConfig* MakeViewerConfig() override
    {
        config = std::make_unique<ViewerConfig>(m_root + QStringLiteral("/bin"),
                                                m_root + QStringLiteral("/user"));
        return config.get();
    }
    NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() override
    {
        adapters = std::make_unique<NetworkAdapterInfoManager>();
        return adapters.get();
    }
    DeviceManager* MakeDeviceManager() override
    {
        devices = std::make_unique<DeviceManager>(kPublishMs);
        return devices.get();
    }
    LidarProxyManager* MakeLidarProxyManager(DeviceManager* deviceManager) override
    {
        proxies = std::make_unique<LidarProxyManager>(deviceManager);
        return proxies.get();
    }
    UpdateFirmwareModule* MakeUpdateFirmwareModule() override
    {
        // With realTiming set the module runs the real state machines, their waits shortened.
        std::shared_ptr<UpdateTaskerFactory> factory = taskers;
        if (realTiming) {
            factory = std::make_shared<UpdateTaskerFactory>(devices.get(), *realTiming);
        }
        module = std::make_unique<UpdateFirmwareModule>(kPollMs, factory);
        QObject::connect(devices.get(), &DeviceManager::MsgRefreshUpgradeHandlers, module.get(),
                         &UpdateFirmwareModule::RefreshHandlers);
        return module.get();
    }

    void Release()
    {
        module.reset();
        proxies.reset();
        devices.reset();
        adapters.reset();
        config.reset();
    }

    std::shared_ptr<DeviceScriptedFactory> taskers = std::make_shared<DeviceScriptedFactory>();
    std::optional<UpdateTiming> realTiming;
    std::unique_ptr<ViewerConfig> config;
    std::unique_ptr<NetworkAdapterInfoManager> adapters;
    std::unique_ptr<DeviceManager> devices;
    std::unique_ptr<LidarProxyManager> proxies;
    std::unique_ptr<UpdateFirmwareModule> module;

private:
    QString m_root;
};

// Records every box and answers each file chooser with the next queued path (empty when none
// is queued, as a cancelled chooser).
class RecordingAnswerer : public PromptAnswerer {
public:
    QMessageBox::StandardButton AnswerMessage(const PromptMessage& message) override
    {
        messages.push_back(message);
        return QMessageBox::Yes;
    }
    QString AnswerFile(const PromptFileRequest& request) override
    {
        files.push_back(request);
        if (paths.empty()) {
            return QString();
        }
        const QString path = paths.front();
        paths.erase(paths.begin());
        return path;
    }
    int AnswerDialog(QDialog*) override { return 0; }

    std::vector<PromptMessage> messages;
    std::vector<PromptFileRequest> files;
    std::vector<QString> paths;
};

// Records what would have gone to the desktop; nothing opens.
class RecordingDesktop : public DesktopHandler {
public:
    bool OpenUrl(const QUrl& url) override
    {
        urls.push_back(url);
        return true;
    }
    bool StartProgram(const QString&, const QStringList&) override { return false; }

    std::vector<QUrl> urls;
};

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A core with the window's managers, the simulator and both seams answered, per test.
class FirmwareUiTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        ASSERT_TRUE(root.isValid());
        core = std::make_unique<ViewerCore>(&builder);
        PromptSeam::SetAnswerer(&answerer);
        DesktopOpener::SetHandler(&desktop);
    }

    void TearDown() override
    {
        DesktopOpener::SetHandler(nullptr);
        PromptSeam::SetAnswerer(nullptr);
        if (builder.devices != nullptr) {
            QStringList codes;
            builder.devices->GetDeviceCodes(codes);
            for (const QString& code : codes) {
                int error = 0;
                builder.devices->RemoveDevice(code, error);
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
            builder.devices->GetDeviceProber()->GetDeviceCodes(published);
            return published.contains(code);
        });
        int error = 0;
        if (!heard || builder.devices->AddDevice(code, error) != 1) {
            ADD_FAILURE() << "could not connect " << code.toStdString() << " error " << error;
            return QString();
        }
        return code;
    }

    // The state machine started for code (a sensor, a hub, or "<hub>/sub").
    ScriptedTasker* Tasker(const QString& key)
    {
        const auto it = builder.taskers->taskers.find(key);
        return it != builder.taskers->taskers.end() ? it->second : nullptr;
    }

    QTemporaryDir root;
    FirmwareUiBuilder builder{root.path()};
    devsim::DevSim sim;
    std::unique_ptr<ViewerCore> core;
    RecordingAnswerer answerer;
    RecordingDesktop desktop;
};

}  // namespace firmware_ui_test
