/*
 * Runs the main window against one simulated sensor and checks that choosing an adapter in the
 * window's menu selects it, empties the discovered list and hears the sensor again. The builder
 * supplies only the adapter list and a device manager. Discovery is observed through the prober's
 * published updates.
 */
#include <memory>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "core/ViewerCore.h"
#include "core/ViewerCoreBuilder.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "ui/mainwindow/ViewerMainwindow.h"

namespace {

class AdapterBuilder : public ViewerCoreBuilder {
public:
    NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() override
    {
        adapters = std::make_unique<NetworkAdapterInfoManager>();
        return adapters.get();
    }
    DeviceManager* MakeDeviceManager() override
    {
        // Passes 300, the value the panel fixture uses as its discovery publish interval.
        devices = std::make_unique<DeviceManager>(300);
        return devices.get();
    }
    // Declared first, so destroyed after the discovery that asks it.
    std::unique_ptr<NetworkAdapterInfoManager> adapters;
    std::unique_ptr<DeviceManager> devices;
};

QStringList Codes(DeviceProber& prober)
{
    QStringList codes;
    prober.GetDeviceCodes(codes);
    return codes;
}

// Choosing an adapter selects it and restarts discovery, which empties the list and hears the
// devices again on the chosen adapter.
TEST(ViewerMainwindowAdapterTest, ChoosingAnAdapterRestartsDiscoveryOnIt)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::DeviceConfig config = devsim::MakeSensorConfig(3, 2);
    config.broadcastIntervalMs = 100;
    ASSERT_NE(sim.Add(config), nullptr) << sim.LastError().toStdString();
    AdapterBuilder builder;
    {
        ViewerCore core(&builder);
        ViewerMainwindow window;
        DeviceProber* prober = builder.devices->GetDeviceProber();
        ASSERT_NE(prober, nullptr);
        // Each call listens afresh, so it counts only publications made after it starts: up to 20
        // of them, each awaited for at most 10 s, stopping as soon as the sensor's code is listed.
        auto heard = [&] {
            QSignalSpy published(prober, &DeviceProber::MsgProbeUpdate);
            for (int i = 0; i < 20 && published.wait(10000); ++i) {
                if (Codes(*prober).contains(config.code)) {
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(heard());

        auto* menu = window.findChild<QMenu*>(QStringLiteral("menuNet_Adapter"));
        ASSERT_NE(menu, nullptr);
        // The entries after the first two are taken as the adapter choices, so the last one's
        // index in the adapter list is entries.size() - 1.
        const QList<QAction*> entries = menu->actions().mid(2);
        ASSERT_FALSE(entries.isEmpty());
        QAction* last = entries.last();
        last->trigger();
        EXPECT_EQ(builder.adapters->GetSelectedIndex(), entries.size() - 1);
        EXPECT_TRUE(last->isChecked());
        // This is checked straight after the trigger, before any event runs, so the restart must
        // clear the list synchronously.
        EXPECT_TRUE(Codes(*prober).isEmpty()) << "the list starts again";
        AdapterAddress selected;
        ASSERT_EQ(builder.adapters->GetSelectedAdapter(selected), 1);
        EXPECT_TRUE(last->text().startsWith(selected.address));
        EXPECT_TRUE(heard()) << "the simulated sensor is heard on "
                             << selected.address.toStdString();
        window.close();
    }
}

}  // namespace
