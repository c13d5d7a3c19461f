#include "windows/settings/DeviceSettingsDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "devices/DeviceHub.h"
#include "devices/DeviceProber.h"
#include "devices/device_types.h"
#include "panel_fixture.h"
#include "widgets/UiResources.h"
#include "windows/settings/SensorSettingsProcedure.h"
#include "windows/settings/SettingsWidgetArkel.h"
#include "windows/settings/SettingsWidgetBrenno.h"
#include "windows/settings/SettingsWidgetDovra.h"
#include "windows/settings/SettingsWidgetFasta.h"
#include "windows/settings/SettingsWidgetHub.h"
#include "windows/settings/SettingsWidgetStdLidar.h"

namespace quend::test {
namespace {

// The set-return-mode command of the sensors' command set.
constexpr uint8_t kLidarSet = 1;
constexpr uint8_t kSetReturnMode = 0x06;

// A Dovra sensor, a first-generation sensor of unknown type, and a hub with an Arkel in slot 3
// and a Brenno in slot 1, connected.
class DeviceSettingsDialogTest : public PanelTestBase {
protected:
    void SetUp() override
    {
        PanelTestBase::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        PromptSeam::SetAnswerer(&hooks);
        dovra = Start(devsim::MakeSensorConfig(DeviceType::kGorva, 2));
        unknown = Start(devsim::MakeV1SensorConfig(DeviceType::kUnknownV1, 4));
        hub =
            Start(devsim::MakeHubConfig(DeviceType::kHub, 3,
                                        {devsim::MakeSubSensorConfig(DeviceType::kArkel, 3, 1),
                                         devsim::MakeSubSensorConfig(DeviceType::kBrenno, 1, 1)}));
        // Nothing is added once a hub is connected: the hub goes last.
        ASSERT_TRUE(Connect(dovra) && Connect(unknown) && Connect(hub));
        ASSERT_TRUE(WaitFor([&] {
            QMap<QString, HubSubLidarInfo> infos;
            Devices()->GetHub(hub->Code())->GetSubLidarInfos(infos);
            return infos.size() == 2;
        }));
        // The hub's list alone rebuilds no proxy; the panel's notice does.
        Devices()->NotifyLidarChanged();
        // As the program does at start, so the screenshot shows the forms' font.
        SubstituteFonts();
        dialog = std::make_unique<DeviceSettingsDialog>();
        tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget_device_list"));
        stack = dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        ASSERT_TRUE(tree && stack);
    }

    void TearDown() override
    {
        dialog.reset();
        PromptSeam::SetAnswerer(&answerer);
        PanelTestBase::TearDown();
    }

    bool Connect(devsim::SimDevice* device)
    {
        return device != nullptr && ConnectWhenHeard(*Devices(), device->Code());
    }

    void Disconnect(devsim::SimDevice* device)
    {
        int error = 0;
        ASSERT_EQ(Devices()->RemoveDevice(device->Code(), error), 1);
        Devices()->NotifyLidarChanged();
    }

    QStringList Texts(QTreeWidgetItem* parent) const
    {
        QStringList texts;
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            texts.append((parent ? parent->child(i) : tree->topLevelItem(i))->text(0));
        }
        return texts;
    }

    void Click(QTreeWidgetItem* item)
    {
        tree->setCurrentItem(item);
        emit tree->itemClicked(item, 0);
    }

    QString Sub(int type, int slot) const
    {
        return devsim::MakeSubSensorConfig(type, slot, 1).code;
    }

    PanelAnswerer hooks;  // onMessage runs inside its boxes
    devsim::SimDevice* dovra = nullptr;
    devsim::SimDevice* hub = nullptr;
    devsim::SimDevice* unknown = nullptr;  // a sensor of a type without a page
    std::unique_ptr<DeviceSettingsDialog> dialog;
    QTreeWidget* tree = nullptr;
    QStackedWidget* stack = nullptr;
};

TEST_F(DeviceSettingsDialogTest, TreeListsDevicesAndPagesFollowTheSelection)
{
    // Nothing shown before the first refresh.
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("page"));
    EXPECT_EQ(stack->findChild<QLabel*>(QStringLiteral("label"))->text(),
              QString::fromUtf8("No device selected\xEF\xBC\x81"));
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Device sn code"));

    dialog->Refresh();
    ASSERT_EQ(Texts(nullptr), (QStringList{dovra->Code(), hub->Code(), unknown->Code()}));
    QTreeWidgetItem* hubItem = tree->topLevelItem(1);
    // Ordered by code, each with its own slot.
    EXPECT_EQ(Texts(hubItem), (QStringList{Sub(DeviceType::kArkel, 3) + " (slot:3)",
                                           Sub(DeviceType::kBrenno, 1) + " (slot:1)"}));
    EXPECT_TRUE(hubItem->isExpanded());
    // The first item is selected and its page shown and filled from the device.
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    auto* dovraPage = qobject_cast<SettingsWidgetDovra*>(stack->currentWidget());
    ASSERT_NE(dovraPage, nullptr);
    EXPECT_EQ(dovraPage->findChild<QLabel*>(QStringLiteral("label_device_type"))->text(),
              QStringLiteral("GORVA"));
    EXPECT_EQ(stack->count(), 2);

    // A page per code, created once.
    Click(hubItem->child(0));
    EXPECT_NE(qobject_cast<SettingsWidgetArkel*>(stack->currentWidget()), nullptr);
    Click(hubItem);
    EXPECT_NE(qobject_cast<SettingsWidgetHub*>(stack->currentWidget()), nullptr);
    Click(hubItem->child(1));
    auto* brennoPage = qobject_cast<SettingsWidgetBrenno*>(stack->currentWidget());
    ASSERT_NE(brennoPage, nullptr);
    EXPECT_EQ(stack->count(), 5);
    Click(tree->topLevelItem(0));
    Click(hubItem->child(1));
    EXPECT_EQ(stack->count(), 5);
    // Behind a hub the Brenno shows no IP settings.
    EXPECT_TRUE(brennoPage->findChild<QWidget*>(QStringLiteral("groupBox_ip_setting"))->isHidden());

    // A type without a page shows the blank page and creates none.
    Click(tree->topLevelItem(2));
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("page"));
    EXPECT_EQ(stack->count(), 5);
    Click(hubItem->child(1));
    EXPECT_EQ(stack->currentWidget(), brennoPage);

    // Re-opening finds the selected item by its text, the child before its parent.
    dialog->Refresh();
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), Sub(DeviceType::kBrenno, 1) + " (slot:1)");
    EXPECT_EQ(stack->currentWidget(), brennoPage);
    EXPECT_EQ(stack->count(), 5);

    dialog->resize(973, 589);
    dialog->show();
    Click(tree->topLevelItem(0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(QStringLiteral(QUEND_SETTINGS_TEST_OUTPUT_DIR) +
                                    QStringLiteral("/device_settings_dialog.png")));
}

// Opened as the main window opens it, the dialog shows each page's whole form without scrolling,
// and stays on its screen (1600 x 900 here).
TEST_F(DeviceSettingsDialogTest, OpensLargeEnoughForEveryPage)
{
    dialog->Refresh();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTreeWidgetItem* hubItem = tree->topLevelItem(1);
    ASSERT_NE(hubItem, nullptr);
    const QRect free = dialog->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(dialog->geometry())) << "the dialog fits its screen";
    for (QTreeWidgetItem* item :
         {tree->topLevelItem(0), hubItem, hubItem->child(0), hubItem->child(1)}) {
        SCOPED_TRACE(qPrintable(item->text(0)));
        Click(item);
        QCoreApplication::processEvents();
        auto* scroll =
            stack->currentWidget()->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the form is cut off";
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the form is cut off";
        if (item == hubItem) {
            EXPECT_TRUE(dialog->grab().save(QStringLiteral(QUEND_SETTINGS_TEST_OUTPUT_DIR) +
                                            QStringLiteral("/device_settings_dialog_hub.png")));
        }
    }
}

// An echo change reaches the sensor once; one the sensor refuses puts the combo back and says so.
TEST_F(DeviceSettingsDialogTest, EchoTypeChangeReachesTheSensor)
{
    dialog->Refresh();
    auto* page = qobject_cast<SettingsWidgetDovra*>(stack->currentWidget());
    ASSERT_NE(page, nullptr);
    auto* echo = page->findChild<QComboBox*>(QStringLiteral("comboBox_echo_type"));
    const int before = dovra->CommandCount(0, kLidarSet, kSetReturnMode);
    echo->setCurrentIndex(2);
    EXPECT_EQ(dovra->CommandCount(0, kLidarSet, kSetReturnMode), before + 1);
    EXPECT_EQ(echo->currentIndex(), 2);
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("label_echo_type"))->text(),
              QStringLiteral("Dual Return"));

    devsim::FaultRule refuse;
    refuse.kind = devsim::FaultKind::ReturnCode;
    refuse.cmdSet = kLidarSet;
    refuse.cmdId = kSetReturnMode;
    refuse.count = 1;
    dovra->AddFault(refuse);
    echo->setCurrentIndex(3);
    EXPECT_EQ(dovra->CommandCount(0, kLidarSet, kSetReturnMode), before + 2);
    EXPECT_EQ(echo->currentIndex(), 2);
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages[0].text, QLatin1String(SensorSettingsProcedure::kEchoFailure));
}

// A device that leaves takes its page with it at the next rebuild; the stack shows the
// neighbouring page. A device removed while its page's box is open leaves the page alive until
// the box has closed.
TEST_F(DeviceSettingsDialogTest, PagesGoWithTheirDevices)
{
    dialog->Refresh();
    QPointer<QWidget> dovraPage = stack->currentWidget();
    ASSERT_NE(qobject_cast<SettingsWidgetDovra*>(dovraPage), nullptr);

    devsim::FaultRule refuse;
    refuse.kind = devsim::FaultKind::ReturnCode;
    refuse.cmdSet = kLidarSet;
    refuse.cmdId = kSetReturnMode;
    refuse.count = 1;
    dovra->AddFault(refuse);
    bool aliveInBox = false;
    hooks.onMessage = [&] {
        hooks.onMessage = nullptr;
        Disconnect(dovra);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveInBox = !dovraPage.isNull();
    };
    dovraPage->findChild<QComboBox*>(QStringLiteral("comboBox_echo_type"))->setCurrentIndex(1);
    EXPECT_TRUE(aliveInBox);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dovraPage.isNull());
    EXPECT_EQ(Texts(nullptr), (QStringList{hub->Code(), unknown->Code()}));

    // The shown page leaves: the stack shows its neighbour, which is not activated.
    QTreeWidgetItem* hubItem = tree->topLevelItem(0);
    Click(hubItem->child(0));
    Click(hubItem->child(1));
    QPointer<QWidget> brennoPage = stack->currentWidget();
    ASSERT_NE(qobject_cast<SettingsWidgetBrenno*>(brennoPage), nullptr);
    Disconnect(hub);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(brennoPage.isNull());
    EXPECT_EQ(Texts(nullptr), QStringList{unknown->Code()});
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("page"));
}

// The page each remaining device type gets: the Fasta page for type 2, the standard page for 3
// and 5, the hub page for the second-generation hub (4) as for type 0.
class SettingsPageFactoryTest : public PanelTestBase {};

TEST_F(SettingsPageFactoryTest, EachTypeGetsItsPage)
{
    PromptSeam::SetAnswerer(&answerer);
    devsim::SimDevice* fasta = Start(devsim::MakeSensorConfig(DeviceType::kFasta, 5));
    devsim::SimDevice* elmet = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 6));
    devsim::SimDevice* hesta = Start(devsim::MakeSensorConfig(DeviceType::kHesta, 7));
    auto connect = [&](devsim::SimDevice* device) {
        return device != nullptr && ConnectWhenHeard(*Devices(), device->Code());
    };
    ASSERT_TRUE(connect(fasta) && connect(elmet) && connect(hesta));
    auto dialog = std::make_unique<DeviceSettingsDialog>();
    auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget_device_list"));
    auto* stack = dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    dialog->Refresh();
    struct Row {
        devsim::SimDevice* device;
        bool standard;
        const char* typeText;
    };
    for (const Row& row :
         {Row{fasta, false, "FASTA"}, Row{elmet, true, "ELMET"}, Row{hesta, true, "HESTA"}}) {
        SCOPED_TRACE(row.typeText);
        const QList<QTreeWidgetItem*> items = tree->findItems(row.device->Code(), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        tree->setCurrentItem(items[0]);
        emit tree->itemClicked(items[0], 0);
        QWidget* page = stack->currentWidget();
        EXPECT_EQ(qobject_cast<SettingsWidgetStdLidar*>(page) != nullptr, row.standard);
        EXPECT_EQ(qobject_cast<SettingsWidgetFasta*>(page) != nullptr, !row.standard);
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("label_device_type"))->text(),
                  QLatin1String(row.typeText));
        // Opened at the size the largest page needs, this one shows whole too.
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QCoreApplication::processEvents();
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the form is cut off";
        if (row.standard && row.device == elmet) {
            EXPECT_TRUE(dialog->grab().save(QStringLiteral(QUEND_SETTINGS_TEST_OUTPUT_DIR) +
                                            QStringLiteral("/device_settings_dialog_elmet.png")));
        }
    }
    dialog.reset();
    for (devsim::SimDevice* device : {fasta, elmet, hesta}) {
        int error = 0;
        ASSERT_EQ(Devices()->RemoveDevice(device->Code(), error), 1);
    }

    devsim::SimDevice* ivrel = Start(devsim::MakeHubConfig(DeviceType::kIvrel, 8, {}));
    ASSERT_TRUE(connect(ivrel));
    dialog = std::make_unique<DeviceSettingsDialog>();
    stack = dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    dialog->Refresh();
    auto* hubPage = qobject_cast<SettingsWidgetHub*>(stack->currentWidget());
    ASSERT_NE(hubPage, nullptr);
    EXPECT_EQ(hubPage->findChild<QLabel*>(QStringLiteral("label_device_type"))->text(),
              QStringLiteral("HUB"));
}

}  // namespace
}  // namespace quend::test
