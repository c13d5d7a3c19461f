/*
 * Drives the view's interactor style the way a user would and checks what reaches the registered
 * callbacks and what changes on the view. StyleTest puts two ground-plane clouds under a top-down
 * camera and registers three callbacks: one for the style's own area event, one for the library's
 * area event, and one for point picks. Each callback only records into a member. Each test then
 * sends drags, clicks or key presses through the fixture's helpers and inspects the recorded
 * events, the interactor's picker, the camera or the cloud actors. The area-pick test also
 * replaces a cloud's points in place and then picks again.
 */
#include "pointcloud/view/Kyt_pcl_visualizer_interactor_style.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <pcl/conversions.h>
#include <pcl/visualization/area_picking_event.h>
#include <pcl/visualization/keyboard_event.h>
#include <pcl/visualization/point_picking_event.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkAreaPicker.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkIdTypeArray.h>
#include <vtkLODActor.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPointPicker.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "ViewFixture.h"
#include "pointcloud/view/Kyt_PointPickingCallback.h"

namespace quend::test {
namespace {

// Rubber-band picks are checked through m_areaEvents. The library's own area callback is only
// counted, so a test can show that it stays silent.
class StyleTest : public ViewFixture {
protected:
    void SetUp() override
    {
        // Runs before anything below touches m_view, m_style or m_window.
        ViewFixture::SetUp();
        // Two clouds side by side in the ground plane, seen from straight above:
        // "a" covers x 1..10, y 1..10 and "b" x 1..10, y -10..-1, a point every metre.
        AddCloud(Patch(1, 1, 10, 10), "a", 255, 255, 0, 4);
        // Patch(x0, y0, columns, rows) puts column c, row r at (x0 + c, y0 + r). Cloud "a" is
        // Patch(1, 1, 10, 10), so x = 4, y = 9 is column 3, row 8.
        AddCloud(Patch(1, -10, 10, 10), "b", 0, 255, 255, 4);
        PlaceCamera(0, 0, 60);
        m_view->setTopViewCamera();
        m_style->registerKytAreaPickingCallback(
            [this](const KytAreaPickingEvent& e) { m_areaEvents.push_back(e); });
        // Only counted: a test expects this counter to stay at 0.
        m_style->registerAreaPickingCallback(
            [this](const pcl::visualization::AreaPickingEvent&) { ++m_libraryAreaEvents; });
        m_style->registerPointPickingCallback(
            [this](const pcl::visualization::PointPickingEvent& e) { m_pointEvents.push_back(e); });
        m_window->Render();
    }

    // Rubber band between two ground points.
    void DragOver(double x0, double y0, double x1, double y1)
    {
        // Both corners are taken on the ground plane z = 0 and turned into window pixels before
        // the fixture drags between them.
        Drag(ToDisplay(x0, y0, 0), ToDisplay(x1, y1, 0));
    }

    // Finds the id of the cloud drawn by this actor with a linear search of the cloud actor map.
    // The fallback text is no cloud id, so a later lookup in an expected-results map fails and the
    // test prints the text.
    std::string CloudOf(vtkActor* actor)
    {
        for (const auto& entry : *m_view->getCloudActorMap()) {
            if (entry.second.actor.GetPointer() == actor) {
                return entry.first;
            }
        }
        return "not a cloud";
    }

    // Indices of the points of a Patch(…, columns, rows) whose column and row lie in the ranges.
    static std::vector<int32_t> PatchIndices(int rows, int c0, int c1, int r0, int r1)
    {
        std::vector<int32_t> indices;
        for (int c = c0; c <= c1; ++c) {
            for (int r = r0; r <= r1; ++r) {
                indices.push_back(c * rows + r);
            }
        }
        return indices;
    }

    std::vector<KytAreaPickingEvent> m_areaEvents;
    int m_libraryAreaEvents = 0;
    std::vector<pcl::visualization::PointPickingEvent> m_pointEvents;
};

// The grid and the unpickable overlay lie under the band too, so only "a" and "b" may produce
// index lists.
TEST_F(StyleTest, AreaPickGivesEachCloudUnderTheBandItsOwnIndexList)
{
    m_view->addGrid();
    // The red pick overlay lies under the band too, and is not pickable.
    AddCloud(Patch(4, -1, 2, 2), "overlay", 255, 0, 0, 8);
    m_view->setCloudPickable("overlay", false);
    m_view->setAreaPickingMode(true);
    Capture("area_pick_two_clouds");

    // x 3.5..7.5 takes columns 3..6 of both clouds; y -4.5..5.5 takes rows 0..4 of "a"
    // (y 1..5) and rows 6..9 of "b" (y -4..-1).
    const std::map<std::string, std::vector<int32_t>> want = {{"a", PatchIndices(10, 3, 6, 0, 4)},
                                                              {"b", PatchIndices(10, 3, 6, 6, 9)}};
    // An index array already on a cloud's data says nothing about the positions.
    vtkNew<vtkIdTypeArray> stale;
    // The name, the 100 tuples and the fill value form an array that would give wrong answers if
    // indices were read from it instead of from the positions under the band.
    stale->SetName("Indices");
    stale->SetNumberOfTuples(100);
    stale->Fill(7);
    m_view->getCloudActorMap()->at("b").actor->GetMapper()->GetInput()->GetPointData()->AddArray(
        stale);
    // The second round shows that a repeated pick gives the same lists, so nothing left over from
    // the first pick leaks in.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first pick" : "the same again");
        m_areaEvents.clear();
        DragOver(3.5, 5.5, 7.5, -4.5);
        ASSERT_EQ(m_areaEvents.size(), 1u);
        const KytAreaPickingEvent& event = m_areaEvents.front();
        ASSERT_EQ(event.indices.size(), 2u);
        ASSERT_EQ(event.actors->GetNumberOfItems(), 2);
        // "a" gives 4 columns × 5 rows = 20 points. "b" gives 4 columns × rows 6..9 = 16 points.
        EXPECT_EQ(event.pickedCount, 20 + 16);
        size_t sum = 0;
        std::set<std::string> clouds;
        for (int i = 0; i < 2; ++i) {
            const std::string cloud =
                CloudOf(vtkActor::SafeDownCast(event.actors->GetItemAsObject(i)));
            clouds.insert(cloud);
            // The order of an actor's list is not part of the contract, so the list is sorted
            // before comparing.
            std::vector<int32_t> got = event.indices[static_cast<size_t>(i)];
            std::sort(got.begin(), got.end());
            ASSERT_EQ(want.count(cloud), 1u) << cloud;
            EXPECT_EQ(got, want.at(cloud)) << cloud;
            sum += got.size();
        }
        EXPECT_EQ(clouds.size(), 2u);
        // pickedCount must equal the total length of the per-cloud lists.
        EXPECT_EQ(sum, static_cast<size_t>(event.pickedCount));
    }
    EXPECT_EQ(m_libraryAreaEvents, 0) << "the library's callback no longer observes the button";

    // A cloud whose points are replaced in place after a pick: the next pick reports
    // positions within the new points, of which 100 far ones now come first.
    auto grown = Patch(100, 100, 10, 10);
    *grown += *Patch(1, 1, 10, 10);
    pcl::visualization::PointCloudColorHandlerCustom<pcl::PointXYZ> yellow(grown, 255, 255, 0);
    // The far patch comes first in the new cloud, so every near point now sits 100 places later.
    ASSERT_TRUE(m_view->updatePointCloud<pcl::PointXYZ>(grown, yellow, "a"));
    m_areaEvents.clear();
    // The band now stops at y 0.5, so it covers "a" only.
    DragOver(3.5, 5.5, 7.5, 0.5);
    ASSERT_EQ(m_areaEvents.size(), 1u);
    ASSERT_EQ(m_areaEvents.front().indices.size(), 1u);
    std::vector<int32_t> got = m_areaEvents.front().indices.front();
    std::sort(got.begin(), got.end());
    std::vector<int32_t> shifted = want.at("a");
    for (int32_t& index : shifted) {
        index += 100;
    }
    EXPECT_EQ(got, shifted);

    // Over the overlay and the grid alone nothing pickable is hit.
    AddCloud(Patch(-8, -3, 2, 2), "overlay far", 255, 0, 0, 8);
    m_view->setCloudPickable("overlay far", false);
    m_areaEvents.clear();
    // The band covers x -8.5..-6.5 and y -3.5..-1.5. The only points there belong to the
    // unpickable "overlay far", so the event still fires, with a count of zero and no lists.
    DragOver(-8.5, -1.5, -6.5, -3.5);
    ASSERT_EQ(m_areaEvents.size(), 1u);
    EXPECT_EQ(m_areaEvents.front().pickedCount, 0);
    EXPECT_TRUE(m_areaEvents.front().indices.empty());
    EXPECT_EQ(m_areaEvents.front().actors->GetNumberOfItems(), 0);
}

TEST_F(StyleTest, AreaPickingModeSwapsThePickerOnlyOnChange)
{
    vtkAbstractPicker* original = m_interactor->GetPicker();
    // Orient mode starts with a point picker.
    ASSERT_NE(vtkPointPicker::SafeDownCast(original), nullptr);

    m_view->setAreaPickingMode(true);
    vtkAbstractPicker* area = m_interactor->GetPicker();
    EXPECT_NE(vtkAreaPicker::SafeDownCast(area), nullptr);
    m_view->setAreaPickingMode(true);
    // Switching on again must not build a second picker.
    EXPECT_EQ(m_interactor->GetPicker(), area) << "a second switch-on keeps the first picker";
    m_view->setAreaPickingMode(false);
    // Switching off restores the same picker object that was there before.
    EXPECT_EQ(m_interactor->GetPicker(), original);
    m_view->setAreaPickingMode(false);
    EXPECT_EQ(m_interactor->GetPicker(), original);

    // Back in orient mode the left button turns the camera and picks no area.
    const double before = m_renderer->GetActiveCamera()->GetPosition()[0];
    DragOver(3.5, 5.5, 7.5, -4.5);
    EXPECT_TRUE(m_areaEvents.empty());
    EXPECT_NE(m_renderer->GetActiveCamera()->GetPosition()[0], before);
}

TEST_F(StyleTest, PickerOfTheWrongKindPicksNothing)
{
    auto callback = vtkSmartPointer<Kyt_PointPickingCallback>::New();
    std::vector<std::vector<int32_t>> indices = {{1, 2}};
    auto actors = vtkSmartPointer<vtkActorCollection>::New();
    m_interactor->SetEventInformation(450, 450);
    // An area pick needs an area picker, so with the point picker it returns -1 and empties the
    // index lists it was given.
    EXPECT_EQ(callback->performAreaPick(m_interactor, indices, actors), -1)
        << "the point picker of orient mode";
    EXPECT_TRUE(indices.empty());

    m_view->setAreaPickingMode(true);
    float x = 7, y = 7, z = 7;
    ::testing::internal::CaptureStderr();
    // The reverse case: with the area picker installed, a single pick returns -1, prints a message
    // to stderr and leaves the coordinates at 7.
    EXPECT_EQ(callback->performSinglePick(m_interactor, x, y, z), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "Point picker not available, not selecting any points!\n"),
              std::string::npos);
    EXPECT_EQ(x, 7.0f);
}

// Each pick lands well away from the other cloud: the library's point picker takes, among the
// clouds with a point near the ray, the one whose point lies nearest the camera.
TEST_F(StyleTest, ShiftPicksOnePointAndAltPicksPairs)
{
    // The flags after the position are Shift and Alt. This click is Shift at x = 4, y = 9, which
    // is column 3, row 8 of "a".
    Click(ToDisplay(4, 9, 0), true, false);
    ASSERT_EQ(m_pointEvents.size(), 1u);
    EXPECT_EQ(m_pointEvents[0].getPointIndex(), 3 * 10 + 8) << "column x=4, row y=9 of a";
    float x, y, z;
    m_pointEvents[0].getPoint(x, y, z);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 9.0f);
    EXPECT_EQ(z, 0.0f);

    // x = -10 lies left of both clouds, which start at x = 1.
    Click(ToDisplay(-10, 0, 0), true, false);
    EXPECT_EQ(m_pointEvents.size(), 1u) << "a pick beside every cloud reports nothing";
    Click(ToDisplay(4, 9, 0), false, false);
    EXPECT_EQ(m_pointEvents.size(), 1u) << "a plain click only orients";

    // The first Alt click of a run picks the first point of a pair, the second completes it.
    Click(ToDisplay(4, -8, 0), false, true);
    ASSERT_EQ(m_pointEvents.size(), 2u);
    int32_t first = -1, second = -1;
    EXPECT_EQ(m_pointEvents[1].getPointIndex(), 3 * 10 + 2) << "column x=4, row y=-8 of b";
    EXPECT_FALSE(m_pointEvents[1].getPointIndices(first, second));
    Click(ToDisplay(7, 9, 0), false, true);
    ASSERT_EQ(m_pointEvents.size(), 3u);
    ASSERT_TRUE(m_pointEvents[2].getPointIndices(first, second));
    // The first index of the pair is the one from the earlier click. The second index is column 6,
    // row 8 of "a" (x = 7, y = 9).
    EXPECT_EQ(first, 32);
    EXPECT_EQ(second, 6 * 10 + 8);
    float x1, y1, z1, x2, y2, z2;
    ASSERT_TRUE(m_pointEvents[2].getPoints(x1, y1, z1, x2, y2, z2));
    EXPECT_EQ(y1, -8.0f);
    EXPECT_EQ(x2, 7.0f);
    EXPECT_EQ(y2, 9.0f);
    // After a completed pair, the next Alt click starts over with one point.
    Click(ToDisplay(7, 9, 0), false, true);
    ASSERT_EQ(m_pointEvents.size(), 4u);
    EXPECT_FALSE(m_pointEvents[3].getPointIndices(first, second)) << "a new pair begins";
}

// What the library's key handling could change and the reduced key set must leave alone.
struct ViewState {
    double position[3];
    double focal[3];
    int parallel;
    double pointSize;
    int representation;
    vtkAbstractPicker* picker;
    int props;
    int stereo;
    int screenshots;

    // Exact comparison, including the doubles: a key the style drops must leave every value as it
    // was.
    bool operator==(const ViewState& o) const
    {
        return std::equal(position, position + 3, o.position) &&
               std::equal(focal, focal + 3, o.focal) && parallel == o.parallel &&
               pointSize == o.pointSize && representation == o.representation &&
               picker == o.picker && props == o.props && stereo == o.stereo &&
               screenshots == o.screenshots;
    }
};

TEST_F(StyleTest, KeysTheReducedSetDropsDoNothing)
{
    int exits = 0;
    vtkNew<vtkCallbackCommand> exitSpy;
    exitSpy->SetClientData(&exits);
    // Counts ExitEvent on the interactor, which the library's "q" handling would fire.
    exitSpy->SetCallback(
        [](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    m_interactor->AddObserver(vtkCommand::ExitEvent, exitSpy);
    std::vector<std::string> keyEvents;
    m_style->registerKeyboardCallback([&](const pcl::visualization::KeyboardEvent& e) {
        if (e.keyDown()) {
            keyEvents.push_back(e.getKeySym());
        }
    });

    auto state = [this] {
        ViewState s{};
        vtkCamera* camera = m_renderer->GetActiveCamera();
        camera->GetPosition(s.position);
        camera->GetFocalPoint(s.focal);
        s.parallel = camera->GetParallelProjection();
        vtkLODActor* a = m_view->getCloudActorMap()->at("a").actor;
        s.pointSize = a->GetProperty()->GetPointSize();
        s.representation = a->GetProperty()->GetRepresentation();
        s.picker = m_interactor->GetPicker();
        s.props = m_renderer->GetViewProps()->GetNumberOfItems();
        s.stereo = m_window->GetStereoRender();
        // rfind with position 0 checks for a prefix, so only files whose names start with
        // "screenshot" are counted.
        for (const auto& f : std::filesystem::directory_iterator(".")) {
            s.screenshots += f.path().filename().string().rfind("screenshot", 0) == 0;
        }
        return s;
    };

    struct Key {
        const char* sym;
        char code;
        bool alt;
        const char* libraryEffect;
    };
    const Key kKeys[] = {
        {"x", 'x', false, "toggled area picking"},      {"plus", '+', false, "grew the point size"},
        {"minus", '-', false, "shrank the point size"}, {"p", 'p', false, "drew points"},
        {"g", 'g', false, "showed a scale grid"},       {"u", 'u', false, "showed a lookup table"},
        {"j", 'j', false, "wrote a screenshot"},        {"r", 'r', false, "reset the camera"},
        {"o", 'o', false, "switched the projection"},   {"f", 'f', false, "flew to a point"},
        {"q", 'q', false, "left the application"},      {"s", 's', true, "switched stereo"},
        {"f", 'f', true, "went full screen"},           {"c", 'c', false, "printed the camera"},
    };
    for (const Key& k : kKeys) {
        SCOPED_TRACE(std::string(k.alt ? "Alt+" : "") + k.sym + ", which " + k.libraryEffect);
        // Puts the pointer inside the window, so a key that acts at the pointer, such as "f", has
        // somewhere to act.
        m_interactor->SetEventInformation(600, 600);
        const ViewState before = state();
        keyEvents.clear();
        // The three flags are Ctrl, Shift and Alt. The table passes Alt only.
        PressKey(k.sym, k.code, false, false, k.alt);
        EXPECT_TRUE(state() == before);
        EXPECT_EQ(exits, 0);
        // Keyboard callbacks still get exactly one key-down event for the key.
        EXPECT_EQ(keyEvents, std::vector<std::string>{k.sym}) << "listeners still hear the key";
    }

    // X left the left button orienting: a drag picks no area.
    DragOver(3.5, 5.5, 7.5, -4.5);
    EXPECT_TRUE(m_areaEvents.empty());
}

TEST_F(StyleTest, CameraSaveAndRestoreInMemory)
{
    ::testing::internal::CaptureStdout();
    // Ctrl+R with nothing saved only prints a message on stdout.
    PressKey("r", 'r', true);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "No camera parameters saved for restoring.\n"),
              std::string::npos);

    vtkCamera* camera = m_renderer->GetActiveCamera();
    double saved[3];
    camera->GetPosition(saved);
    // Ctrl+S saves the current camera. Moving the camera and pressing Ctrl+R must bring back the
    // saved position.
    PressKey("s", 's', true);
    camera->SetPosition(5, 40, 17);
    PressKey("r", 'r', true);
    EXPECT_NEAR(camera->GetPosition()[0], saved[0], 1e-9);
    EXPECT_NEAR(camera->GetPosition()[1], saved[1], 1e-9);
    EXPECT_NEAR(camera->GetPosition()[2], saved[2], 1e-9);

    // Ctrl with Shift is no save: the camera saved before stays.
    camera->SetPosition(5, 40, 17);
    // Ctrl+Shift+S with a changed camera must not replace the saved camera, so the next Ctrl+R
    // returns to the first one.
    PressKey("S", 'S', true, true);
    PressKey("r", 'r', true);
    EXPECT_NEAR(camera->GetPosition()[2], saved[2], 1e-9);

    const double distance = camera->GetDistance();
    // The zoom keys carry no key code. One zoom-in shortens the focal distance, and two zoom-outs
    // leave it longer than at the start.
    PressKey("XF86ZoomIn", 0);
    EXPECT_LT(camera->GetDistance(), distance);
    PressKey("XF86ZoomOut", 0);
    PressKey("XF86ZoomOut", 0);
    EXPECT_GT(camera->GetDistance(), distance);
}

TEST_F(StyleTest, DigitsSwitchColourAndWithTheModifierGeometryHandlers)
{
    // A cloud given twice with different handlers carries both; digits choose between them.
    auto blob = std::make_shared<pcl::PCLPointCloud2>();
    // One column of two points: index 0 at (20, 0) and index 1 at (20, 1).
    pcl::toPCLPointCloud2(*Patch(20, 0, 1, 2), *blob);
    using ColourHandler = pcl::visualization::PointCloudColorHandlerCustom<pcl::PCLPointCloud2>;
    using GeometryHandler =
        pcl::visualization::PointCloudGeometryHandlerCustom<pcl::PCLPointCloud2>;
    const Eigen::Vector4f origin = Eigen::Vector4f::Zero();
    const Eigen::Quaternionf orientation = Eigen::Quaternionf::Identity();
    ASSERT_TRUE(m_view->addPointCloud(blob, std::make_shared<GeometryHandler>(blob, "x", "y", "z"),
                                      std::make_shared<ColourHandler>(blob, 255, 0, 0), origin,
                                      orientation, "two"));
    // Adding under an id that already exists must succeed and add a second pair of handlers. Here
    // the geometry handler reads x from "y" and y from "x".
    ASSERT_TRUE(m_view->addPointCloud(blob, std::make_shared<GeometryHandler>(blob, "y", "x", "z"),
                                      std::make_shared<ColourHandler>(blob, 0, 255, 0), origin,
                                      orientation, "two"));

    vtkLODActor* actor = m_view->getCloudActorMap()->at("two").actor;
    auto colour = [actor] {
        // The colour is read from the scalars of point 0, the colour the handler currently
        // selected wrote.
        vtkDataArray* scalars = actor->GetMapper()->GetInput()->GetPointData()->GetScalars();
        return std::array<double, 3>{scalars->GetComponent(0, 0), scalars->GetComponent(0, 1),
                                     scalars->GetComponent(0, 2)};
    };
    auto firstPoint = [actor] {
        const double* p = actor->GetMapper()->GetInput()->GetPoint(1);
        return std::array<double, 2>{p[0], p[1]};
    };
    EXPECT_EQ(colour(), (std::array<double, 3>{255, 0, 0}));

    PressKey("2", '2');
    EXPECT_EQ(colour(), (std::array<double, 3>{0, 255, 0}));
    PressKey("3", '3');
    // There is no third colour handler, so "3" leaves handler 2 in use.
    EXPECT_EQ(colour(), (std::array<double, 3>{0, 255, 0})) << "no third handler";
    PressKey("1", '1');
    EXPECT_EQ(colour(), (std::array<double, 3>{255, 0, 0}));

    EXPECT_EQ(firstPoint(), (std::array<double, 2>{20, 1}));
    // With Alt the digit picks a geometry handler. Handler 2 swaps x and y, so point 1 moves from
    // (20, 1) to (1, 20).
    PressKey("2", '2', false, false, true);
    EXPECT_EQ(firstPoint(), (std::array<double, 2>{1, 20})) << "x and y swapped by handler 2";
}

}  // namespace
}  // namespace quend::test
