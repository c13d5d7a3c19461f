/*
 * Starts five simulated sensors on an isolated network and builds a core with adapter, device,
 * proxy and sensor-model managers, the last built over model files loaded from the program
 * directory. The test waits until every sensor is heard, then adds each and waits until each proxy
 * knows its extrinsic pose. It then opens the Lidar Visualizer dock. There it expects three
 * models, because the three sensors whose codes end 01, 02 and 03 show under one name ending X.
 * Each model must have the expected number of field-of-view groups, sit at its sensor's pose, and
 * show those groups. The devices are removed while the window and core still exist.
 */
#include <functional>
#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkRenderWindow.h>

#include <gtest/gtest.h>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "core/ViewerCore.h"
#include "device_links.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "lidar_visualizer/LidarObjIniter.h"
#include "lidar_visualizer/LidarObjManager.h"
#include "lidar_visualizer/LidarObjOperator.h"
#include "lidar_visualizer/LidarVisualizer.h"
#include "lidar_visualizer/ui/LidarVisualizerWidget.h"
#include "windows/mainwindow/ViewerMainwindow.h"
#include "TestCoreBuilder.h"
#include "wait_for.h"

namespace {

// Simulated sensors and their broadcasts take a while to be heard and drawn.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000)
{
    // Defaults to 20 s.
    return quend::test::WaitFor(done, timeoutMs);
}

devsim::DeviceConfig Sensor(int type, int lastOctet, const char* code, ExtrinsicPose pose)
{
    // Starts from the helper's config for this type and address octet. The code is replaced only
    // when one is given; otherwise the helper's own code stays.
    devsim::DeviceConfig config = devsim::MakeSensorConfig(type, lastOctet);
    if (code != nullptr) {
        config.code = QString::fromLatin1(code);
    }
    // The last three pose values are later compared with the model's position as x, y and z.
    config.pose = pose;
    config.broadcastIntervalMs = 100;
    config.pointsPerSecond = 1000;
    return config;
}

// The simulated sensors connect and the "Lidar Visualizer" command shows them as their models:
// an Arkel, a Brenno, and the three sensors of one Castra unit as one model.
TEST(ViewerMainwindowSensorModelSimTest, ConnectedSensorsShowAsTheirModelsWithTheirFields)
{
    // The test stops at once unless the network is isolated, since the simulated sensors broadcast
    // on it.
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    const std::vector<devsim::DeviceConfig> configs = {
        Sensor(1, 2, nullptr, {0, 0, 0, 2.0f, 1.0f, 0.5f}),
        Sensor(6, 3, nullptr, {0, 0, 90, -1.0f, 2.0f, 1.0f}),
        Sensor(1, 4, "1LVDG1234567801", {0, 0, -45, 1.0f, -2.0f, 0.3f}),
        Sensor(1, 5, "1LVDG1234567802", {0, 0, -45, 1.0f, -2.0f, 0.3f}),
        Sensor(1, 6, "1LVDG1234567803", {0, 0, -45, 1.0f, -2.0f, 0.3f}),
    };
    for (const devsim::DeviceConfig& config : configs) {
        ASSERT_NE(sim.Add(config), nullptr) << sim.LastError().toStdString();
    }
    // Devices, their proxies and the sensor-model manager over the shipped model files, which
    // outlive it.
    LidarObjIniter models{QStringLiteral(QUEND_PROGRAM_DIR)};
    quend::test::TestCoreBuilder builder;
    builder.Add<NetworkAdapterInfoManager>()
        .Add<DeviceManager>(300)
        .Add<LidarProxyManager>()
        .Make<LidarObjManager>([&models] {
            models.LoadModels();
            return new LidarObjManager(
                [&models](int type) { return models.GetModelRegistry(type); });
        });
    {
        ViewerCore core(&builder);
        ViewerMainwindow window;
        window.resize(1200, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* widget = window.findChild<LidarVisualizerWidget*>();
        ASSERT_NE(widget, nullptr);

        DeviceManager* devices = builder.Devices();
        devices->SetLinkTiming(quend::test::LoadedMachineLinkTiming());
        // Each configured code must appear among the codes the prober has heard before any device
        // is added.
        ASSERT_TRUE(WaitFor([&] {
            QStringList heard;
            devices->GetDeviceProber()->GetDeviceCodes(heard);
            for (const devsim::DeviceConfig& config : configs) {
                if (!heard.contains(config.code)) {
                    return false;
                }
            }
            return true;
        }));
        for (const devsim::DeviceConfig& config : configs) {
            int error = 0;
            // Adding must return 1 for each sensor; error receives a code on failure.
            ASSERT_EQ(devices->AddDevice(config.code, error), 1) << config.code.toStdString();
        }
        // Models are placed at each sensor's extrinsic pose, so the dock is opened only after
        // every proxy exists and knows its pose.
        ASSERT_TRUE(WaitFor([&] {
            for (const devsim::DeviceConfig& config : configs) {
                LidarProxy* proxy = builder.Proxies()->GetProxy(config.code);
                if (proxy == nullptr || !proxy->IsExtrinsicKnown()) {
                    return false;
                }
            }
            return true;
        }));

        window.findChild<QAction*>(QStringLiteral("action_lidar_visualizer"))->trigger();
        auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock_lidar_visualizer"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
        // Three names for five sensors, because the three codes ending 01 to 03 share one name.
        ASSERT_TRUE(WaitFor([&] { return widget->GetShownNames().size() == 3; }))
            << widget->GetShownNames().join(',').toStdString();
        const QString arkel = configs[0].code;
        const QString brenno = configs[1].code;
        // Added in ascending name order.
        EXPECT_EQ(widget->GetShownNames().join(',').toStdString(),
                  QStringList({QStringLiteral("1LVDG123456780X"), arkel, brenno})
                      .join(',')
                      .toStdString());

        auto* vtkWidget = static_cast<QVTKOpenGLNativeWidget*>(widget->GetVtkWidget());
        // The rows below expect every field-of-view group visible after this key press.
        QTest::keyClick(vtkWidget, Qt::Key_G);
        const struct {
            QString name;
            int fovGroups;
            size_t config;
        } rows[] = {{arkel, 1, 0}, {brenno, 1, 1}, {QStringLiteral("1LVDG123456780X"), 3, 2}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name.toStdString());
            LidarObjOperator* op = widget->GetVisualizer()->GetLidarObj(row.name.toStdString());
            ASSERT_NE(op, nullptr);
            EXPECT_EQ(op->GetKind().fovGroupCount, row.fovGroups);
            const ExtrinsicPose& pose = configs[row.config].pose;
            // The model's last actor must sit at the pose translation within 1e-3.
            const double* at = op->GetModelActors()->GetLastActor()->GetPosition();
            EXPECT_NEAR(at[0], pose.x, 1e-3);
            EXPECT_NEAR(at[1], pose.y, 1e-3);
            EXPECT_NEAR(at[2], pose.z, 1e-3);
            for (int group = 0; group < row.fovGroups; ++group) {
                EXPECT_TRUE(op->GetFovActors(group)->GetLastActor()->GetVisibility()) << group;
            }
        }
        vtkWidget->renderWindow()->Render();
        const QImage image = vtkWidget->grabFramebuffer();
        ASSERT_FALSE(image.isNull());
        image.save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR
                                  "/lidar_visualizer_simulated_sensors.png"));

        // Removed while the core and window are alive; the error codes are not checked.
        for (const devsim::DeviceConfig& config : configs) {
            int error = 0;
            devices->RemoveDevice(config.code, error);
        }
        window.close();
    }
}

}  // namespace
