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
#include "devices/DeviceManager.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "files/PclSaver.h"
#include "files/TuvPlayer.h"
#include "pointcloud/ComputePclModule.h"
#include "widgets/PromptSeam.h"
#include "ScriptedAnswerer.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "wait_for.h"

namespace quend::test {

// Discovery publishes every 300 ms here instead of 1500 ms, the simulated devices broadcast
// every 100 ms.
constexpr int kPublishMs = 300;
constexpr int kBroadcastMs = 100;

// What the device panel reaches through the core: the adapter list (lo in the test namespace),
// the device manager with its discovery, the proxies, the recorder, the player and the live
// point module.
inline TestCoreBuilder& AddPanelManagers(TestCoreBuilder& builder)
{
    return builder.Add<PclSaver>()
        .Add<NetworkAdapterInfoManager>()
        .Add<TuvPlayer>()
        .Add<DeviceManager>(kPublishMs)
        .Add<LidarProxyManager>()
        .Add<ComputePclModule>();
}

// Answers every box with its first offered button of Yes, OK or No (unless buttonAnswers says
// otherwise) and keeps what was asked.
class PanelAnswerer : public ScriptedAnswerer {
public:
    PanelAnswerer() { press = FirstOffered; }
};

// A core with the panel's managers, the simulator and the prompt answerer, per test.
class PanelTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        core = std::make_unique<ViewerCore>(&AddPanelManagers(builder));
        builder.Devices()->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        PromptSeam::SetAnswerer(&answerer);
    }

    void TearDown() override
    {
        PromptSeam::SetAnswerer(nullptr);
        quend::test::RemoveAllDevices(builder.Devices());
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

    DeviceManager* Devices() { return builder.Devices(); }

    devsim::DevSim sim;
    TestCoreBuilder builder;
    std::unique_ptr<ViewerCore> core;
    PanelAnswerer answerer;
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
