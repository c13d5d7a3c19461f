/*
 * Checks the external-parameter calibration tool end to end in the main window against one
 * simulated sensor on an isolated network. The sensor is added to the device manager and played
 * until the status shows points, then stopped. The tool's dock is opened and calibration started
 * on the frames still held. Once the view holds still, a coarse dial turn must change the y cell
 * to pose.y + 3.0 and move the cloud, measured with ChangedPixels. Hiding the dock again must end
 * calibration in both the tool and the live module; teardown follows the same order as the other
 * live tests.
 */
#include "windows/devicepanel/ExternalParamWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDial>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <vtkRenderWindow.h>

#include "core/StatusBarPrinter.h"
#include "devices/device_types.h"
#include "panel_fixture.h"
#include "windows/mainwindow/PclPlayToolbar.h"
#include "windows/mainwindow/ViewerMainwindow.h"
#include "pointcloud/view/view_widget.h"

namespace quend::test {
namespace {

// Upper bound, in milliseconds, for each wait and for the window exposure.
constexpr int kWaitMs = 20000;

// Counts every pixel that differs between the grabs, in any colour, over the area both images
// share.
int ChangedPixels(const QImage& before, const QImage& after)
{
    int count = 0;
    for (int y = 0; y < after.height() && y < before.height(); ++y) {
        for (int x = 0; x < after.width() && x < before.width(); ++x) {
            count += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

// In the main window: a sensor sampled, then calibrated; turning the coarse dial on its y cell
// moves its calibration cloud in the 3D view. Hiding the tool's dock ends the calibration.
TEST(ExternalParamWindowLiveTest, ADialMovesTheSensorsCalibrationCloud)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    TestCoreBuilder builder;
    AddPanelManagers(builder).Add<StatusBarPrinter>();
    {
        ViewerCore core(&builder);
        // The device manager gets the fixture's loaded-machine link timing before any device is
        // added.
        builder.Devices()->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        PanelAnswerer answerer;
        PromptSeam::SetAnswerer(&answerer);
        devsim::DevSim sim;
        devsim::DeviceConfig config = devsim::MakeSensorConfig(DeviceType::kArkel, 2);
        config.broadcastIntervalMs = kBroadcastMs;
        config.pointsPerSecond = 20000;
        devsim::SimDevice* sensor = sim.Add(config);
        ASSERT_NE(sensor, nullptr) << sim.LastError().toStdString();

        auto window = std::make_unique<ViewerMainwindow>();
        window->resize(1200, 750);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
        auto* view = window->findChild<ViewWidget*>(QStringLiteral("vtk_widget"));
        auto* status = window->findChild<QLabel*>(QStringLiteral("label_status_1"));
        auto* toolbar = window->findChild<PclPlayToolbar*>();
        auto* tool = window->findChild<ExternalParamWindow*>();
        auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dockWidget_external_tool"));
        auto* showTool =
            window->findChild<QAction*>(QStringLiteral("action_toolbar_external_tool"));
        ASSERT_TRUE(view && status && toolbar && tool && dock && showTool);

        // AddDevice is retried inside the wait until it returns 1; error is reset on each try.
        ASSERT_TRUE(WaitFor(
            [&] {
                int error = 0;
                return builder.Devices()->AddDevice(sensor->Code(), error) == 1;
            },
            kWaitMs));
        auto* play = toolbar->findChild<QAction*>(QStringLiteral("actionPlay"));
        ASSERT_NE(play, nullptr);
        play->trigger();
        ASSERT_TRUE(toolbar->IsPlaying());
        ASSERT_TRUE(WaitFor(
            [&] {
                const QString text = status->text();
                // Parsed as in the status text "points: N": the 8-character prefix is skipped, and
                // sampling counts once N passes 1000.
                return text.startsWith(QStringLiteral("points: ")) && text.mid(8).toInt() > 1000;
            },
            kWaitMs));
        play->trigger();
        ASSERT_FALSE(builder.Devices()->IsSampling());

        // Started at once after the stop: the frames sampled last stay in the live window.
        showTool->trigger();
        ASSERT_TRUE(dock->isVisible());
        tool->findChild<QAction*>(QStringLiteral("actioncali_control"))->trigger();
        // On failure, the last recorded prompt shows why calibration did not start.
        ASSERT_TRUE(tool->IsCalibrating())
            << (answerer.messages.empty() ? std::string()
                                          : answerer.messages.back().text.toStdString());
        auto* table = tool->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        // The table has one row, for the one connected sensor.
        ASSERT_EQ(table->rowCount(), 1);

        // Each frame first processes pending events, so a fresh scene is rendered before it is
        // grabbed.
        auto frame = [&] {
            QCoreApplication::processEvents();
            view->renderWindow()->Render();
            return view->grabFramebuffer();
        };
        // The calibration cloud is drawn once the module has built it.
        QImage before;
        // Waits until the calibration cloud is counted in the status, keeping the latest grab.
        ASSERT_TRUE(WaitFor(
            [&] {
                before = frame();
                return status->text().startsWith(QStringLiteral("points: ")) &&
                       status->text().mid(8).toInt() > 0;
            },
            kWaitMs));
        // Selects the y cell of the sensor's row, the cell the dial will change.
        table->item(0, 5)->setSelected(true);
        // The view holds still: no frame of the stopped stream reaches it any more.
        ASSERT_TRUE(WaitFor(
            [&] {
                const QImage last = before;
                before = frame();
                return before == last;
            },
            kWaitMs));
        tool->findChild<QDial*>(QStringLiteral("dial_coarse"))->setValue(60);
        const double y = config.pose.y + 3.0;
        // The cell shows the new y with three decimals: for pose.y 1.0 it must read
        // FormatValue(4.0, 3).
        EXPECT_EQ(table->item(0, 5)->text(), ExternalParamWindow::FormatValue(y, 3));
        QImage after;
        int changed = 0;
        // Not asserted here: the images are saved first, and the EXPECT_GT below does the check.
        WaitFor(
            [&] {
                after = frame();
                changed = ChangedPixels(before, after);
                return changed > 200;
            },
            kWaitMs);
        after.save(
            QStringLiteral(QUEND_DEVICEPANEL_TEST_OUTPUT_DIR "/calibration_in_progress.png"));
        tool->grab().save(
            QStringLiteral(QUEND_DEVICEPANEL_TEST_OUTPUT_DIR "/calibration_window.png"));
        EXPECT_GT(changed, 200) << "the cloud moved in the view";

        // Triggering the same action again hides the dock, which ends calibration in the tool and
        // in the live module.
        showTool->trigger();
        EXPECT_FALSE(dock->isVisible());
        EXPECT_FALSE(tool->IsCalibrating());
        EXPECT_FALSE(builder.Live()->IsCalibrating());

        int error = 0;
        builder.Devices()->RemoveDevice(sensor->Code(), error);
        window->close();
        window.reset();
        PromptSeam::SetAnswerer(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    builder.Release();
}

}  // namespace
}  // namespace quend::test
