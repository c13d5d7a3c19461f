#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTreeWidget>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "core/ViewerCore.h"
#include "core/ViewerCoreBuilder.h"
#include "devices/DeviceManager.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "files/PclSaver.h"
#include "files/TuvPlayer.h"
#include "pointcloud/ComputePclModule.h"
#include "ui/PromptSeam.h"

namespace quend::test {

// Discovery publishes every 300 ms here instead of 1500 ms, the simulated devices broadcast
// every 100 ms.
constexpr int kPublishMs = 300;
constexpr int kBroadcastMs = 100;

// What the device panel reaches through the core: the adapter list (lo in the test namespace),
// the device manager with its discovery, the proxies, the recorder, the player and the live
// point module.
class PanelCoreBuilder : public ViewerCoreBuilder {
public:
    PclSaver* MakePclSaver() override { return Keep(saver); }
    NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() override { return Keep(adapters); }
    TuvPlayer* MakeTuvPlayer() override { return Keep(player); }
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
    ComputePclModule* MakeComputePclModule(LidarProxyManager* proxyManager,
                                           PclSaver* recorder) override
    {
        live = std::make_unique<ComputePclModule>(proxyManager, recorder);
        return live.get();
    }

    // Torn down from the top: the live module before the proxies before the devices.
    void Release()
    {
        live.reset();
        proxies.reset();
        devices.reset();
        player.reset();
        adapters.reset();
        saver.reset();
    }

    std::unique_ptr<PclSaver> saver;
    std::unique_ptr<NetworkAdapterInfoManager> adapters;
    std::unique_ptr<TuvPlayer> player;
    std::unique_ptr<DeviceManager> devices;
    std::unique_ptr<LidarProxyManager> proxies;
    std::unique_ptr<ComputePclModule> live;

private:
    template <typename T>
    T* Keep(std::unique_ptr<T>& slot)
    {
        slot = std::make_unique<T>();
        return slot.get();
    }
};

// Answers every box with its first offered button of Yes, OK or No (in that order unless
// answers says otherwise) and keeps what was asked.
class RecordingAnswerer : public PromptAnswerer {
public:
    QMessageBox::StandardButton AnswerMessage(const PromptMessage& message) override
    {
        messages.push_back(message);
        if (!answers.empty()) {
            const QMessageBox::StandardButton answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No}) {
            if (message.buttons.testFlag(b)) {
                return b;
            }
        }
        return QMessageBox::NoButton;
    }
    QString AnswerFile(const PromptFileRequest&) override { return QString(); }
    int AnswerDialog(QDialog*) override { return 0; }

    std::vector<PromptMessage> messages;
    std::vector<QMessageBox::StandardButton> answers;
};

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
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

// A core with the panel's managers, the simulator and the prompt answerer, per test.
class PanelTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        core = std::make_unique<ViewerCore>(&builder);
        PromptSeam::SetAnswerer(&answerer);
    }

    void TearDown() override
    {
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

    devsim::SimDevice* Start(devsim::DeviceConfig config)
    {
        config.broadcastIntervalMs = kBroadcastMs;
        devsim::SimDevice* device = sim.Add(config);
        EXPECT_NE(device, nullptr) << sim.LastError().toStdString();
        return device;
    }

    DeviceManager* Devices() { return builder.devices.get(); }

    devsim::DevSim sim;
    PanelCoreBuilder builder;
    std::unique_ptr<ViewerCore> core;
    RecordingAnswerer answerer;
};

// The row widget of each top-level item, in tree order.
template <typename Row>
std::vector<Row*> TopRows(QTreeWidget* tree)
{
    std::vector<Row*> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        rows.push_back(qobject_cast<Row*>(tree->itemWidget(tree->topLevelItem(i), 0)));
    }
    return rows;
}

}  // namespace quend::test
