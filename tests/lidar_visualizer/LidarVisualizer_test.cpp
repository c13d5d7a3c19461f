/*
 * Drives a LidarVisualizer over an off-screen window and checks several things: the ground scene
 * and window settings it builds, which operations cause a render, how sensors are added, posed,
 * shown and removed by name, the top camera, and picking by double click. The fixture constructs
 * the view in SetUp before it attaches a render counter to the window's StartEvent, so renders
 * done during construction are never counted. Tests that need interaction call SetInteractor
 * first. In the table-driven tests the cases run in sequence, and each one depends on the state
 * the earlier ones left.
 */
#include "lidar_visualizer/LidarVisualizer.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkFollower.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkLODActor.h>
#include <vtkMatrix4x4.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "lidar_visualizer/LidarObjOperator.h"
#include "lidar_visualizer/LidarVisualizerInteractorStyle.h"
#include "model_set_fixture.h"

namespace {

using quend::test::TriangleSets;

// The view on an off-screen window of the test display, with an interactor the tests drive.
class LidarVisualizerTest : public ::testing::Test {
protected:
    // Side of the square window in pixels; the top-camera test expects the world origin at half of
    // it, 200, on display x.
    static constexpr int kSize = 400;

    void SetUp() override
    {
        // Off-screen, so the tests render without showing a window.
        m_window->SetOffScreenRendering(1);
        m_window->SetSize(kSize, kSize);
        // The camera style asks for a timer on every press; a generic interactor grants it only
        // when someone answers, as Qt's VTK widget does.
        vtkNew<vtkCallbackCommand> grantTimer;
        grantTimer->SetCallback([](vtkObject*, unsigned long, void*, void*) {});
        m_interactor->AddObserver(vtkCommand::CreateTimerEvent, grantTimer);
        m_view = std::make_unique<LidarVisualizer>(m_renderer, m_window);
        // The counter is attached after the view is constructed, so a render done by the
        // constructor is not part of m_renders.
        vtkNew<vtkCallbackCommand> count;
        count->SetClientData(&m_renders);
        count->SetCallback(
            [](vtkObject*, unsigned long, void* data, void*) { ++*static_cast<int*>(data); });
        m_window->AddObserver(vtkCommand::StartEvent, count);
    }

    // Renders caused by one operation.
    int RendersOf(const std::function<void()>& operation)
    {
        // Counts every StartEvent the window raises during the call, so an operation that renders
        // twice returns 2.
        const int before = m_renders;
        operation();
        return m_renders - before;
    }

    // Projects a world point through the renderer's active camera into pixels, so the result is
    // only meaningful once the camera has been set, as ResetCameraTop does in the tests using it.
    std::array<double, 2> ToDisplay(double x, double y, double z)
    {
        m_renderer->SetWorldPoint(x, y, z, 1.0);
        m_renderer->WorldToDisplay();
        const double* d = m_renderer->GetDisplayPoint();
        return {d[0], d[1]};
    }

    // repeat becomes the interactor's repeat count: 0 for a first press, 1 for the second press of
    // a double click.
    void Press(int x, int y, int repeat)
    {
        m_interactor->SetEventInformation(x, y, 0, 0, 0, repeat);
        m_interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    }
    void Release() { m_interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent); }

    TriangleSets m_sets;
    vtkNew<vtkRenderWindow> m_window;
    vtkNew<vtkRenderer> m_renderer;
    vtkNew<vtkGenericRenderWindowInteractor> m_interactor;
    std::unique_ptr<LidarVisualizer> m_view;
    int m_renders = 0;
};

TEST_F(LidarVisualizerTest, SceneIsBuiltAsTheViewNeedsIt)
{
    vtkPolyData* ground =
        vtkPolyData::SafeDownCast(m_view->GetGroundActor()->GetMapper()->GetInput());
    ASSERT_NE(ground, nullptr);
    // Two rings of 361 points, then the two axis lines of two points each.
    ASSERT_EQ(ground->GetNumberOfPoints(), 361 + 361 + 2 + 2);
    struct Case {
        const char* why;
        vtkIdType index;
        std::array<double, 3> at;
    };
    // Index 360 equals index 0 because each ring has 361 points, so its last point lands back on
    // its first and the ring closes. The second ring then runs from 361 to 721, and the axis lines
    // follow from 722.
    const Case kCases[] = {
        {"2 m ring starts on -Y", 0, {0, -2, 0}},
        {"2 m ring ends where it started", 360, {0, -2, 0}},
        {"2 m ring passes +Y half way", 180, {0, 2, 0}},
        {"4 m ring starts on -Y", 361, {0, -4, 0}},
        {"4 m ring ends where it started", 721, {0, -4, 0}},
        {"X axis from -4", 722, {-4, 0, 0}},
        {"X axis to +4", 723, {4, 0, 0}},
        {"Y axis from -4", 724, {0, -4, 0}},
        {"Y axis to +4", 725, {0, 4, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        double p[3];
        ground->GetPoint(c.index, p);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[i], c.at[i], 1e-9) << i;
        }
    }
    EXPECT_FALSE(m_view->GetGroundActor()->GetPickable());
    EXPECT_DOUBLE_EQ(m_view->GetGroundActor()->GetProperty()->GetColor()[0], 0.3);
    EXPECT_EQ(m_view->GetGroundActor()->GetProperty()->GetRepresentation(), VTK_SURFACE);

    const struct {
        vtkFollower* label;
        double x;
    } labels[] = {{m_view->GetRangeLabel2m(), 2.2}, {m_view->GetRangeLabel4m(), 4.2}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.x);
        EXPECT_FALSE(l.label->GetPickable());
        EXPECT_EQ(l.label->GetCamera(), nullptr);
        EXPECT_DOUBLE_EQ(l.label->GetPosition()[0], l.x);
        EXPECT_DOUBLE_EQ(l.label->GetPosition()[1], -0.1);
        EXPECT_DOUBLE_EQ(l.label->GetScale()[0], 0.25);
        EXPECT_NEAR(l.label->GetOrientation()[2], -90.0, 1e-9);
    }

    EXPECT_TRUE(m_renderer->GetGradientBackground());
    EXPECT_EQ(m_window->GetStereoType(), VTK_STEREO_ANAGLYPH);
    EXPECT_FALSE(m_window->GetAlphaBitPlanes());
    EXPECT_FALSE(m_window->GetLineSmoothing());
    EXPECT_FALSE(m_window->GetPolygonSmoothing());
    EXPECT_FALSE(m_window->GetPointSmoothing());
    EXPECT_TRUE(m_window->GetSwapBuffers());
    EXPECT_TRUE(m_view->GetStyle()->GetUseTimers());

    // Binding hands the interactor the view's style and leaves the interactor initialised.
    m_view->SetInteractor(m_interactor, m_window);
    EXPECT_EQ(m_interactor->GetInteractorStyle(), m_view->GetStyle());
    EXPECT_EQ(m_interactor->GetDesiredUpdateRate(), 30.0);
    EXPECT_TRUE(m_interactor->GetInitialized());
}

TEST_F(LidarVisualizerTest, OnlyTheOperationsThatShouldRenderDo)
{
    // Both sets start as type 0; switching foreign to type 9 makes a set the view does not accept,
    // so adding it creates no sensor, as checked after the loop.
    auto arkel = m_sets.MakeLikeShipped(0);
    auto foreign = m_sets.MakeLikeShipped(0);
    foreign->SetType(9);
    struct Case {
        const char* why;
        std::function<void()> operation;
        int renders;
    };
    // The cases share one view and run in order, so each count depends on earlier cases. For
    // example, the second SetAllFovVisible renders only because sensor a exists by then, and the
    // ground switch made before SetInteractor neither renders nor, as checked below, changes the
    // ground.
    const std::vector<Case> kCases = {
        {"ground before the interactor: nothing", [&] { m_view->SetGroundVisible(false); }, 0},
        {"all FOV without sensors", [&] { m_view->SetAllFovVisible(true); }, 0},
        // VTK's own initialisation of the interactor draws once; the view adds nothing.
        {"bind the interactor", [&] { m_view->SetInteractor(m_interactor, m_window); }, 1},
        {"ground after the interactor", [&] { m_view->SetGroundVisible(true); }, 1},
        {"background", [&] { m_view->SetBackground(0, 0, 0, 0, 0, 0.2); }, 1},
        {"top camera", [&] { m_view->ResetCameraTop(); }, 1},
        {"add", [&] { m_view->AddLidarObj("a", arkel.get()); }, 0},
        {"add a set of no known type", [&] { m_view->AddLidarObj("x", foreign.get()); }, 0},
        {"add without a set", [&] { m_view->AddLidarObj("y", nullptr); }, 0},
        {"pose", [&] { m_view->SetLidarObjPose("a", 1, 2, 3, 0, 0, 0); }, 0},
        {"FOV of a shown name", [&] { m_view->SetLidarObjFovVisible("a", true); }, 1},
        {"FOV of an unknown name", [&] { m_view->SetLidarObjFovVisible("b", true); }, 0},
        {"all FOV with a sensor", [&] { m_view->SetAllFovVisible(false); }, 1},
        {"remove an unknown name", [&] { m_view->RemoveLidarObj("b"); }, 0},
        {"remove a shown name", [&] { m_view->RemoveLidarObj("a"); }, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RendersOf(c.operation), c.renders);
    }
    EXPECT_EQ(m_view->GetLidarObj("x"), nullptr);
    EXPECT_EQ(m_view->GetLidarObj("y"), nullptr);
    EXPECT_EQ(m_view->GetLidarObj("a"), nullptr);
    EXPECT_TRUE(m_view->GetGroundActor()->GetVisibility()) << "the early switch did nothing";
}

TEST_F(LidarVisualizerTest, SensorsAreKeptByNameAndPosedInTheOperatorsOrder)
{
    // A type 0 set has one FOV key and a type 1 set three, which the operators report as
    // fovGroupCount 1 and 3.
    auto arkel = m_sets.MakeLikeShipped(0);
    auto castra = m_sets.MakeLikeShipped(1);
    m_view->AddLidarObj("a", arkel.get());
    LidarObjOperator* first = m_view->GetLidarObj("a");
    ASSERT_NE(first, nullptr);
    // A second add under that name keeps the first operator, whatever set it brings.
    m_view->AddLidarObj("a", castra.get());
    EXPECT_EQ(m_view->GetLidarObj("a"), first);
    EXPECT_EQ(first->GetKind().fovGroupCount, 1);
    m_view->AddLidarObj("c", castra.get());
    ASSERT_NE(m_view->GetLidarObj("c"), nullptr);
    EXPECT_EQ(m_view->GetLidarObj("c")->GetKind().fovGroupCount, 3);

    // Added: FOV hidden, marker shown, everything in the renderer.
    vtkActor* fov = first->GetFovActors(0)->GetLastActor();
    EXPECT_FALSE(fov->GetVisibility());
    EXPECT_TRUE(first->GetDropLineActor()->GetVisibility());
    EXPECT_TRUE(m_renderer->GetActors()->IsItemPresent(fov));
    EXPECT_TRUE(m_renderer->GetActors()->IsItemPresent(first->GetLabelActor()));

    m_view->SetLidarObjPose("a", 1, 2, 3, 10, 20, 30);
    vtkActor* body = first->GetModelActors()->GetLastActor();
    const double* at = body->GetPosition();
    // The position is compared exactly, since it is set directly from the pose.
    EXPECT_EQ(std::vector<double>(at, at + 3), (std::vector<double>{1, 2, 3}));
    // VTK reports the same rotation as Rz(30)·Ry(20)·Rx(10) by its own angles; compare the tip.
    double tip[4];
    // (1000,0,0) is the triangle's +X corner, and the expectations take its offset from the
    // position as a unit vector, so the body's matrix scales the 1000-unit leg to 1. Rx leaves the
    // X axis fixed, so the offset is the first column of Rz(30)·Ry(20): (cos30·cos20, sin30·cos20,
    // −sin20).
    const double in[4] = {1000, 0, 0, 1};
    body->GetMatrix()->MultiplyPoint(in, tip);
    const double r = M_PI / 180.0;
    EXPECT_NEAR(tip[0] - 1, std::cos(30 * r) * std::cos(20 * r), 1e-9);
    EXPECT_NEAR(tip[1] - 2, std::sin(30 * r) * std::cos(20 * r), 1e-9);
    EXPECT_NEAR(tip[2] - 3, -std::sin(20 * r), 1e-9);

    // The switch reaches every group of every sensor, including group 2 of the three-group sensor
    // c.
    m_view->SetAllFovVisible(true);
    EXPECT_TRUE(fov->GetVisibility());
    EXPECT_TRUE(m_view->GetLidarObj("c")->GetFovActors(2)->GetLastActor()->GetVisibility());

    m_view->RemoveLidarObj("a");
    EXPECT_EQ(m_view->GetLidarObj("a"), nullptr);
    EXPECT_FALSE(m_renderer->GetActors()->IsItemPresent(fov));
    EXPECT_FALSE(m_renderer->GetActors()->IsItemPresent(body));

    m_view->SetInteractor(m_interactor, m_window);
    // Done after SetInteractor, because before it the ground switch has no effect; the sensor's
    // own ground ring stays visible.
    m_view->SetGroundVisible(false);
    EXPECT_FALSE(m_view->GetGroundActor()->GetVisibility());
    EXPECT_FALSE(m_view->GetRangeLabel2m()->GetVisibility());
    EXPECT_FALSE(m_view->GetRangeLabel4m()->GetVisibility());
    EXPECT_TRUE(m_view->GetLidarObj("c")->GetGroundRingActor()->GetVisibility());

    // Destruction takes the remaining sensor out of the renderer.
    vtkActor* label = m_view->GetLidarObj("c")->GetLabelActor();
    m_view.reset();
    EXPECT_FALSE(m_renderer->GetActors()->IsItemPresent(label));
}

TEST_F(LidarVisualizerTest, TopCameraLooksDownWithXUpTheScreen)
{
    // With the camera 20 above the origin and +X as view up, +X moves up the display (larger y)
    // and +Y moves left (smaller x). The 10-pixel margins keep these checks independent of the
    // exact zoom.
    m_view->SetInteractor(m_interactor, m_window);
    m_view->ResetCameraTop();
    vtkCamera* camera = m_renderer->GetActiveCamera();
    EXPECT_EQ(std::vector<double>(camera->GetPosition(), camera->GetPosition() + 3),
              (std::vector<double>{0, 0, 20}));
    EXPECT_EQ(std::vector<double>(camera->GetViewUp(), camera->GetViewUp() + 3),
              (std::vector<double>{1, 0, 0}));
    const std::array<double, 2> centre = ToDisplay(0, 0, 0);
    const std::array<double, 2> plusX = ToDisplay(2, 0, 0);
    const std::array<double, 2> plusY = ToDisplay(0, 2, 0);
    EXPECT_NEAR(centre[0], kSize / 2.0, 1.0);
    EXPECT_NEAR(plusX[0], centre[0], 1e-6);
    EXPECT_GT(plusX[1], centre[1] + 10);
    EXPECT_NEAR(plusY[1], centre[1], 1e-6);
    EXPECT_LT(plusY[0], centre[0] - 10);
}

TEST_F(LidarVisualizerTest, OnlyADoubleClickPicksAndEveryPressTurnsTheCamera)
{
    auto arkel = m_sets.MakeLikeShipped(0);
    m_view->SetInteractor(m_interactor, m_window);
    m_view->ResetCameraTop();
    m_view->AddLidarObj("a", arkel.get());
    m_view->SetLidarObjPose("a", 0, 0, 0, 0, 0, 0);
    // Render once so the scene is drawn before anything is picked.
    m_window->Render();

    std::vector<vtkActor*> picks;
    m_view->GetStyle()->pickCallback = [&picks](vtkActor* actor) { picks.push_back(actor); };
    // Inside the triangle body, clear of the label and the ring.
    const std::array<double, 2> onBody = ToDisplay(0.3, 0.3, 0);
    // Rounded to the nearest pixel, because the interactor takes integer coordinates.
    const int x = int(std::lround(onBody[0]));
    const int y = int(std::lround(onBody[1]));

    // A press with repeat 0 starts rotation but picks nothing.
    Press(x, y, 0);
    EXPECT_EQ(m_view->GetStyle()->GetState(), VTKIS_ROTATE);
    Release();
    EXPECT_TRUE(picks.empty()) << "a single click picks nothing";

    // The double click is a plain press and release followed by a press with repeat 1; only that
    // second press picks, and it still starts rotation.
    Press(x, y, 0);
    Release();
    Press(x, y, 1);
    EXPECT_EQ(m_view->GetStyle()->GetState(), VTKIS_ROTATE);
    Release();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], m_view->GetLidarObj("a")->GetModelActors()->GetLastActor());

    // On the ground, which cannot be picked, the double click still picks once, finding nothing.
    const std::array<double, 2> onRing = ToDisplay(2, 0, 0);
    Press(int(onRing[0]), int(onRing[1]), 1);
    Release();
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[1], nullptr);
}

TEST(LidarVisualizerInteractorStyleTest, WithoutARendererAPressIsIgnored)
{
    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    vtkNew<vtkGenericRenderWindowInteractor> interactor;
    interactor->SetRenderWindow(window);
    vtkNew<LidarVisualizerInteractorStyle> style;
    int picks = 0;
    style->pickCallback = [&picks](vtkActor*) { ++picks; };
    interactor->SetInteractorStyle(style);
    // The press carries repeat 1, so it has the form of a double click; the test still expects no
    // pick and no rotation to start.
    interactor->SetEventInformation(10, 10, 0, 0, 0, 1);
    interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(style->GetState(), VTKIS_NONE);
}

}  // namespace
