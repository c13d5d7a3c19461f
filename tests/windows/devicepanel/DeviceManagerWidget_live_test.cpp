/*
 * Drives the whole main window against simulated devices on an isolated network, checking what the
 * operator would see rather than single calls. Each test builds a TestCoreBuilder with the panel
 * managers and a status bar printer and opens a ViewerCore in an inner scope. It installs a
 * PanelAnswerer through PromptSeam so prompts are recorded instead of blocking, then adds
 * broadcasting devsim devices. The first test connects a hub from its tree row, plays, and
 * compares framebuffer grabs with NewColouredPixels; the second makes one sensor refuse a command
 * and reads the sampling-result dialog's text. Teardown runs in a fixed order: stop, remove or
 * disconnect devices, destroy windows, clear the answerer, flush deferred deletes, and only after
 * the core's scope ends release the builder.
 */
#include "windows/devicepanel/DeviceManagerWidget.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <vtkRenderWindow.h>

#include "core/StatusBarPrinter.h"
#include "devices/DeviceLidar.h"
#include "devices/device_types.h"
#include "panel_fixture.h"
#include "windows/devicepanel/ControlCenterWindow.h"
#include "windows/devicepanel/DeviceListItemHubWidget.h"
#include "windows/devicepanel/StartSampleResultDialog.h"
#include "windows/mainwindow/PclPlayToolbar.h"
#include "windows/mainwindow/ViewerMainwindow.h"
#include "pointcloud/view/view_widget.h"

namespace quend::test {
namespace {

// Upper bound, in milliseconds, for each WaitFor and for the window exposure before the step
// fails.
constexpr int kWaitMs = 20000;

// Pixels that are clearly coloured (not grey, not the dark blue background) and were not so in
// before: the points drawn since.
int NewColouredPixels(const QImage& before, const QImage& after)
{
    // Only the area both images share is scanned, so a resize between the grabs cannot read past
    // either image.
    int count = 0;
    for (int y = 0; y < after.height() && y < before.height(); ++y) {
        for (int x = 0; x < after.width() && x < before.width(); ++x) {
            const QColor c = after.pixelColor(x, y);
            // Spread is the largest channel minus the smallest, so greys come out near 0.
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            // Example: (200,100,40) has spread 160 and red above 80, so it counts; (30,30,120) has
            // spread 90 but neither red nor green above 80, so the dark blue background is left
            // out.
            const bool coloured = spread > 80 && (c.red() > 80 || c.green() > 80);
            // A pixel that already had this exact colour before sampling is not counted, so
            // coloured parts of the empty scene add nothing.
            if (coloured && before.pixelColor(x, y) != c) {
                ++count;
            }
        }
    }
    return count;
}

// A hub with three sensors: the operator ticks the hub row's switch in the main window's device
// panel, starts sampling with the Play action, and the sensors' points reach the 3D view.
TEST(DeviceManagerWidgetLiveTest, HubConnectedFromItsRowShowsItsSensorsPointsInTheView)
{
    // The simulated devices broadcast on the network, so the test runs only when that network is
    // isolated.
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    TestCoreBuilder builder;
    AddPanelManagers(builder).Add<StatusBarPrinter>();
    {
        // The core lives in this inner scope so that it is destroyed before builder.Release() at
        // the end.
        ViewerCore core(&builder);
        PanelAnswerer answerer;
        // From here on, message boxes go into answerer.messages; the test expects that list to
        // stay empty.
        PromptSeam::SetAnswerer(&answerer);
        devsim::DevSim sim;
        devsim::DeviceConfig hubConfig =
            devsim::MakeHubConfig(DeviceType::kHub, 7,
                                  {devsim::MakeSubSensorConfig(DeviceType::kArkel, 1, 1),
                                   devsim::MakeSubSensorConfig(DeviceType::kElmet, 4, 1),
                                   devsim::MakeSubSensorConfig(DeviceType::kBrenno, 7, 1)});
        hubConfig.broadcastIntervalMs = kBroadcastMs;
        // At 20000 points per second, the status count passes 1000 after about 50 ms of sampling,
        // far inside kWaitMs.
        hubConfig.pointsPerSecond = 20000;
        devsim::SimDevice* hub = sim.Add(hubConfig);
        // Add returns null when the simulator cannot start the device; LastError then holds the
        // reason.
        ASSERT_NE(hub, nullptr) << sim.LastError().toStdString();

        auto window = std::make_unique<ViewerMainwindow>();
        window->resize(1200, 750);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
        auto* view = window->findChild<ViewWidget*>(QStringLiteral("vtk_widget"));
        auto* status = window->findChild<QLabel*>(QStringLiteral("label_status_1"));
        auto* toolbar = window->findChild<PclPlayToolbar*>();
        ASSERT_TRUE(view && status && toolbar);
        // The panel in the main window's "Device Manager" dock.
        ControlCenterWindow* panel = window->findChild<ControlCenterWindow*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        auto* tree = panel->findChild<QTreeWidget*>(QStringLiteral("treeWidget_device"));
        auto* hubView = panel->findChild<QRadioButton*>(QStringLiteral("radioButton_hub"));
        ASSERT_TRUE(tree && hubView);
        // The scene is rendered once before anything connects, so 'before' holds the empty view
        // that later grabs are compared with.
        view->renderWindow()->Render();
        const QImage before = view->grabFramebuffer();

        hubView->click();
        // In hub view only the hub is a top-level row; its sensors become child items once it is
        // connected.
        ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() == 1; }, kWaitMs));
        auto* row =
            qobject_cast<DeviceListItemHubWidget*>(tree->itemWidget(tree->topLevelItem(0), 0));
        ASSERT_NE(row, nullptr);
        row->findChild<QCheckBox*>(QStringLiteral("checkBox_is_connected"))->click();
        // The switch connects at once, but the three sub-sensor rows arrive later, hence the wait
        // for childCount 3.
        ASSERT_TRUE(row->IsConnected());
        ASSERT_TRUE(WaitFor([&] { return tree->topLevelItem(0)->childCount() == 3; }, kWaitMs));

        auto* play = toolbar->findChild<QAction*>(QStringLiteral("actionPlay"));
        ASSERT_NE(play, nullptr);
        // Play must already be enabled here; triggering it starts sampling, checked through both
        // the toolbar and the device manager.
        ASSERT_TRUE(play->isEnabled());
        play->trigger();
        ASSERT_TRUE(toolbar->IsPlaying());
        EXPECT_TRUE(builder.Devices()->IsSampling());

        int points = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                const QString text = status->text();
                // The status reads "points: N"; mid(8) skips that 8-character prefix, so "points:
                // 1532" gives 1532 and any other text gives 0.
                points = text.startsWith(QStringLiteral("points: ")) ? text.mid(8).toInt() : 0;
                return points > 1000;
            },
            kWaitMs))
            << status->text().toStdString();
        int coloured = 0;
        QImage after;
        // This wait is not asserted: the images are saved first and the EXPECT_GT below does the
        // check, so the pictures exist even when it fails.
        WaitFor(
            [&] {
                view->renderWindow()->Render();
                after = view->grabFramebuffer();
                coloured = NewColouredPixels(before, after);
                return coloured > 200;
            },
            kWaitMs);
        after.save(
            QStringLiteral(QUEND_DEVICEPANEL_TEST_OUTPUT_DIR "/device_panel_hub_points.png"));
        panel->grab().save(
            QStringLiteral(QUEND_DEVICEPANEL_TEST_OUTPUT_DIR "/device_panel_hub_rows.png"));
        EXPECT_GT(coloured, 200) << "coloured points in the view";
        EXPECT_TRUE(answerer.messages.empty());

        // A second trigger of the same action stops playing and sampling.
        play->trigger();
        EXPECT_FALSE(toolbar->IsPlaying() || builder.Devices()->IsSampling());
        int error = 0;
        builder.Devices()->RemoveDevice(hub->Code(), error);
        window->close();
        window.reset();
        PromptSeam::SetAnswerer(nullptr);
        // The window is gone and the answerer removed; deleteLater'd objects are destroyed now,
        // while the core still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    builder.Release();
}

// A sensor refuses to start: the Play action stops every device again and shows the
// sampling-result dialog with the refusing sensor's state.
TEST(DeviceManagerWidgetLiveTest, ARefusedStartShowsTheSamplingResultDialog)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    TestCoreBuilder builder;
    AddPanelManagers(builder).Add<StatusBarPrinter>();
    {
        ViewerCore core(&builder);
        PanelAnswerer answerer;
        QString details;
        // Every dialog shown during the test comes here; the sampling-result dialog's details are
        // kept, and returning 0 closes it.
        answerer.answerDialog = [&details](QDialog* dialog) {
            if (auto* result = qobject_cast<StartSampleResultDialog*>(dialog)) {
                details = result->GetDetailsText();
            }
            return 0;
        };
        PromptSeam::SetAnswerer(&answerer);
        devsim::DevSim sim;
        devsim::DeviceConfig good = devsim::MakeSensorConfig(DeviceType::kArkel, 2);
        devsim::DeviceConfig bad = devsim::MakeSensorConfig(DeviceType::kElmet, 3);
        good.broadcastIntervalMs = bad.broadcastIntervalMs = kBroadcastMs;
        // The test later waits until the connected lidar reports this same work state before it
        // plays.
        bad.workState = 3;
        devsim::SimDevice* refusing = sim.Add(bad);
        ASSERT_TRUE(sim.Add(good) && refusing);
        // Only the refusing device gets this fault: it answers command set 0, id 0x04, with return
        // code 1.
        devsim::FaultRule refuse;
        refuse.kind = devsim::FaultKind::ReturnCode;
        refuse.cmdSet = 0;
        refuse.cmdId = 0x04;
        refuse.returnCode = 1;
        refusing->AddFault(refuse);

        // Here the panel and the toolbar stand alone, without the main window.
        auto panel = std::make_unique<ControlCenterWindow>();
        PclPlayToolbar toolbar;
        auto* tree = panel->findChild<QTreeWidget*>(QStringLiteral("treeWidget_device"));
        ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() == 2; }, kWaitMs));
        panel->findChild<QAction*>(QStringLiteral("actionConnectAll"))->trigger();
        // Connect All has connected both sensors by the time the trigger returns.
        ASSERT_EQ(builder.Devices()->GetDeviceCount(), 2);
        ASSERT_TRUE(WaitFor(
            [&] { return builder.Devices()->GetLidar(refusing->Code())->GetWorkState() == 3; },
            kWaitMs));

        toolbar.findChild<QAction*>(QStringLiteral("actionPlay"))->trigger();
        // One refusal is enough: neither the toolbar nor the device manager is left sampling.
        EXPECT_FALSE(toolbar.IsPlaying() || builder.Devices()->IsSampling());
        // The expected text counts one failed device, names the refusing code and uses CRLF line
        // breaks.
        EXPECT_EQ(details.toStdString(),
                  ("The following 1 devices have failed to start sampling:\r\n" + refusing->Code() +
                   ": Standby state, cannot sample!\r\n\r\nFor more detail about Error Code, "
                   "please refer to SDK Communication Protocol.")
                      .toStdString());

        // Devices are disconnected before the panel is destroyed and the answerer removed.
        panel->findChild<QAction*>(QStringLiteral("actionDisconnectAll"))->trigger();
        panel.reset();
        PromptSeam::SetAnswerer(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    builder.Release();
}

}  // namespace
}  // namespace quend::test
