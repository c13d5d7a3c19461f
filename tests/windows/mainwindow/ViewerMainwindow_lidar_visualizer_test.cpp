/*
 * Checks the sensor-model command. Its fixture repeats the main window one, and also registers the
 * live proxy manager and a sensor-model manager built from the model files in the program folder.
 * The test inserts posed proxies directly, opens the dock, and verifies each model's position, its
 * field-of-view groups, the dock's placement and the widget's removal when the window closes.
 * PosedProxy supplies a device type and a pose marked as known without any real device.
 */
#include <memory>

#include <QAction>
#include <QDockWidget>
#include <QImage>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkRenderWindow.h>

#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "lidar_visualizer/LidarObjIniter.h"
#include "lidar_visualizer/LidarObjManager.h"
#include "lidar_visualizer/LidarObjOperator.h"
#include "lidar_visualizer/LidarVisualizer.h"
#include "lidar_visualizer/ui/LidarVisualizerWidget.h"
#include "ViewerMainwindow_fixture.h"

namespace {

using mainwindow_test::AddWindowManagers;
using mainwindow_test::RecordingDesktop;
using mainwindow_test::ScriptedAnswerer;
using mainwindow_test::TestCoreBuilder;

// A connected sensor whose pose has arrived, as the proxy manager hands it out.
class PosedProxy : public LidarProxy {
public:
    // Marking the pose as known lets the visualizer place the sensor at once.
    PosedProxy(const QString& code, int32_t type, const ExtrinsicPose& pose) : LidarProxy(code)
    {
        SetDeviceType(type);
        SetExtrinsicPose(pose);
        SetExtrinsicKnown();
    }
    int MsgUpdateRawDataHandle() override { return StoreRawDataCount(-1); }
};

// Fills only yaw and position. Every other pose field keeps its default.
ExtrinsicPose Pose(float yaw, float x, float y, float z)
{
    ExtrinsicPose pose;
    pose.yaw = yaw;
    pose.x = x;
    pose.y = y;
    pose.z = z;
    return pose;
}

class ViewerMainwindowSensorModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        PromptSeam::SetAnswerer(&m_answerer);
        DesktopOpener::SetHandler(&m_desktop);
        // The live sensors' proxy manager and the sensor-model manager over the shipped model
        // files.
        AddWindowManagers(m_builder, m_root.path())
            .Add<LidarProxyManager>()
            .Make<LidarObjManager>([this] {
                // The model files are loaded when the builder makes the manager. The manager then
                // looks up each sensor type's registry through the captured initialiser.
                m_models.LoadModels();
                return new LidarObjManager(
                    [this](int type) { return m_models.GetModelRegistry(type); });
            });
        m_core = std::make_unique<ViewerCore>(&m_builder);
    }
    void TearDown() override
    {
        DesktopOpener::SetHandler(nullptr);
        PromptSeam::SetAnswerer(nullptr);
    }

    QTemporaryDir m_root;
    ScriptedAnswerer m_answerer;
    RecordingDesktop m_desktop;
    // Declared before m_builder, so it outlives the manager whose lookup lambda captures it.
    LidarObjIniter m_models{QStringLiteral(QUEND_PROGRAM_DIR)};
    TestCoreBuilder m_builder;
    std::unique_ptr<ViewerCore> m_core;
};

TEST_F(ViewerMainwindowSensorModelTest, CommandShowsTheSensorsAtTheirPosesWithTheirFields)
{
    ViewerMainwindow window;
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* widget = window.findChild<LidarVisualizerWidget*>();
    ASSERT_NE(widget, nullptr);
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock_lidar_visualizer"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->widget(), widget);

    // An Arkel, a Brenno and the three sensors of one Castra unit connect while the dock is
    // hidden.
    LidarProxyManager* proxies = m_builder.Proxies();
    // Proxies are inserted and the change signal emitted while the dock is hidden, and nothing may
    // be shown until the command opens the dock.
    proxies->InsertProxy(std::make_unique<PosedProxy>("0TFDFG700601881", 1, Pose(0, 2, 1, 0.5f)));
    proxies->InsertProxy(std::make_unique<PosedProxy>("3GGDJ6K00100101", 6, Pose(90, -1, 2, 1)));
    for (const char* code : {"1LVDG1234567801", "1LVDG1234567802", "1LVDG1234567803"}) {
        proxies->InsertProxy(std::make_unique<PosedProxy>(code, 1, Pose(-45, 1, -2, 0.3f)));
    }
    emit proxies->MsgLidarProxyExtrinsicChanged();
    EXPECT_TRUE(widget->GetShownNames().isEmpty());

    window.findChild<QAction*>(QStringLiteral("action_lidar_visualizer"))->trigger();
    ASSERT_TRUE(dock->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
    // The three sensors of one unit appear as a single entry with three field-of-view groups, and
    // the entries come out in sorted order.
    EXPECT_EQ(widget->GetShownNames(),
              (QStringList{"0TFDFG700601881", "1LVDG123456780X", "3GGDJ6K00100101"}));
    struct Row {
        const char* name;
        int fovGroups;
        double x, y, z;
    };
    const Row kRows[] = {{"0TFDFG700601881", 1, 2, 1, 0.5},
                         {"1LVDG123456780X", 3, 1, -2, double(0.3f)},
                         {"3GGDJ6K00100101", 1, -1, 2, 1}};
    auto* vtkWidget = static_cast<QVTKOpenGLNativeWidget*>(widget->GetVtkWidget());
    QTest::keyClick(vtkWidget, Qt::Key_G);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        LidarObjOperator* op = widget->GetVisualizer()->GetLidarObj(row.name);
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(op->GetKind().fovGroupCount, row.fovGroups);
        // The last model actor is taken as the body that carries the pose's position.
        vtkActor* body = op->GetModelActors()->GetLastActor();
        ASSERT_NE(body, nullptr);
        const double* at = body->GetPosition();
        EXPECT_NEAR(at[0], row.x, 1e-6);
        EXPECT_NEAR(at[1], row.y, 1e-6);
        EXPECT_NEAR(at[2], row.z, 1e-6);
        for (int group = 0; group < row.fovGroups; ++group) {
            vtkActor* fov = op->GetFovActors(group)->GetLastActor();
            ASSERT_NE(fov, nullptr);
            // Every field-of-view group of a sensor must be visible, not only the first.
            EXPECT_TRUE(fov->GetVisibility()) << group;
        }
    }

    vtkWidget->renderWindow()->Render();
    const QImage image = vtkWidget->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    image.save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/lidar_visualizer_dock.png"));

    // The dock sits on the 3D view's top-left corner.
    auto* view = window.findChild<QWidget*>(QStringLiteral("vtk_widget"));
    // The dock's geometry is compared in screen coordinates, so the view's top-left corner is
    // mapped to global coordinates first.
    EXPECT_EQ(dock->geometry().topLeft(), window.mapToGlobal(view->geometry().topLeft()));

    window.findChild<QAction*>(QStringLiteral("action_lidar_visualizer"))->trigger();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_TRUE(window.close());
    // Closing the window must leave no visualizer widget among its children.
    EXPECT_EQ(window.findChild<LidarVisualizerWidget*>(), nullptr);
}

}  // namespace
