// The main window's settings actions open the device settings dialog over the connected
// simulated devices.
#include "windows/mainwindow/ViewerMainwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/StatusBarPrinter.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceProber.h"
#include "devices/device_types.h"
#include "panel_fixture.h"
#include "widgets/UiResources.h"
#include "windows/settings/DeviceSettingsDialog.h"
#include "windows/settings/SensorSettingsProcedure.h"

namespace quend::test {
namespace {

// False when sim.Add returned null, so a failed add shows up as a failed connect.
bool Connect(DeviceManager* devices, devsim::SimDevice* device)
{
    return device != nullptr && ConnectWhenHeard(*devices, device->Code());
}

TEST(ViewerMainwindowSettingsTest, SettingsActionShowsTheDevicesAndChangesReachThem)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    // The command set and id counted on the simulated sensor. Changing the echo-type combo sends
    // this command.
    constexpr uint8_t kLidarSet = 1;
    constexpr uint8_t kSetReturnMode = 0x06;
    TestCoreBuilder builder;
    AddPanelManagers(builder).Add<StatusBarPrinter>();
    {
        ViewerCore core(&builder);
        // inDialog runs where the operator would work in the modal dialog.
        PanelAnswerer answerer;
        std::vector<QDialog*> shown;
        std::function<void(QDialog*)> inDialog;
        // Records each dialog and runs inDialog in place of the modal loop, then returns 0, which
        // equals QDialog::Rejected.
        answerer.answerDialog = [&](QDialog* dialog) {
            shown.push_back(dialog);
            if (inDialog) {
                inDialog(dialog);
            }
            return 0;
        };
        PromptSeam::SetAnswerer(&answerer);
        devsim::DevSim sim;
        // One plain sensor at octet 2 and a hub at octet 3 carrying one sub-sensor. The tree later
        // shows that sub-sensor as its code followed by " (slot:3)".
        devsim::DeviceConfig dovraConfig = devsim::MakeSensorConfig(DeviceType::kGorva, 2);
        dovraConfig.broadcastIntervalMs = kBroadcastMs;
        devsim::DeviceConfig hubConfig = devsim::MakeHubConfig(
            DeviceType::kHub, 3, {devsim::MakeSubSensorConfig(DeviceType::kArkel, 3, 1)});
        hubConfig.broadcastIntervalMs = kBroadcastMs;
        devsim::SimDevice* dovra = sim.Add(dovraConfig);
        devsim::SimDevice* hub = sim.Add(hubConfig);
        ASSERT_TRUE(dovra && hub) << sim.LastError().toStdString();
        DeviceManager* devices = builder.Devices();
        devices->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        ASSERT_TRUE(Connect(devices, dovra) && Connect(devices, hub));
        // The hub must report exactly one sub-sensor before listeners are told the device set
        // changed and before the window is built.
        ASSERT_TRUE(WaitFor([&] {
            QMap<QString, HubSubLidarInfo> infos;
            devices->GetHub(hub->Code())->GetSubLidarInfos(infos);
            return infos.size() == 1;
        }));
        devices->NotifyLidarChanged();

        SubstituteFonts();
        ViewerMainwindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QString arkelItem =
            devsim::MakeSubSensorConfig(DeviceType::kArkel, 3, 1).code + " (slot:3)";
        // Set inside the dialog and read again after it returns.
        int before = 0;
        inDialog = [&](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
            auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget_device_list"));
            auto* stack = dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
            ASSERT_TRUE(tree && stack);
            // The plain sensor comes first and the hub second, with the hub's single sub-sensor as
            // its only child.
            ASSERT_EQ(tree->topLevelItemCount(), 2);
            EXPECT_EQ(tree->topLevelItem(0)->text(0), dovra->Code());
            EXPECT_EQ(tree->topLevelItem(1)->text(0), hub->Code());
            ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
            EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), arkelItem);

            // The Dovra's page is shown first; its echo type reaches the sensor once.
            auto* echo =
                stack->currentWidget()->findChild<QComboBox*>(QStringLiteral("comboBox_echo_type"));
            ASSERT_NE(echo, nullptr);
            before = dovra->CommandCount(0, kLidarSet, kSetReturnMode);
            // The count is checked right after the change, so the command must be sent before
            // setCurrentIndex returns.
            echo->setCurrentIndex(1);
            EXPECT_EQ(dovra->CommandCount(0, kLidarSet, kSetReturnMode), before + 1);
            EXPECT_EQ(echo->currentIndex(), 1);

            // A change the sensor refuses puts the combo back and says so.
            devsim::FaultRule refuse;
            refuse.kind = devsim::FaultKind::ReturnCode;
            refuse.cmdSet = kLidarSet;
            refuse.cmdId = kSetReturnMode;
            refuse.count = 1;
            dovra->AddFault(refuse);
            echo->setCurrentIndex(3);
            // The combo goes back from 3 to 1, and one "Error" message carries the procedure's
            // echo-failure text.
            EXPECT_EQ(echo->currentIndex(), 1);
            ASSERT_EQ(answerer.messages.size(), 1u);
            EXPECT_EQ(answerer.messages[0].title, QStringLiteral("Error"));
            EXPECT_EQ(answerer.messages[0].text,
                      QLatin1String(SensorSettingsProcedure::kEchoFailure));

            // Sized and shown only for the screenshot, then hidden again.
            dialog->resize(973, 589);
            dialog->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialog->grab().save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR) +
                                            QStringLiteral("/settings_dialog.png")));
            dialog->hide();
        };
        window.findChild<QAction*>(QStringLiteral("actionSettings"))->trigger();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(qobject_cast<DeviceSettingsDialog*>(shown[0]), nullptr);
        // +2: the accepted change and the refused one each sent the command once.
        EXPECT_EQ(dovra->CommandCount(0, kLidarSet, kSetReturnMode), before + 2);

        // The tools menu opens the same dialog, again on the selected device.
        inDialog = [&](QDialog* dialog) {
            auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget_device_list"));
            ASSERT_NE(tree->currentItem(), nullptr);
            EXPECT_EQ(tree->currentItem()->text(0), dovra->Code());
        };
        window.findChild<QAction*>(QStringLiteral("action_tools_settings"))->trigger();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1], shown[0]);

        // The answerer is unhooked before the devices are removed and the core goes out of scope.
        PromptSeam::SetAnswerer(nullptr);
        for (devsim::SimDevice* device : {dovra, hub}) {
            int error = 0;
            devices->RemoveDevice(device->Code(), error);
        }
        // Runs pending deferred deletions while the core still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    builder.Release();
}

}  // namespace
}  // namespace quend::test
