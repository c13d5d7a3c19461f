/*
 * Tests the lidar view widget against proxies made on the fly. The fixture loads the models,
 * installs a LidarObjManager that looks up models by device type, and builds the widget.
 * SetSensors replaces the live proxies and emits the change signal, to which the shown widget
 * reacts by rebuilding its sensor objects. Tests cover the widget's structure, refreshes before
 * and after showing, name order and kept state across refreshes, and the G key's field-of-view
 * toggle with a rendered check of the background.
 */
#include "lidar_visualizer/ui/LidarVisualizerWidget.h"

#include <memory>

#include <gtest/gtest.h>

#include <QImage>
#include <QStackedWidget>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "lidar_visualizer/LidarObjIniter.h"
#include "lidar_visualizer/LidarObjManager.h"
#include "lidar_visualizer/LidarObjOperator.h"
#include "lidar_visualizer/LidarVisualizer.h"

namespace {

// A proxy whose type and pose are set at construction and whose extrinsic pose is marked known.
class ScriptedProxy : public LidarProxy {
public:
    ScriptedProxy(const QString& code, int32_t type, const ExtrinsicPose& pose) : LidarProxy(code)
    {
        SetDeviceType(type);
        SetExtrinsicPose(pose);
        SetExtrinsicKnown();
    }
    int MsgUpdateRawDataHandle() override { return StoreRawDataCount(-1); }
};

// Only x, y, z and yaw are set; the other fields keep ExtrinsicPose's defaults.
ExtrinsicPose Pose(float x, float y, float z, float yaw = 0)
{
    ExtrinsicPose pose;
    pose.x = x;
    pose.y = y;
    pose.z = z;
    pose.yaw = yaw;
    return pose;
}

class LidarVisualizerWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Models are loaded before the manager whose lookup reads them; the lambda captures this,
        // and m_models is declared before m_manager so it outlives it.
        m_models.LoadModels();
        m_manager = std::make_unique<LidarObjManager>(
            [this](int type) { return m_models.GetModelRegistry(type); });
        ASSERT_EQ(LidarObjManager::GetInstance(), m_manager.get());
        m_widget = std::make_unique<LidarVisualizerWidget>();
        m_widget->resize(400, 400);
    }
    // The widget is destroyed first, while the proxies, models and manager still exist.
    void TearDown() override { m_widget.reset(); }

    // The live sensors become exactly these (Arkels unless a type is given).
    void SetSensors(std::initializer_list<std::pair<const char*, ExtrinsicPose>> sensors,
                    int32_t type = 1)
    {
        // Every existing proxy is removed before the new ones are inserted.
        for (const QString& code : m_proxies.GetCodes()) {
            m_proxies.RemoveProxy(code);
        }
        for (const auto& sensor : sensors) {
            m_proxies.InsertProxy(
                std::make_unique<ScriptedProxy>(sensor.first, type, sensor.second));
        }
        // The signal is what makes a shown widget refresh; the tests read new names right after
        // this call.
        emit m_proxies.MsgLidarProxyChanged();
    }

    void Show()
    {
        m_widget->show();
        // Waits up to 30 seconds for the window to appear; refreshes do nothing before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_widget.get(), 30000));
    }

    vtkActor* Fov(const char* name) const
    {
        // Returns the last FOV actor of channel 0, or null when the name has no object.
        LidarObjOperator* op = m_widget->GetVisualizer()->GetLidarObj(name);
        return op != nullptr ? op->GetFovActors(0)->GetLastActor() : nullptr;
    }

    LidarProxyManager m_proxies;
    // The program folder comes from a compile definition.
    LidarObjIniter m_models{QStringLiteral(QUEND_PROGRAM_DIR)};
    std::unique_ptr<LidarObjManager> m_manager;
    std::unique_ptr<LidarVisualizerWidget> m_widget;
};

TEST_F(LidarVisualizerWidgetTest, IsAFramelessViewOnTheGradient)
{
    EXPECT_TRUE(m_widget->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(m_widget->sizeHint(), QSize(600, 400));
    EXPECT_EQ(m_widget->objectName(), QStringLiteral("lidar_visualizer_widget"));
    auto* stack = m_widget->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->count(), 1);
    auto* vtkWidget = qobject_cast<QVTKOpenGLNativeWidget*>(stack->widget(0));
    ASSERT_NE(vtkWidget, nullptr);
    EXPECT_EQ(vtkWidget, m_widget->GetVtkWidget());
    vtkRenderer* renderer = vtkWidget->renderWindow()->GetRenderers()->GetFirstRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->GetGradientBackground());
    EXPECT_EQ(renderer->GetBackground()[2], 0.0);
    // The blue parts of the gradient's two colors, 0 and 0.2, which the rendered check in the G
    // key test relies on.
    EXPECT_EQ(renderer->GetBackground2()[2], 0.2);
    EXPECT_TRUE(m_widget->GetShownNames().isEmpty());
    EXPECT_FALSE(m_widget->IsFovShown());
}

TEST_F(LidarVisualizerWidgetTest, HiddenRefreshDoesNothingUntilShown)
{
    // Inserted with ...882 first, yet the shown names below come out sorted.
    SetSensors({{"0TFDFG700601882", Pose(1, 0, 0.5)}, {"0TFDFG700601881", Pose(2, 1, 1)}});
    m_widget->RefreshLidarObjs();
    EXPECT_TRUE(m_widget->GetShownNames().isEmpty());
    EXPECT_EQ(m_widget->GetVisualizer()->GetLidarObj("0TFDFG700601881"), nullptr);

    Show();
    m_widget->RefreshLidarObjs();
    EXPECT_EQ(m_widget->GetShownNames(), (QStringList{"0TFDFG700601881", "0TFDFG700601882"}));
    LidarObjOperator* op = m_widget->GetVisualizer()->GetLidarObj("0TFDFG700601881");
    ASSERT_NE(op, nullptr);
    const double* at = op->GetModelActors()->GetLastActor()->GetPosition();
    // The model actor sits at the pose's x, y and z.
    EXPECT_EQ(std::vector<double>(at, at + 3), (std::vector<double>{2, 1, 1}));
}

TEST_F(LidarVisualizerWidgetTest, RefreshKeepsStayingNamesFirstAndAddsNewOnesInOrder)
{
    Show();
    SetSensors({{"C", Pose(1, 0, 0)}, {"E", Pose(0, 1, 0)}});
    ASSERT_EQ(m_widget->GetShownNames(), (QStringList{"C", "E"}));
    LidarObjOperator* c = m_widget->GetVisualizer()->GetLidarObj("C");
    m_widget->GetVisualizer()->SetLidarObjFovVisible("C", true);

    // C stays and is listed first; the new names A and F follow sorted, though F was inserted
    // before A; E goes.
    SetSensors({{"F", Pose(0, 0, 0)}, {"C", Pose(3, 0, 0)}, {"A", Pose(0, 0, 0)}});

    EXPECT_EQ(m_widget->GetShownNames(), (QStringList{"C", "A", "F"}));
    EXPECT_EQ(m_widget->GetVisualizer()->GetLidarObj("E"), nullptr) << "a leaving name goes";
    EXPECT_EQ(m_widget->GetVisualizer()->GetLidarObj("C"), c) << "a staying name is not rebuilt";
    EXPECT_EQ(c->GetModelActors()->GetLastActor()->GetPosition()[0], 3.0) << "but posed again";
    EXPECT_TRUE(Fov("C")->GetVisibility()) << "and keeps its FOV state";
    EXPECT_FALSE(Fov("A")->GetVisibility());
}

TEST_F(LidarVisualizerWidgetTest, GKeyTogglesEveryFovAndStillReachesTheView)
{
    Show();
    QWidget* vtkWidget = m_widget->GetVtkWidget();
    int keysSeen = 0;
    vtkNew<vtkCallbackCommand> seen;
    seen->SetClientData(&keysSeen);
    // Counts the G presses that reach the view (a Shift press reaches it too, and is not one).
    seen->SetCallback([](vtkObject* caller, unsigned long, void* data, void*) {
        const char code = static_cast<vtkRenderWindowInteractor*>(caller)->GetKeyCode();
        if (code == 'g' || code == 'G') {
            ++*static_cast<int*>(data);
        }
    });
    static_cast<QVTKOpenGLNativeWidget*>(vtkWidget)->interactor()->AddObserver(
        vtkCommand::KeyPressEvent, seen);

    // With no sensor only the flag turns; sensors added later take it.
    QTest::keyClick(vtkWidget, Qt::Key_G);
    EXPECT_TRUE(m_widget->IsFovShown());
    EXPECT_EQ(keysSeen, 1);
    SetSensors({{"0TFDFG700601881", Pose(1, 1, 1)}, {"0TFDFG700601882", Pose(-1, 1, 1)}});
    EXPECT_TRUE(Fov("0TFDFG700601881")->GetVisibility());

    // Shift+G also toggles, turning every FOV off; the count rises by only one.
    QTest::keyClick(vtkWidget, Qt::Key_G, Qt::ShiftModifier);
    EXPECT_FALSE(m_widget->IsFovShown());
    EXPECT_FALSE(Fov("0TFDFG700601881")->GetVisibility());
    EXPECT_FALSE(Fov("0TFDFG700601882")->GetVisibility());
    EXPECT_EQ(keysSeen, 2);

    // Other keys leave the flag alone.
    QTest::keyClick(vtkWidget, Qt::Key_H);
    EXPECT_FALSE(m_widget->IsFovShown());
    QTest::keyClick(vtkWidget, Qt::Key_G);
    EXPECT_TRUE(Fov("0TFDFG700601882")->GetVisibility());

    // Renders before grabbing so the framebuffer holds the current frame; the image is saved to
    // the test output folder.
    m_widget->GetVtkWidget()->update();
    static_cast<QVTKOpenGLNativeWidget*>(vtkWidget)->renderWindow()->Render();
    const QImage image = static_cast<QVTKOpenGLNativeWidget*>(vtkWidget)->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    image.save(QStringLiteral(QUEND_VIEW_TEST_OUTPUT_DIR "/lidar_visualizer_widget.png"));
    // 0.2 × 255 = 51, the blue of the gradient's top color.
    EXPECT_NEAR(qBlue(image.pixel(2, 2)), 51, 4) << "top of the gradient";
}

}  // namespace
