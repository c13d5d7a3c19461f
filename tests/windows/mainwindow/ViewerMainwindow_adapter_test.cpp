/*
 * Checks, on an isolated network, that choosing an adapter from the main window's Net Adapter menu
 * selects it and restarts discovery. The heard helper waits on the prober's update signal until
 * the simulated sensor's code is listed. The test triggers the last adapter entry, then checks the
 * selection, the emptied code list, and that the sensor is heard again on the chosen address.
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
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "windows/mainwindow/ViewerMainwindow.h"
#include "TestCoreBuilder.h"

namespace {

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
    // The simulated sensor is only created once the network is confirmed isolated.
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::DeviceConfig config = devsim::MakeSensorConfig(3, 2);
    // A 100 ms broadcast interval keeps each wait for the code short.
    config.broadcastIntervalMs = 100;
    ASSERT_NE(sim.Add(config), nullptr) << sim.LastError().toStdString();
    quend::test::TestCoreBuilder builder;
    builder.Add<NetworkAdapterInfoManager>().Add<DeviceManager>(300);
    {
        ViewerCore core(&builder);
        ViewerMainwindow window;
        DeviceProber* prober = builder.Devices()->GetDeviceProber();
        ASSERT_NE(prober, nullptr);
        // Waits for up to 20 probe updates of up to 10 seconds each, and returns as soon as the
        // code appears.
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
        // The first two menu entries are skipped; the rest are adapters, whose positions match the
        // selected index.
        const QList<QAction*> entries = menu->actions().mid(2);
        ASSERT_FALSE(entries.isEmpty());
        QAction* last = entries.last();
        last->trigger();
        EXPECT_EQ(builder.Adapters()->GetSelectedIndex(), entries.size() - 1);
        EXPECT_TRUE(last->isChecked());
        EXPECT_TRUE(Codes(*prober).isEmpty()) << "the list starts again";
        AdapterAddress selected;
        ASSERT_EQ(builder.Adapters()->GetSelectedAdapter(selected), 1);
        EXPECT_TRUE(last->text().startsWith(selected.address));
        EXPECT_TRUE(heard()) << "the simulated sensor is heard on "
                             << selected.address.toStdString();
        window.close();
    }
}

}  // namespace
