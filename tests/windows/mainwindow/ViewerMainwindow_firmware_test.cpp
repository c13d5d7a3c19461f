/*
 * Runs the firmware-upgrade command against a simulated sensor on an isolated network. The sensor
 * is discovered, connected through the device manager and given time to report its firmware
 * version. The command must then show the upgrade window centred on the main window,
 * application-modal, with its version label filled in again. The core and window live in an inner
 * scope so they are destroyed before the simulator and the builder.
 */
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "core/ViewerCore.h"
#include "device_links.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "windows/mainwindow/ViewerMainwindow.h"
#include "TestCoreBuilder.h"

namespace {

// "Firmware Upgrade" lists the connected sensor and reads its version again before it shows the
// upgrade window application-modal.
TEST(ViewerMainwindowFirmwareTest, CommandRefreshesAndShowsTheUpgradeWindow)
{
    // The simulated sensor broadcasts on the network, so the test stops unless the network is
    // isolated.
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::DeviceConfig config = devsim::MakeSensorConfig(6, 7);
    // 100 ms broadcasts let the prober find the sensor well within the 15-second wait below.
    config.broadcastIntervalMs = 100;
    ASSERT_NE(sim.Add(config), nullptr) << sim.LastError().toStdString();
    quend::test::TestCoreBuilder builder;
    builder.Add<NetworkAdapterInfoManager>().Add<DeviceManager>(300);
    {
        ViewerCore core(&builder);
        ViewerMainwindow window;
        QWidget* upgrade = nullptr;
        // The upgrade window is found among the top-level widgets by object name, because it is
        // not a child of the main window.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("update_firmware_window")) {
                upgrade = top;
            }
        }
        ASSERT_NE(upgrade, nullptr);
        EXPECT_FALSE(upgrade->isVisible());
        EXPECT_EQ(upgrade->windowTitle(), QStringLiteral("Firmware Upgrade"));

        DeviceManager* devices = builder.Devices();
        devices->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        // Waits until discovery lists the simulated code, so that AddDevice can find it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QStringList codes;
                devices->GetDeviceProber()->GetDeviceCodes(codes);
                return codes.contains(config.code);
            },
            15000));
        int error = 0;
        // AddDevice returns 1 on success. Otherwise the error code is printed.
        ASSERT_EQ(devices->AddDevice(config.code, error), 1) << error;
        // The row appears with the connection; the version arrives after it.
        auto* list = upgrade->findChild<QListWidget*>(QStringLiteral("listWidget"));
        // The list gains its row as soon as the connection is made, before the version is known.
        ASSERT_EQ(list->count(), 1);
        QWidget* row = list->itemWidget(list->item(0));
        auto* version = row->findChild<QLabel*>(QStringLiteral("label_current_firmware_version"));
        DeviceBase* device = devices->GetDevice(config.code);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !device->GetFirmwareVersion().isEmpty(); }, 15000));
        // Clearing the label means the later equality can only hold if the command wrote the
        // version again.
        version->clear();

        // Away from the screen's corner, where a window that nothing places would open.
        window.setGeometry(200, 150, 1200, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction*>(QStringLiteral("actionFirmware_Update"))->trigger();
        EXPECT_TRUE(upgrade->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(upgrade));
        const QPoint offCentre =
            upgrade->frameGeometry().center() - window.frameGeometry().center();
        // The 40-pixel Manhattan tolerance allows for the two windows' frames differing.
        EXPECT_LE(offCentre.manhattanLength(), 40) << "opens over the main window's centre, off by "
                                                   << offCentre.x() << "," << offCentre.y();
        EXPECT_EQ(upgrade->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(version->text(), device->GetFirmwareVersion());
        QDir().mkpath(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR));
        // The grabbed image is saved to the test output folder for inspection.
        EXPECT_TRUE(upgrade->grab().save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR) +
                                         "/firmware_upgrade_window.png"));
        upgrade->hide();

        // Devices are removed and deferred deletes are flushed while the core and window still
        // exist, so objects queued with deleteLater are destroyed inside the scope.
        QStringList codes;
        devices->GetDeviceCodes(codes);
        for (const QString& code : codes) {
            devices->RemoveDevice(code, error);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
