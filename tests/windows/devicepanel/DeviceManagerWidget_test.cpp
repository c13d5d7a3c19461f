/*
 * Tests the device panel's DeviceManagerWidget inside a standalone ControlCenterWindow, on top of
 * PanelTestBase's inherited helpers such as Start, Devices, WaitFor and TopRows. Each test starts
 * simulated sensors or hubs, waits for the tree to show their broadcasts, then drives row
 * switches, panel actions and the sensor/hub view buttons. It checks row state, the count label's
 * exact text, the device manager and the prompts recorded by the answerer. Widgets are found by
 * object name, so renaming a UI object breaks these lookups. A derived fixture binds the discovery
 * port first, to test the panel's error line.
 */
#include "windows/devicepanel/DeviceManagerWidget.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUdpSocket>

#include "devices/DeviceHub.h"
#include "devices/DeviceLidar.h"
#include "devices/DeviceProber.h"
#include "devices/device_state.h"
#include "devices/device_types.h"
#include "panel_fixture.h"
#include "windows/devicepanel/ControlCenterWindow.h"
#include "windows/devicepanel/DeviceListItemChildLidarWidget.h"
#include "windows/devicepanel/DeviceListItemHubWidget.h"
#include "windows/devicepanel/DeviceListItemLidarWidget.h"

namespace quend::test {
namespace {

// Builds and shows a ControlCenterWindow for each test and keeps raw pointers to its device
// widget, tree and count label; these stay valid until TearDown destroys the window.
class DeviceManagerWidgetTest : public PanelTestBase {
protected:
    void SetUp() override
    {
        PanelTestBase::SetUp();
        // If the base setup failed fatally, no window is made; TearDown's reset on an empty
        // pointer does nothing.
        if (HasFatalFailure()) {
            return;
        }
        window = std::make_unique<ControlCenterWindow>();
        panel = window->GetDeviceManagerWidget();
        ASSERT_NE(panel, nullptr);
        tree = panel->findChild<QTreeWidget*>(QStringLiteral("treeWidget_device"));
        counts = panel->findChild<QLabel*>(QStringLiteral("label_lidar_count"));
        ASSERT_TRUE(tree && counts);
        window->resize(369, 718);
        window->show();
    }

    void TearDown() override
    {
        // The window, and with it every row, is destroyed before the base teardown stops the
        // devices and the core.
        window.reset();
        PanelTestBase::TearDown();
    }

    // The tree's rows name exactly these codes, in this order.
    bool RowsAre(const QStringList& codes)
    {
        // Polls until the shown codes equal the list; false if the wait runs out.
        return WaitFor([&] { return ShownCodes() == codes; });
    }
    // The same, in any order: devices started together may first be heard in different
    // publications, each of which adds its rows below the others.
    bool SameRows(QStringList codes)
    {
        // The list is taken by value, so sorting it leaves the caller's copy alone.
        codes.sort();
        return WaitFor([&] {
            QStringList shown = ShownCodes();
            shown.sort();
            return shown == codes;
        });
    }
    QStringList ShownCodes() const
    {
        QStringList shown;
        for (auto* row : TopRows<DeviceListItemDeviceWidget>(tree)) {
            // A top row without a device widget shows as "?", so the comparison fails instead of
            // crashing.
            shown.append(row != nullptr ? row->GetSerial() : QStringLiteral("?"));
        }
        return shown;
    }

    void Trigger(const char* action)
    {
        QAction* a = panel->findChild<QAction*>(QString::fromLatin1(action));
        // A failed ASSERT in this helper returns only from the helper, not from the test.
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }

    static QCheckBox* Switch(QWidget* row)
    {
        return row->findChild<QCheckBox*>(QStringLiteral("checkBox_is_connected"));
    }

    static QString Text(QWidget* row, const char* label)
    {
        QLabel* l = row->findChild<QLabel*>(QString::fromLatin1(label));
        // A missing label yields "<no label_name>", so a failed comparison names the label it
        // could not find.
        return l != nullptr ? l->text() : QStringLiteral("<no %1>").arg(label);
    }

    void ToHubView()
    {
        auto* hubButton = panel->findChild<QRadioButton*>(QStringLiteral("radioButton_hub"));
        ASSERT_NE(hubButton, nullptr);
        hubButton->click();
    }

    // Owns the window; panel, tree and counts point into it.
    std::unique_ptr<ControlCenterWindow> window;
    DeviceManagerWidget* panel = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* counts = nullptr;
};

TEST_F(DeviceManagerWidgetTest,
       BroadcastingSensorsGetRowsThatLeaveOnlyWhenNeitherConnectedNorConnecting)
{
    // Before any device starts, the counts are all zero.
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 0, Connected: 0, Disconnected: 0"));
    devsim::SimDevice* a = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 4));
    devsim::SimDevice* b = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 2));
    devsim::SimDevice* c = Start(devsim::MakeSensorConfig(DeviceType::kBrenno, 3));
    // A hub with one sub-sensor also broadcasts, so the test can check that sensor view leaves it
    // out.
    Start(devsim::MakeHubConfig(DeviceType::kHub, 5, {devsim::MakeSubSensorConfig(1, 1, 1)}));
    ASSERT_TRUE(a && b && c);
    QStringList codes = {a->Code(), b->Code(), c->Code()};
    codes.sort();

    // The hub gets no row in sensor view.
    ASSERT_TRUE(SameRows(codes));
    Trigger("actionSortDevice");
    // Sort orders the rows by code, so they now match the sorted list.
    ASSERT_TRUE(RowsAre(codes));
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 3, Connected: 0, Disconnected: 3"));
    auto rows = TopRows<DeviceListItemLidarWidget>(tree);
    // The Arkel sensor b has the first code after sorting, so rows[0] is b's row.
    EXPECT_EQ(Text(rows[0], "label_device_type"), QStringLiteral("Arkel"));

    // b is connected; then a and b stop broadcasting: a's row goes, b's stays.
    QPointer<DeviceListItemLidarWidget> bRow = rows[0];
    Switch(bRow)->click();
    ASSERT_TRUE(bRow->IsConnected());
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 3, Connected: 1, Disconnected: 2"));
    // A Silence fault with broadcasts set stops a device's broadcasts; it is added to a and b
    // only.
    devsim::FaultRule mute;
    mute.kind = devsim::FaultKind::Silence;
    mute.broadcasts = true;
    mute.cmdSet = 0;
    mute.cmdId = 0;
    a->AddFault(mute);
    b->AddFault(mute);
    // a's row leaves because it is neither connected nor connecting; b's stays because it is
    // connected.
    ASSERT_TRUE(RowsAre({b->Code(), c->Code()}));
    EXPECT_FALSE(bRow.isNull());
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 2, Connected: 1, Disconnected: 1"));

    // Disconnected and not broadcasting: gone at the next update.
    Switch(bRow)->click();
    // Disconnecting b empties the device manager; with no broadcasts either, its row goes at the
    // next update.
    EXPECT_FALSE(Devices()->GetDeviceCount());
    ASSERT_TRUE(RowsAre({c->Code()}));
    EXPECT_TRUE(answerer.messages.empty());
}

TEST_F(DeviceManagerWidgetTest, BatchActionsConnectAndDisconnectEveryRow)
{
    devsim::SimDevice* a = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 2));
    devsim::SimDevice* b = Start(devsim::MakeSensorConfig(DeviceType::kFasta, 3));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(SameRows({a->Code(), b->Code()}));

    Trigger("actionConnectAll");
    // Connect All has connected both devices by the time the trigger returns.
    EXPECT_EQ(Devices()->GetDeviceCount(), 2);
    for (auto* row : TopRows<DeviceListItemLidarWidget>(tree)) {
        EXPECT_TRUE(row->IsConnected() && row->IsOnline());
        EXPECT_TRUE(Switch(row)->isChecked());
        EXPECT_TRUE(
            row->findChild<QCheckBox*>(QStringLiteral("checkBox_is_show_pcl"))->isEnabled());
    }
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 2, Connected: 2, Disconnected: 0"));
    // With connected sensors the core is in live play mode; after Disconnect All it drops to
    // kNothing.
    EXPECT_EQ(core->GetPlayMode(), PclPlayMode::kLive);

    // Hiding all points reaches the live module for every connected sensor.
    Trigger("action_pcl_all_invisible");
    QStringList shown;
    builder.Live()->GetEnabledLidarIds(shown);
    // An empty list of enabled lidar ids means every sensor's points are hidden in the live
    // module.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(',').toStdString();

    Trigger("actionDisconnectAll");
    EXPECT_EQ(Devices()->GetDeviceCount(), 0);
    // The rows stay after Disconnect All because both sensors still broadcast; only their switches
    // and states change.
    for (auto* row : TopRows<DeviceListItemLidarWidget>(tree)) {
        EXPECT_FALSE(row->IsConnected() || Switch(row)->isChecked());
    }
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 2, Connected: 0, Disconnected: 2"));
    EXPECT_EQ(core->GetPlayMode(), PclPlayMode::kNothing);
    EXPECT_TRUE(answerer.messages.empty());
}

TEST_F(DeviceManagerWidgetTest, HubViewShowsTheHubWithItsSensorsOnceConnected)
{
    devsim::SimDevice* hub =
        Start(devsim::MakeHubConfig(DeviceType::kHub, 6,
                                    {devsim::MakeSubSensorConfig(DeviceType::kArkel, 1, 1),
                                     devsim::MakeSubSensorConfig(DeviceType::kElmet, 2, 1),
                                     devsim::MakeSubSensorConfig(DeviceType::kBrenno, 3, 2)}));
    devsim::SimDevice* sensor = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 2));
    ASSERT_TRUE(hub && sensor);
    // In sensor view only the plain sensor has a row.
    ASSERT_TRUE(RowsAre({sensor->Code()}));

    ToHubView();
    ASSERT_TRUE(RowsAre({hub->Code()}));
    // Hub view adds a Child count to the label.
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 1, Connected: 0, Disconnected: 1, Child: 0"));
    auto* hubRow = TopRows<DeviceListItemHubWidget>(tree).front();
    ASSERT_NE(hubRow, nullptr);
    EXPECT_EQ(Text(hubRow, "label_device_type"), QStringLiteral("Hub"));

    Switch(hubRow)->click();
    // On failure, the last recorded prompt is printed to show why the connect was refused.
    ASSERT_TRUE(hubRow->IsConnected())
        << (answerer.messages.empty() ? std::string()
                                      : answerer.messages.back().text.toStdString());
    QTreeWidgetItem* item = tree->topLevelItem(0);
    // Child rows arrive after the connect, one for each of the three sub-sensors.
    ASSERT_TRUE(WaitFor([&] { return item->childCount() == 3; }));
    QStringList childCodes;
    QStringList childTypes;
    for (int i = 0; i < item->childCount(); ++i) {
        auto* child =
            qobject_cast<DeviceListItemChildLidarWidget*>(tree->itemWidget(item->child(i), 0));
        ASSERT_NE(child, nullptr);
        childCodes.append(Text(child, "label_device_id"));
        childTypes.append(Text(child, "label_device_type"));
        EXPECT_TRUE(
            child->findChild<QWidget*>(QStringLiteral("status_code_widget"))->isVisibleTo(child))
            << "child rows start with their details open";
    }
    QStringList sorted = childCodes;
    sorted.sort();
    // Children are listed in code order, checked against a sorted copy.
    EXPECT_EQ(childCodes, sorted);
    EXPECT_EQ(childTypes.size(), 3);
    // Child rows show type names in their own spelling, which differs from the top-level "Arkel"
    // label.
    EXPECT_TRUE(childTypes.contains(QStringLiteral("ARKEL")) &&
                childTypes.contains(QStringLiteral("ELMET")) &&
                childTypes.contains(QStringLiteral("Brenno")))
        << childTypes.join(',').toStdString();
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 1, Connected: 1, Disconnected: 0, Child: 3"));

    // The view cannot switch while a device is connected.
    auto* lidarButton = panel->findChild<QRadioButton*>(QStringLiteral("radioButton_lidar"));
    lidarButton->click();
    // The refusal shows exactly one message, and the hub button stays checked.
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, QStringLiteral("Please disconnect all devices first!"));
    EXPECT_TRUE(panel->findChild<QRadioButton*>(QStringLiteral("radioButton_hub"))->isChecked());

    // Hiding the hub's points hides each sensor behind it, never the hub's own serial.
    hubRow->findChild<QCheckBox*>(QStringLiteral("checkBox_is_show_pcl"))->click();
    QStringList shown;
    builder.Live()->GetEnabledLidarIds(shown);
    for (const QString& code : childCodes) {
        EXPECT_FALSE(shown.contains(code)) << code.toStdString();
    }

    Switch(hubRow)->click();
    EXPECT_FALSE(hubRow->IsConnected());
    // Disconnecting the hub drops its child rows at once, without a wait.
    EXPECT_EQ(item->childCount(), 0);
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 1, Connected: 0, Disconnected: 1, Child: 0"));
}

// Each way of connecting or disconnecting a row (its switch, or the panel's Connect and
// Disconnect) sends the signals the panel counts by, and each opening or closing of the details
// one height signal.
TEST_F(DeviceManagerWidgetTest, RowsSignalEveryConnectionChangeByTheWayItWasMade)
{
    devsim::SimDevice* sensor = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 2));
    devsim::SimDevice* hub =
        Start(devsim::MakeHubConfig(DeviceType::kHub, 4, {devsim::MakeSubSensorConfig(1, 1, 1)}));
    ASSERT_TRUE(sensor && hub);
    ASSERT_TRUE(RowsAre({sensor->Code()}));
    // One connection change and the signals it must raise, checked for both kinds of row.
    struct Step {
        const char* why;
        bool viaSwitch;
        bool connectedAfter;
        int hubChanged;     // MsgHubChanged on the hub row
        bool childChanged;  // at least one MsgHubChildLidarChanged on the hub row
    };
    // Steps run in this order, each starting from the state the previous one left: off, on, off,
    // on, off.
    const Step steps[] = {
        {"switch on", true, true, 0, true},
        {"switch off", true, false, 0, true},
        {"Connect", false, true, 1, false},
        {"Disconnect", false, false, 1, true},
    };
    // Drives one step: the row's switch, or its Connect or Disconnect method, each of which must
    // return 1.
    auto run = [&](DeviceListItemDeviceWidget* row, const Step& step) {
        if (step.viaSwitch) {
            Switch(row)->click();
        } else if (step.connectedAfter) {
            EXPECT_EQ(row->Connect(), 1);
        } else {
            EXPECT_EQ(row->Disconnect(), 1);
        }
        EXPECT_EQ(row->IsConnected(), step.connectedAfter);
        EXPECT_EQ(row->IsOnline(), step.connectedAfter);
    };

    auto* lidarRow = TopRows<DeviceListItemLidarWidget>(tree).front();
    ASSERT_NE(lidarRow, nullptr);
    QTreeWidgetItem* lidarItem = tree->topLevelItem(0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        // The signals carry a tree item, which the meta-type system does not know: counted
        // by receivers that live for the step.
        QObject receiver;
        QList<QTreeWidgetItem*> changed;
        int height = 0;
        QObject::connect(lidarRow, &DeviceListItemLidarWidget::MsgLidarChanged, &receiver,
                         [&](QTreeWidgetItem* item) { changed.append(item); });
        QObject::connect(lidarRow, &DeviceListItemLidarWidget::MsgUpdte, &receiver,
                         [&] { ++height; });
        run(lidarRow, step);
        // A lidar row raises exactly one change signal carrying its own tree item, and one
        // MsgUpdte, for every step.
        EXPECT_EQ(changed, QList<QTreeWidgetItem*>{lidarItem});
        EXPECT_EQ(height, 1);
    }

    // The last step left the lidar disconnected, so the view switch is allowed.
    ToHubView();
    ASSERT_TRUE(RowsAre({hub->Code()}));
    auto* hubRow = TopRows<DeviceListItemHubWidget>(tree).front();
    ASSERT_NE(hubRow, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        QObject receiver;
        int hubChanged = 0;
        int childChanged = 0;
        int height = 0;
        QObject::connect(hubRow, &DeviceListItemHubWidget::MsgHubChanged, &receiver,
                         [&](QTreeWidgetItem*) { ++hubChanged; });
        QObject::connect(hubRow, &DeviceListItemHubWidget::MsgHubChildLidarChanged, &receiver,
                         [&](QTreeWidgetItem*) { ++childChanged; });
        QObject::connect(hubRow, &DeviceListItemHubWidget::MsgUpdate, &receiver, [&] { ++height; });
        run(hubRow, step);
        // On the hub row, MsgHubChanged fires only for the Connect and Disconnect methods; the
        // switch fires child-change signals instead.
        EXPECT_EQ(hubChanged, step.hubChanged);
        if (step.childChanged) {
            EXPECT_GE(childChanged, 1);
        }
        EXPECT_EQ(height, 1);
    }
}

TEST_F(DeviceManagerWidgetTest, NewRowsGoBelowAndSortOrdersThemByCode)
{
    // The device with the larger code starts first, so arrival order and code order differ.
    devsim::SimDevice* later = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 3));
    ASSERT_TRUE(later);
    ASSERT_TRUE(RowsAre({later->Code()}));
    devsim::SimDevice* earlier = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 2));
    ASSERT_TRUE(earlier);
    ASSERT_LT(earlier->Code(), later->Code());
    // The newer row was appended below, not placed by code.
    ASSERT_TRUE(RowsAre({later->Code(), earlier->Code()}));

    QPointer<QWidget> laterRow = TopRows<DeviceListItemLidarWidget>(tree)[0];
    Trigger("actionSortDevice");
    EXPECT_TRUE(RowsAre({earlier->Code(), later->Code()}));
    // Sorting moves the existing row widgets rather than rebuilding them.
    EXPECT_EQ(TopRows<DeviceListItemLidarWidget>(tree)[1], laterRow.data()) << "rows keep widgets";
    // Items carry no text of their own; the row widget shows the device's details.
    EXPECT_TRUE(tree->topLevelItem(0)->text(0).isEmpty());
}

TEST_F(DeviceManagerWidgetTest, ConnectAllInHubViewStopsAtTheSecondHub)
{
    devsim::SimDevice* first = Start(devsim::MakeHubConfig(
        DeviceType::kHub, 2, {devsim::MakeSubSensorConfig(DeviceType::kArkel, 1, 1)}));
    devsim::SimDevice* second = Start(devsim::MakeHubConfig(
        DeviceType::kHub, 3, {devsim::MakeSubSensorConfig(DeviceType::kElmet, 1, 1)}));
    ASSERT_TRUE(first && second);
    ToHubView();
    ASSERT_TRUE(SameRows({first->Code(), second->Code()}));

    // Connect All connects the first hub and refuses the second one with an Error prompt.
    Trigger("actionConnectAll");
    auto rows = TopRows<DeviceListItemHubWidget>(tree);
    EXPECT_TRUE(rows[0]->IsConnected());
    EXPECT_FALSE(rows[1]->IsConnected());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(answerer.messages[0].text, QStringLiteral("Cannot connect more than 1 hub!"));
    // The hub reports its sensors after the connect; the device manager relays the change.
    EXPECT_TRUE(WaitFor([&] {
        // The child count comes from the hub's sensor report after the connect, so it is waited
        // for.
        return counts->text() == "Total: 2, Connected: 1, Disconnected: 1, Child: 1";
    })) << counts->text().toStdString();

    // The second hub's own switch: refused by the device manager with the hub's wording.
    Switch(rows[1])->click();
    EXPECT_FALSE(Switch(rows[1])->isChecked());
    ASSERT_EQ(answerer.messages.size(), 2u);
    EXPECT_EQ(answerer.messages[1].title, QStringLiteral("Warning!"));
    EXPECT_EQ(answerer.messages[1].text, QStringLiteral("Cannot connect more than 1 Hub!"));
}

TEST_F(DeviceManagerWidgetTest, ARefusedConnectShowsTheBoxOfItsCode)
{
    // A sensor while a hub is connected: refused with code 2, which for a sensor says so in one
    // line instead of nothing; a Hesta row refuses the type itself.
    devsim::SimDevice* hesta = Start(devsim::MakeSensorConfig(DeviceType::kHesta, 2));
    devsim::SimDevice* arkel = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 3));
    ASSERT_TRUE(hesta && arkel);
    ASSERT_TRUE(SameRows({arkel->Code(), hesta->Code()}));
    for (auto* row : TopRows<DeviceListItemLidarWidget>(tree)) {
        if (row->GetSerial() == hesta->Code()) {
            EXPECT_EQ(Text(row, "label_device_type"), QStringLiteral("Hesta"));
            Switch(row)->click();
            EXPECT_FALSE(Switch(row)->isChecked());
            ASSERT_FALSE(answerer.messages.empty());
            EXPECT_EQ(answerer.messages.back().title, QStringLiteral("Warning!"));
            EXPECT_EQ(answerer.messages.back().text, QStringLiteral("Invalid device type!"));
        }
    }

    // Code 3: the device left the discovery list between the update and the click.
    auto rows = TopRows<DeviceListItemLidarWidget>(tree);
    // SameRows does not fix the order, so the Arkel row is picked by serial.
    DeviceListItemLidarWidget* arkelRow = rows[0]->GetSerial() == arkel->Code() ? rows[0] : rows[1];
    // Emptying the prober's list makes the following connect fail, as if the device had left the
    // network.
    Devices()->GetDeviceProber()->Clear();
    Switch(arkelRow)->click();
    EXPECT_FALSE(Switch(arkelRow)->isChecked());
    // After the refusal the row is neither connecting nor connected, and its switch is unchecked
    // again.
    EXPECT_FALSE(arkelRow->IsConnecting() || arkelRow->IsConnected());
    ASSERT_FALSE(answerer.messages.empty());
    EXPECT_EQ(answerer.messages.back().icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.messages.back().title, QStringLiteral("Error!"));
    EXPECT_EQ(answerer.messages.back().text,
              QStringLiteral("Device not exist in the net, please retry!"));
}

TEST_F(DeviceManagerWidgetTest, AWarningStatusShowsItsCodeAndTip)
{
    devsim::DeviceConfig config = devsim::MakeSensorConfig(DeviceType::kArkel, 2);
    devsim::SimDevice* sensor = Start(config);
    ASSERT_TRUE(sensor);
    ASSERT_TRUE(RowsAre({sensor->Code()}));
    auto* row = TopRows<DeviceListItemLidarWidget>(tree).front();
    Switch(row)->click();
    ASSERT_TRUE(row->IsConnected());
    // A fresh connect first shows "Normal State", so the later changes are seen as changes.
    ASSERT_TRUE(WaitFor([&] { return Text(row, "label_status_info") == "Normal State"; }));

    // Bits 30-31 = 1: warning; PPS ok, no 1588, PPS synchronicity.
    sensor->SetStatusCode(0x4000C200u);
    ASSERT_TRUE(WaitFor([&] { return Text(row, "label_status_info") == "Warning!"; }));
    QLabel* code = row->findChild<QLabel*>(QStringLiteral("label_error_code"));
    EXPECT_TRUE(code->isVisibleTo(row));
    // The code label shows the status in lowercase hex with eight digits.
    EXPECT_EQ(code->text(), QStringLiteral("0x4000c200"));
    // Warning colours the device id yellow; the critical error below colours it red.
    EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("label_device_id"))
                    ->styleSheet()
                    .contains(QStringLiteral("rgba(255,255,0,255)")));

    // An exception push: critical error on red.
    sensor->PushException(0x80000100u);
    ASSERT_TRUE(WaitFor([&] { return Text(row, "label_status_info") == "Critical Error!"; }));
    EXPECT_EQ(code->text(), QStringLiteral("0x80000100"));
    EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("label_device_id"))
                    ->styleSheet()
                    .contains(QStringLiteral("rgba(255,0,0,255)")));
}

// The device manager deletes a device whose row is on screen (a removal the row did not make):
// the row must not touch the deleted object, and it can still be disconnected and discarded.
TEST_F(DeviceManagerWidgetTest, ADeviceRemovedBehindItsRowsBackCrashesNothing)
{
    devsim::SimDevice* sensor = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 2));
    devsim::SimDevice* hub =
        Start(devsim::MakeHubConfig(DeviceType::kHub, 3,
                                    {devsim::MakeSubSensorConfig(DeviceType::kArkel, 1, 1),
                                     devsim::MakeSubSensorConfig(DeviceType::kElmet, 2, 1)}));
    ASSERT_TRUE(sensor && hub);
    ASSERT_TRUE(RowsAre({sensor->Code()}));
    QPointer<DeviceListItemLidarWidget> row = TopRows<DeviceListItemLidarWidget>(tree).front();
    Switch(row)->click();
    ASSERT_TRUE(row->IsConnected());
    // A QPointer on the device object becomes null once the device manager deletes it.
    QPointer<DeviceLidar> device = Devices()->GetLidar(sensor->Code());
    ASSERT_FALSE(device.isNull());

    int error = -1;
    // RemoveDevice returns 1 on success; its error argument is set by reference.
    ASSERT_EQ(Devices()->RemoveDevice(sensor->Code(), error), 1);
    ASSERT_TRUE(WaitFor([&] { return device.isNull(); }));
    // Status reports and updates after the removal.
    sensor->SetStatusCode(0x40000000u);
    // A plain wait of two publish periods, long enough for status reports and updates to reach a
    // row whose device is gone.
    WaitFor([] { return false; }, 2 * kPublishMs);
    // This action touches every row, including the one whose device was removed.
    Trigger("action_pcl_all_visible");
    ASSERT_FALSE(row.isNull());
    Switch(row)->click();
    EXPECT_FALSE(row->IsConnected());

    // The same for a hub and its child rows.
    ASSERT_EQ(Devices()->GetDeviceCount(), 0);
    ToHubView();
    ASSERT_TRUE(RowsAre({hub->Code()}));
    QPointer<DeviceListItemHubWidget> hubRow = TopRows<DeviceListItemHubWidget>(tree).front();
    Switch(hubRow)->click();
    ASSERT_TRUE(hubRow->IsConnected());
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItem(0)->childCount() == 2; }));
    QPointer<DeviceHub> hubDevice = Devices()->GetHub(hub->Code());
    ASSERT_EQ(Devices()->RemoveDevice(hub->Code(), error), 1);
    ASSERT_TRUE(WaitFor([&] { return hubDevice.isNull(); }));
    // A sub-sensor status change after the hub was removed must not reach the deleted hub object.
    hub->SetSubSensorStatus(hub->Config().subSensors[0].code, 1, 0x40000000u);
    hubRow->findChild<QCheckBox*>(QStringLiteral("checkBox_is_show_pcl"))->click();
    WaitFor([] { return false; }, 2 * kPublishMs);
    Switch(hubRow)->click();
    EXPECT_FALSE(hubRow->IsConnected());
    // Forcing a change notice, which has to leave the disconnected hub with no children.
    Devices()->NotifyLidarChanged();
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
}

// Another program holds the SDK discovery port exclusively: the panel says so in one line
// instead of staying empty without a word.
class DiscoveryPortTakenTest : public DeviceManagerWidgetTest {
protected:
    // Binds UDP port 55000 without sharing before the base setup, so the panel's prober finds it
    // taken.
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        ASSERT_TRUE(blocker.bind(QHostAddress::AnyIPv4, 55000, QAbstractSocket::DontShareAddress));
        DeviceManagerWidgetTest::SetUp();
    }
    // Holds the port for the fixture's life unless the test closes it.
    QUdpSocket blocker;
};

TEST_F(DiscoveryPortTakenTest, ThePanelNamesThePortItCannotListenOn)
{
    auto* line = panel->findChild<QLabel*>(QStringLiteral("label_discovery_error"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(WaitFor([&] { return line->isVisibleTo(panel); }));
    EXPECT_EQ(line->text(), QStringLiteral("Cannot listen for devices on UDP port 55000!"));
    // With no discovery, the counts stay at zero.
    EXPECT_EQ(counts->text(), QStringLiteral("Total: 0, Connected: 0, Disconnected: 0"));

    // Once the port is free, choosing the adapter again rebinds and the line goes.
    blocker.close();
    // Refresh makes the prober bind again, now that the port is free.
    Devices()->GetDeviceProber()->Refresh();
    EXPECT_TRUE(WaitFor([&] { return !line->isVisibleTo(panel); }));
}

}  // namespace
}  // namespace quend::test
