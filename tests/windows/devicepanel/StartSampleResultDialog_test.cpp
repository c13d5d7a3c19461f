/*
 * Connects simulated devices, drives them into failing states, and checks the exact warning text
 * StartSampleResultDialog builds for them after SetFailedDevices. The sensor form gives one line
 * per failed sensor. The hub form lists a hub's children under it, or only the hub's own line when
 * the hub itself is in warning. The fixture keeps the fixed one-device header and the closing
 * sentence that both tests' expected texts end with.
 */
#include "windows/devicepanel/StartSampleResultDialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextEdit>

#include "devices/DeviceHub.h"
#include "devices/DeviceLidar.h"
#include "devices/DeviceProber.h"
#include "devices/device_state.h"
#include "devices/device_types.h"
#include "panel_fixture.h"

namespace quend::test {
namespace {

class StartSampleResultDialogTest : public PanelTestBase {
protected:
    // False for a device that failed to start; otherwise the result of ConnectWhenHeard for its
    // code.
    bool Connect(devsim::SimDevice* device)
    {
        return device != nullptr && ConnectWhenHeard(*Devices(), device->Code());
    }

    const QString kHeader1 =
        QStringLiteral("The following 1 devices have failed to start sampling:\r\n");
    const QString kClosing = QStringLiteral(
        "\r\nFor more detail about Error Code, please refer to SDK Communication Protocol.");
};

TEST_F(StartSampleResultDialogTest, SensorFormListsEachFailedSensorWithItsState)
{
    devsim::SimDevice* a = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 2));
    devsim::SimDevice* b = Start(devsim::MakeSensorConfig(DeviceType::kElmet, 3));
    ASSERT_TRUE(Connect(a) && Connect(b));
    DeviceLidar* lidarA = Devices()->GetLidar(a->Code());
    DeviceLidar* lidarB = Devices()->GetLidar(b->Code());
    a->PushException(0x100);
    b->SetWorkState(3);
    // Waits until the exception has put A into error state and B reports work state 3, so the
    // dialog reads settled states.
    ASSERT_TRUE(WaitFor(
        [&] { return lidarA->GetState() == DeviceState::kError && lidarB->GetWorkState() == 3; }));

    StartSampleResultDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Warning!"));
    dialog.SetFailedDevices({a->Code(), b->Code()});
    // An error line carries the status code as 0x plus eight zero-padded hex digits and ends with
    // a space before the line end; the header count is 2.
    const QString want =
        QStringLiteral("The following 2 devices have failed to start sampling:\r\n") + a->Code() +
        QStringLiteral(": Error state, error code: 0x%1 \r\n")
            .arg(lidarA->GetStatusCode(), 8, 16, QLatin1Char('0')) +
        b->Code() + QStringLiteral(": Standby state, cannot sample!\r\n") + kClosing;
    EXPECT_EQ(dialog.GetDetailsText(), want);

    // Details open, close and open again: the text once each time.
    auto* details = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_detail"));
    auto* text = dialog.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* area = dialog.findChild<QWidget*>(QStringLiteral("widget_detail"));
    ASSERT_TRUE(details && text && area);
    // The detail area starts hidden and the text edit empty, because the text is filled only on
    // opening.
    EXPECT_FALSE(area->isVisibleTo(&dialog));
    EXPECT_TRUE(text->toPlainText().isEmpty());
    details->click();
    EXPECT_TRUE(area->isVisibleTo(&dialog));
    details->click();
    // Closing hides the area and empties the text, so reopening fills it once instead of appending
    // a second copy.
    EXPECT_FALSE(area->isVisibleTo(&dialog));
    EXPECT_TRUE(text->toPlainText().isEmpty());
    details->click();
    EXPECT_EQ(text->toPlainText().count(QStringLiteral("The following 2 devices")), 1);
    EXPECT_EQ(text->toPlainText().count(a->Code()), 1);
}

TEST_F(StartSampleResultDialogTest, HubFormGoesDownToTheSensorsBehindASingleHub)
{
    devsim::SimDevice* hub =
        Start(devsim::MakeHubConfig(DeviceType::kHub, 4,
                                    {devsim::MakeSubSensorConfig(DeviceType::kArkel, 1, 1),
                                     devsim::MakeSubSensorConfig(DeviceType::kElmet, 2, 1),
                                     devsim::MakeSubSensorConfig(DeviceType::kBrenno, 3, 1)}));
    ASSERT_TRUE(Connect(hub));
    DeviceHub* device = Devices()->GetHub(hub->Code());
    ASSERT_NE(device, nullptr);
    QStringList subs;
    for (const devsim::SubSensorConfig& sub : hub->Config().subSensors) {
        subs.append(sub.code);
    }
    subs.sort();
    // The codes are sorted so each expectation knows its child: the second goes to standby and the
    // third gets a warning status code.
    hub->SetSubSensorStatus(subs[1], 3, 0);
    hub->SetSubSensorStatus(subs[2], 1, 0x40000200u);
    // Waits until the hub's map has all three children in the intended states and the hub itself
    // is normal and working.
    ASSERT_TRUE(WaitFor([&] {
        QMap<QString, HubSubLidarInfo> infos;
        device->GetSubLidarInfos(infos);
        return infos.size() == 3 && infos[subs[1]].workState == 3 &&
               infos[subs[2]].state == DeviceState::kWarning && infos[subs[0]].workState == 1 &&
               device->GetState() == DeviceState::kNormal && device->GetWorkState() == 1;
    }));

    StartSampleResultDialog dialog;
    dialog.SetFailedDevices({hub->Code()});
    // Children appear in code order under a Child lidar details header, and a normal child gets a
    // bare Normal state line.
    EXPECT_EQ(dialog.GetDetailsText(),
              kHeader1 + QStringLiteral("Hub %1: \r\nChild lidar details: \r\n").arg(hub->Code()) +
                  subs[0] + QStringLiteral(": Normal state\r\n") + subs[1] +
                  QStringLiteral(": Standby state, cannot sample!\r\n") + subs[2] +
                  QStringLiteral(": Warning state, error code: 0x40000200 \r\n") + kClosing);

    // A hub in warning: its own line, without a line end before the closing sentence's.
    hub->SetStatusCode(0x40000001u);
    // The hub's own status code now puts the hub in warning.
    ASSERT_TRUE(WaitFor([&] { return device->GetState() == DeviceState::kWarning; }));
    StartSampleResultDialog warned;
    warned.SetFailedDevices({hub->Code()});
    // A hub in warning gets one line with its own code and no child section.
    EXPECT_EQ(warned.GetDetailsText(),
              kHeader1 +
                  QStringLiteral("Hub %1: Warning state, error code: 0x%2 ")
                      .arg(hub->Code())
                      .arg(device->GetStatusCode(), 8, 16, QLatin1Char('0')) +
                  kClosing);
}

}  // namespace
}  // namespace quend::test
