/*
 * Tests the visualizer's own additions on a ViewFixture: start-up state, grid building, the colour
 * bar, camera presets, per-cloud poses, level of detail and pickability, and frame clouds that
 * reuse an actor. The helpers find things on the renderer by elimination. The grid is the only
 * plain unpickable actor, labels are followers whose mapper input is a vtkVectorText, and colour
 * bars are vtkScalarBarActor 2D actors. GeometryOf reads rings and straight lines back from the
 * grid's poly data. Most tests check both the VTK objects and a captured image, with pixel tests
 * tolerant of line smoothing.
 */
#include "pointcloud/view/Kyt_pcl_visualizer.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <pcl/visualization/common/actor_map.h>
#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkFollower.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkIdList.h>
#include <vtkLODActor.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkMaskPoints.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkTextActor.h>
#include <vtkVectorText.h>

#include "ViewFixture.h"
#include "core/ExtrinsicTransform.h"

namespace quend::test {
namespace {

using VisualizerTest = ViewFixture;

// The labels the grid can show, in the order they are expected on the renderer. A grid with fewer
// labels must show a prefix of this list.
const char* const kAllLabels[] = {"100m", "150m", "200m", "300m", "400m", "500m"};
// Where label i starts, 2 m past the distance it names. The label-stroke search boxes are placed
// from these values.
const double kLabelX[] = {102, 152, 202, 302, 402, 502};

// Grid and labels are grey to white; the background has no red or green at all. Lines are
// smoothed over neighbouring pixels, so a faint grey counts.
bool IsGrey(const std::array<int, 3>& p)
{
    // Only red and green are compared. Blue is left out because the background gradient adds blue
    // only.
    return p[0] >= 30 && std::abs(p[0] - p[1]) <= 4;
}

// The grid: the one actor on the renderer that is neither a label, a cloud nor pickable.
vtkActor* GridActor(vtkRenderer* renderer)
{
    vtkActor* grid = nullptr;
    vtkActorCollection* actors = renderer->GetActors();
    vtkCollectionSimpleIterator it;
    actors->InitTraversal(it);
    while (vtkActor* actor = actors->GetNextActor(it)) {
        if (!actor->IsA("vtkFollower") && !actor->IsA("vtkLODActor") && !actor->GetPickable()) {
            EXPECT_EQ(grid, nullptr) << "a second grid actor";
            grid = actor;
        }
    }
    return grid;
}

std::vector<std::string> LabelsOn(vtkRenderer* renderer)
{
    std::vector<std::string> texts;
    vtkActorCollection* actors = renderer->GetActors();
    vtkCollectionSimpleIterator it;
    actors->InitTraversal(it);
    while (vtkActor* actor = actors->GetNextActor(it)) {
        if (auto* follower = vtkFollower::SafeDownCast(actor)) {
            EXPECT_FALSE(follower->GetPickable());
            // A follower whose mapper input is not vector text still counts, shown as "?", so the
            // count stays right and the text comparison fails visibly.
            auto* text = vtkVectorText::SafeDownCast(follower->GetMapper()->GetInputAlgorithm());
            texts.push_back(text != nullptr ? text->GetText() : "?");
        }
    }
    return texts;
}

struct GridGeometry {
    std::vector<int> rings;  // radii of the closed 361-point polylines
    // Every two-point cell is counted here. With squares drawn, that is 2 axes + 4 lines per step.
    int straightLines = 0;   // two-point lines: the two axes plus the square lines
    // The x coordinate of the second point of the first two-point cell.
    double axisExtent = 0;
};

GridGeometry GeometryOf(vtkActor* grid)
{
    GridGeometry g;
    auto* data = vtkPolyData::SafeDownCast(grid->GetMapper()->GetInput());
    vtkCellArray* lines = data->GetLines();
    vtkNew<vtkIdList> ids;
    // Cells are read in order, so the first two-point cell found sets axisExtent.
    for (lines->InitTraversal(); lines->GetNextCell(ids);) {
        if (ids->GetNumberOfIds() == 2) {
            if (g.straightLines == 0) {
                g.axisExtent = data->GetPoint(ids->GetId(1))[0];
            }
            ++g.straightLines;
        } else {
            EXPECT_EQ(ids->GetNumberOfIds(), 361);
            EXPECT_EQ(ids->GetId(0), ids->GetId(360)) << "a ring closes on itself";
            const double* p = data->GetPoint(ids->GetId(0));
            // The radius of a ring is the distance from the z axis of its first point, rounded. A
            // ring of 10 m gives 10.
            g.rings.push_back(static_cast<int>(std::lround(std::hypot(p[0], p[1]))));
        }
    }
    return g;
}

// Sets *count to the number of scalar bars on the renderer and returns the last one found, or
// nullptr if there is none.
vtkScalarBarActor* ColourBarOn(vtkRenderer* renderer, int* count)
{
    vtkScalarBarActor* bar = nullptr;
    *count = 0;
    vtkActor2DCollection* actors = renderer->GetActors2D();
    vtkCollectionSimpleIterator it;
    actors->InitTraversal(it);
    while (vtkActor2D* actor = actors->GetNextActor2D(it)) {
        if (auto* b = vtkScalarBarActor::SafeDownCast(actor)) {
            bar = b;
            ++*count;
        }
    }
    return bar;
}

TEST_F(VisualizerTest, StartsAsTheMainWindowSetsItUp)
{
    // The library's frame-rate counter is gone: no text on the renderer, nothing observing it.
    vtkPropCollection* props = m_renderer->GetViewProps();
    vtkCollectionSimpleIterator it;
    props->InitTraversal(it);
    while (vtkProp* prop = props->GetNextProp(it)) {
        EXPECT_EQ(vtkTextActor::SafeDownCast(prop), nullptr);
    }
    // An EndEvent observer on the renderer would be the frame-rate counter.
    EXPECT_FALSE(m_renderer->HasObserver(vtkCommand::EndEvent));
    // The library was given no command line, so it has no camera file to read or write.
    EXPECT_EQ(m_style->getCameraFile(), "");

    m_view->addOrientationMarker(true, m_interactor);
    // Asks for 0. The checks below expect the interactor to hold 0.0001 for both its desired and
    // its still rate.
    m_view->setDesiredUpdateRate(0);
    m_view->addGrid();
    m_view->setDefaultCamera();
    m_view->addColorBar(ColorBarType::Reflectivity);
    const Image image = Capture("startup");

    // VTK keeps a desired rate of at least 0.0001, which draws at full resolution as 0 would.
    EXPECT_EQ(m_interactor->GetDesiredUpdateRate(), 0.0001);
    EXPECT_EQ(m_interactor->GetStillUpdateRate(), 0.0001);
    // A rate above the minimum is passed through unchanged.
    m_view->setDesiredUpdateRate(20);
    EXPECT_EQ(m_interactor->GetDesiredUpdateRate(), 20.0);

    // Gradient from black at the bottom to (0, 0, 0.2) at the top, away from grid and bar.
    const auto bottom = image.At(100, 2);
    const auto top = image.At(100, kSize - 3);
    EXPECT_LE(bottom[2], 3);
    // 0.2 of 255 is 51, and 3 allows for rounding in the capture.
    EXPECT_NEAR(top[2], 51, 3);
    EXPECT_LE(top[0], 2);
    EXPECT_EQ(LabelsOn(m_renderer).size(), 6u);
    ASSERT_NE(GridActor(m_renderer), nullptr);
    // The axes marker sits in the lower-left quarter: red, green and blue shafts drawn there.
    bool red = false, green = false;
    // The lower-left quarter of the window, where the marker's red and green shafts must appear.
    for (int y = 0; y < kSize / 4; ++y) {
        for (int x = 0; x < kSize / 4; ++x) {
            const auto p = image.At(x, y);
            red = red || (p[0] > 150 && p[1] < 80 && p[2] < 80);
            green = green || (p[1] > 150 && p[0] < 80 && p[2] < 80);
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);

    m_view->addOrientationMarker(false, m_interactor);
    const Image without = Capture("startup_without_marker");
    bool anyRed = false;
    for (int y = 0; y < kSize / 4; ++y) {
        for (int x = 0; x < kSize / 4; ++x) {
            const auto p = without.At(x, y);
            anyRed = anyRed || (p[0] > 150 && p[1] < 80 && p[2] < 80);
        }
    }
    EXPECT_FALSE(anyRed);
}

struct GridCase {
    const char* name;
    // type selects the grid: 1 is rings, 2 is squares, 3 is both. The three division counts split
    // 0..100, 100..200 and past 200. halfSize and step set the squares.
    int type, radius, below100, from100To200, beyond200, halfSize, step;
    std::vector<int> rings;
    int straightLines;
    double axisExtent;
    size_t labels;
};

TEST_F(VisualizerTest, GridDrawsTheRingsSquaresAndLabelsOfItsSettings)
{
    // Ten divisions below 100 give a ring every 10 m, two give 150 and 200, and three past 200
    // give 300, 400 and 500.
    const std::vector<int> kDefaultRings = {10, 20,  30,  40,  50,  60,  70, 80,
                                            90, 100, 150, 200, 300, 400, 500};
    // With radius 250 the expected rings still end at 300, the first ring at or past the radius.
    // With type 2, axisExtent follows halfSize (300) rather than the radius.
    const GridCase kCases[] = {
        {"grid_defaults", 1, 500, 10, 2, 3, 300, 10, kDefaultRings, 2, 500, 6},
        {"grid_squares_300_by_10", 2, 500, 10, 2, 3, 300, 10, {}, 2 + 4 * 30, 300, 4},
        {"grid_radius_250",
         1,
         250,
         10,
         2,
         3,
         300,
         10,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 300},
         2,
         250,
         3},
        {"grid_radius_0", 1, 0, 10, 2, 3, 300, 10, {}, 2, 0, 0},
        {"grid_rings_and_squares",
         3,
         200,
         4,
         1,
         3,
         100,
         50,
         {25, 50, 75, 100, 200},
         2 + 4 * 2,
         200,
         3},
        // Values the settings file may hold but the dialog never offers.
        {"grid_zero_divisions_fall_back", 1, 500, 0, 0, 0, 300, 10, kDefaultRings, 2, 500, 6},
        {"grid_zero_step_falls_back", 2, 500, 10, 2, 3, 300, 0, {}, 2 + 4 * 30, 300, 4},
    };
    for (const GridCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no grid, so nothing from the previous case can remain.
        m_view->removeGrid();
        m_view->setGridType(c.type);
        m_view->setCircleMaxRadius(c.radius);
        m_view->setCircleGridDivisions(c.below100, c.from100To200, c.beyond200);
        m_view->setSquareGridSize(c.halfSize);
        m_view->setSquareGridStep(c.step);
        m_view->addGrid();
        // From 1160 m above, the whole 500 m grid fits in the window.
        PlaceCamera(0, 0, 1160);
        m_view->setTopViewCamera();
        const Image image = Capture(c.name);
        vtkActor* grid = GridActor(m_renderer);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetProperty()->GetColor()[0], 0.3);
        EXPECT_EQ(grid->GetProperty()->GetLineWidth(), 1.0f);
        const GridGeometry geometry = GeometryOf(grid);
        EXPECT_EQ(geometry.rings, c.rings);
        EXPECT_EQ(geometry.straightLines, c.straightLines);
        EXPECT_EQ(geometry.axisExtent, c.axisExtent);
        const std::vector<std::string> labels = LabelsOn(m_renderer);
        ASSERT_EQ(labels.size(), c.labels);
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i], kAllLabels[i]);
        }

        // On screen: a grey ring where each ring lies (seen at 45 degrees), nothing halfway
        // to the next one, and a label beside each of the shown label positions only.
        const double s = std::sqrt(0.5);
        for (size_t i = 0; i < c.rings.size(); ++i) {
            // Rings past 500 m are left out of the pixel check.
            if (c.rings[i] > 500) {
                continue;
            }
            const auto on = ToDisplay(c.rings[i] * s, c.rings[i] * s, 0);
            EXPECT_TRUE(image.AnyNear(on[0], on[1], 1, IsGrey)) << "ring " << c.rings[i];
            // The check midway between two rings is made only for rings without squares, since
            // square lines may cross the midpoint.
            if (i + 1 < c.rings.size() && c.type == 1) {
                const double mid = (c.rings[i] + c.rings[i + 1]) / 2.0;
                const auto off = ToDisplay(mid * s, mid * s, 0);
                EXPECT_FALSE(image.AnyNear(off[0], off[1], 1, IsGrey)) << "between rings " << mid;
            }
        }
        // Each label lies flat, reading along -y from its position: look for its strokes
        // beside the axis line, where neither axis nor ring passes.
        for (size_t i = 0; i < 6; ++i) {
            // Each box runs 0.5..4.5 m past the label start and -2..-14 m in y. That is beside the
            // x axis and clear of rings, so grey there can only be label strokes.
            const auto a = ToDisplay(kLabelX[i] + 0.5, -2.0, 0);
            const auto b = ToDisplay(kLabelX[i] + 4.5, -14.0, 0);
            bool strokes = false;
            for (int y = std::min(a[1], b[1]); y <= std::max(a[1], b[1]); ++y) {
                for (int x = std::min(a[0], b[0]); x <= std::max(a[0], b[0]); ++x) {
                    strokes = strokes || IsGrey(image.At(x, y));
                }
            }
            EXPECT_EQ(strokes, i < c.labels) << kAllLabels[i];
        }
    }
}

TEST_F(VisualizerTest, GridSettingsShowAtTheNextBuildAndRemovalTakesEverythingOff)
{
    m_view->addGrid();
    m_view->setGridColor(1.0, 0.0, 0.0);
    m_view->setCircleMaxRadius(100);
    // updateGrid on a shown grid rebuilds it with the new radius and colour. A radius of 100
    // leaves only the "100m" label.
    m_view->updateGrid();
    EXPECT_EQ(GeometryOf(GridActor(m_renderer)).rings.back(), 100);
    EXPECT_EQ(LabelsOn(m_renderer).size(), 1u);
    EXPECT_EQ(GridActor(m_renderer)->GetProperty()->GetColor()[0], 1.0);

    m_view->removeGrid();
    EXPECT_EQ(GridActor(m_renderer), nullptr);
    EXPECT_TRUE(LabelsOn(m_renderer).empty());

    // While hidden, updateGrid changes nothing on screen; addGrid then shows the new settings.
    m_view->setCircleMaxRadius(300);
    m_view->updateGrid();
    EXPECT_EQ(GridActor(m_renderer), nullptr);
    EXPECT_TRUE(LabelsOn(m_renderer).empty());
    m_view->addGrid();
    EXPECT_EQ(GeometryOf(GridActor(m_renderer)).rings.back(), 300);
    // The new radius of 300 gives four labels: 100, 150, 200 and 300.
    EXPECT_EQ(LabelsOn(m_renderer).size(), 4u);

    // A type outside 1..3 keeps the labels of the larger extent when added, none when updated.
    m_view->setGridType(0);
    m_view->addGrid();
    EXPECT_TRUE(GeometryOf(GridActor(m_renderer)).rings.empty());
    // With type 0, addGrid draws no rings but keeps the four labels of the 300 m extent.
    // updateGrid then removes them.
    EXPECT_EQ(LabelsOn(m_renderer).size(), 4u);
    m_view->updateGrid();
    EXPECT_TRUE(LabelsOn(m_renderer).empty());
}

struct Entry {
    int index;
    double r, g, b;
};

struct BarCase {
    const char* png;
    ColorBarType type;
    const char* title;
    int entries;
    double low, high;
    // Expected RGB of some table entries, 0..1 per channel.
    std::vector<Entry> samples;  // typed from the ramp definitions
    std::array<int, 3> bottom, top;
};

TEST_F(VisualizerTest, ColourBarShowsTheLegendOfEachMode)
{
    // Set before the loop: these are the table ranges the distance and elevation bars must show.
    m_view->setDistanceColorRange(5.0, 150.0);
    m_view->setHeightColorRange(-2.0, 8.0);
    const BarCase kCases[] = {
        {"colorbar_reflectivity",
         ColorBarType::Reflectivity,
         "Reflectivity",
         255,
         0.0,
         255.0,
         {{0, 0, 0, 1}, {15, 0, 0.5, 1}, {60, 0, 1, 0.5}, {120, 0.5, 1, 0}, {254, 1, 1.0 / 105, 0}},
         {0, 0, 255},
         {255, 0, 0}},
        {"colorbar_distance",
         ColorBarType::Distance,
         "Distance(m)",
         200,
         5.0,
         150.0,
         {{0, 0, 0, 1},
          {60, 0, 1, 0.5},
          {100, 0.5, 1, 0},
          {140, 1, 0.5, 0},
          {199, 1, 0, 39.0 / 40}},
         {0, 0, 255},
         {255, 0, 255}},
        {"colorbar_elevation",
         ColorBarType::Elevation,
         "Elevation(m)",
         200,
         -2.0,
         8.0,
         {{0, 0, 0, 1}, {50, 0, 0.5, 1}, {150, 0.5, 1, 1}, {199, 0.99, 1, 1}},
         {0, 0, 255},
         {255, 255, 255}},
    };
    for (const BarCase& c : kCases) {
        SCOPED_TRACE(c.title);
        m_view->addColorBar(c.type);
        const Image image = Capture(c.png);
        int count = 0;
        vtkScalarBarActor* bar = ColourBarOn(m_renderer, &count);
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(bar->GetTitle(), c.title);
        auto* table = vtkLookupTable::SafeDownCast(bar->GetLookupTable());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetNumberOfTableValues(), c.entries);
        EXPECT_EQ(table->GetTableRange()[0], c.low);
        EXPECT_EQ(table->GetTableRange()[1], c.high);
        // The table keeps each channel in eight bits.
        const double step = 1.0 / 255;
        for (const Entry& e : c.samples) {
            const double* v = table->GetTableValue(e.index);
            EXPECT_NEAR(v[0], e.r, step) << e.index;
            EXPECT_NEAR(v[1], e.g, step) << e.index;
            EXPECT_NEAR(v[2], e.b, step) << e.index;
            EXPECT_EQ(v[3], 1.0);
        }

        // The bar stands in the right part of the view; its lowest and highest colours on
        // screen are the ends of the ramp.
        int rect[4];
        // rect is x, y, width and height in pixels. The samples are taken in the middle column, 2
        // px above the bottom edge and 3 px below the top.
        bar->GetScalarBarRect(rect, m_renderer);
        EXPECT_GT(rect[0], kSize * 0.8);
        const int x = rect[0] + rect[2] / 2;
        const auto low = image.At(x, rect[1] + 2);
        const auto high = image.At(x, rect[1] + rect[3] - 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(low[k], c.bottom[k], 30) << "bottom channel " << k;
            EXPECT_NEAR(high[k], c.top[k], 30) << "top channel " << k;
        }
    }

    // Shown twice, still one bar; a type outside 1..3 keeps the previous table and title.
    m_view->addColorBar(ColorBarType::Reflectivity);
    // A second call must replace the bar, not add one.
    m_view->addColorBar(ColorBarType::Reflectivity);
    int count = 0;
    EXPECT_STREQ(ColourBarOn(m_renderer, &count)->GetTitle(), "Reflectivity");
    EXPECT_EQ(count, 1);
    // 7 is no ColorBarType the bar knows, so the Reflectivity table and title must stay.
    m_view->addColorBar(static_cast<ColorBarType>(7));
    vtkScalarBarActor* kept = ColourBarOn(m_renderer, &count);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(kept->GetTitle(), "Reflectivity");
    EXPECT_EQ(vtkLookupTable::SafeDownCast(kept->GetLookupTable())->GetNumberOfTableValues(), 255);

    m_view->removeColorBar();
    EXPECT_EQ(ColourBarOn(m_renderer, &count), nullptr);
    // Removing with no bar present must not fail, and the count stays 0.
    m_view->removeColorBar();
    EXPECT_EQ(count, 0);
}

enum class Side { Left, Right, Up };

struct Marker {
    const char* cloud;
    Side side;
};

struct CameraCase {
    const char* name;
    // The preset to call, as a pointer to a member of Kyt_pcl_visualizer.
    void (Kyt_pcl_visualizer::*preset)();
    std::array<double, 3> position, viewUp;
    std::vector<Marker> markers;
};

TEST_F(VisualizerTest, CameraPresetsLookFromTheirSide)
{
    // One marker 3 m out on each axis: x red, y green, z blue.
    auto point = [](float x, float y, float z) {
        auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
        cloud->push_back(pcl::PointXYZ(x, y, z));
        return cloud;
    };
    AddCloud(point(3, 0, 0), "x", 255, 0, 0, 12);
    AddCloud(point(0, 3, 0), "y", 0, 255, 0, 12);
    AddCloud(point(0, 0, 3), "z", 0, 0, 255, 12);

    const CameraCase kCases[] = {
        {"camera_front",
         &Kyt_pcl_visualizer::setFrontViewCamera,
         {50, 0, 0},
         {0, 0, 1},
         {{"y", Side::Right}, {"z", Side::Up}}},
        {"camera_back",
         &Kyt_pcl_visualizer::setBackViewCamera,
         {-10, 0, 0},
         {0, 0, 1},
         {{"y", Side::Left}, {"z", Side::Up}}},
        {"camera_right",
         &Kyt_pcl_visualizer::setRightViewCamera,
         {0, -50, 0},
         {0, 0, 1},
         {{"x", Side::Right}, {"z", Side::Up}}},
        {"camera_top",
         &Kyt_pcl_visualizer::setTopViewCamera,
         {0, 0, 50},
         {1, 0, 0},
         {{"x", Side::Up}, {"y", Side::Left}}},
        {"camera_default",
         &Kyt_pcl_visualizer::setDefaultCamera,
         {-70, 0, 30},
         {0, 0, 1},
         {{"y", Side::Left}, {"z", Side::Up}}},
    };
    for (const CameraCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // 50 m from the origin, off every axis.
        PlaceCamera(30, 0, 40);
        m_renderer->GetActiveCamera()->SetViewUp(0, 1, 0);
        (m_view.get()->*c.preset)();
        vtkCamera* camera = m_renderer->GetActiveCamera();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(camera->GetPosition()[k], c.position[k], 1e-9);
            EXPECT_NEAR(camera->GetFocalPoint()[k], 0.0, 1e-9);
            EXPECT_NEAR(camera->GetViewUp()[k], c.viewUp[k], 1e-9);
        }

        const Image image = Capture(c.name);
        for (const Marker& m : c.markers) {
            // The marker's colour channel follows from its id: "x" is red (0), "y" is green (1)
            // and "z" is blue (2).
            const int channel = m.cloud[0] - 'x';
            long sumX = 0, sumY = 0, n = 0;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const auto p = image.At(x, y);
                    // A pixel counts when its own channel is strong and the other two are weak.
                    // The centroid of the counted pixels gives the marker's place on screen.
                    if (p[channel] > 200 && p[(channel + 1) % 3] < 60 &&
                        p[(channel + 2) % 3] < 60) {
                        sumX += x;
                        sumY += y;
                        ++n;
                    }
                }
            }
            ASSERT_GT(n, 0) << "marker " << m.cloud << " not on screen";
            // Offsets from the window centre. A positive dy means above the centre.
            const double dx = double(sumX) / n - kSize / 2.0;
            const double dy = double(sumY) / n - kSize / 2.0;
            // A side holds when the offset in that direction is over 5 px and is larger than the
            // offset across it.
            switch (m.side) {
                case Side::Left:
                    EXPECT_LT(dx, -5) << m.cloud;
                    EXPECT_LT(std::abs(dy), std::abs(dx)) << m.cloud;
                    break;
                case Side::Right:
                    EXPECT_GT(dx, 5) << m.cloud;
                    EXPECT_LT(std::abs(dy), std::abs(dx)) << m.cloud;
                    break;
                case Side::Up:
                    EXPECT_GT(dy, 5) << m.cloud;
                    EXPECT_LT(std::abs(dx), std::abs(dy)) << m.cloud;
                    break;
            }
        }
    }
}

vtkLODActor* CloudActor(Kyt_pcl_visualizer& view, const std::string& id)
{
    // at() throws for an unknown id, which fails the test.
    return view.getCloudActorMap()->at(id).actor;
}

// Where the actor puts a point of its cloud.
std::array<double, 3> Placed(vtkLODActor* actor, double x, double y, double z)
{
    vtkNew<vtkMatrix4x4> m;
    actor->GetMatrix(m);
    const double in[4] = {x, y, z, 1.0};
    double out[4];
    m->MultiplyPoint(in, out);
    return {out[0], out[1], out[2]};
}

void ExpectPose(vtkLODActor* actor, const ExtrinsicPose& pose)
{
    ExtrinsicTransform transform;
    transform.Set(pose);
    // The three axis points and the origin together show translation, rotation and scale, compared
    // with ExtrinsicTransform to within 1e-4.
    for (const Point3f& p : {Point3f{1, 0, 0}, Point3f{0, 2, 0}, Point3f{0, 0, 3}, Point3f{}}) {
        const Point3f want = transform.Apply(p);
        const auto got = Placed(actor, p.x, p.y, p.z);
        EXPECT_NEAR(got[0], want.x, 1e-4);
        EXPECT_NEAR(got[1], want.y, 1e-4);
        EXPECT_NEAR(got[2], want.z, 1e-4);
    }
}

TEST_F(VisualizerTest, CloudPosesMoveEachCloudToExactlyItsPose)
{
    AddCloud(Patch(0, 0, 2, 2), "a", 255, 255, 255);
    AddCloud(Patch(0, 0, 2, 2), "b", 255, 255, 255);
    const ExtrinsicPose poseA{10.0f, -20.0f, 30.0f, 1.5f, -2.0f, 0.5f};
    const ExtrinsicPose poseB{0.0f, 0.0f, 90.0f, 10.0f, 0.0f, 0.0f};
    // An id with no cloud in the view must be ignored.
    const std::map<std::string, ExtrinsicPose> poses = {
        {"a", poseA}, {"b", poseB}, {"not in the view", poseA}};

    m_view->setCloudPoses(poses);
    ExpectPose(CloudActor(*m_view, "a"), poseA);
    const auto turned = Placed(CloudActor(*m_view, "b"), 1, 0, 0);
    EXPECT_NEAR(turned[0], 10.0, 1e-9) << "yaw 90 turns x into y, then x moves by 10";
    EXPECT_NEAR(turned[1], 1.0, 1e-9);

    // The same map again, then another: each time the old pose is undone first.
    m_view->setCloudPoses(poses);
    ExpectPose(CloudActor(*m_view, "a"), poseA);
    ExpectPose(CloudActor(*m_view, "b"), poseB);
    m_view->setCloudPoses({{"a", poseB}});
    ExpectPose(CloudActor(*m_view, "a"), poseB);
    // "b" is missing from the new map, so it returns to the identity pose.
    ExpectPose(CloudActor(*m_view, "b"), ExtrinsicPose{});

    // A cloud added later takes its stored pose on applyCloudPose; one without stays put.
    m_view->setCloudPoses({{"late", poseA}});
    AddCloud(Patch(0, 0, 2, 2), "late", 255, 255, 255);
    AddCloud(Patch(0, 0, 2, 2), "unposed", 255, 255, 255);
    m_view->applyCloudPose("late");
    m_view->applyCloudPose("unposed");
    // An unknown id is ignored.
    m_view->applyCloudPose("not in the view");
    ExpectPose(CloudActor(*m_view, "late"), poseA);
    ExpectPose(CloudActor(*m_view, "unposed"), ExtrinsicPose{});
}

TEST_F(VisualizerTest, EachCloudGetsItsOwnLevelOfDetailAndPickability)
{
    AddCloud(Patch(0, 0, 10, 100), "big", 255, 255, 255);
    AddCloud(Patch(0, 0, 10, 10), "small", 255, 255, 255);
    m_view->setCloudLevelOfDetail("big");
    m_view->setCloudLevelOfDetail("small");
    // An unknown id is ignored here too, and likewise for setCloudPickable.
    m_view->setCloudLevelOfDetail("not in the view");
    m_view->setCloudPickable("small", false);
    m_view->setCloudPickable("not in the view", false);

    vtkLODActor* big = CloudActor(*m_view, "big");
    vtkLODActor* small = CloudActor(*m_view, "small");
    auto* bigMask = vtkMaskPoints::SafeDownCast(big->GetLowResFilter());
    auto* smallMask = vtkMaskPoints::SafeDownCast(small->GetLowResFilter());
    ASSERT_NE(bigMask, nullptr);
    ASSERT_NE(smallMask, nullptr);
    EXPECT_NE(bigMask, smallMask) << "a shared filter would draw one cloud in place of both";
    // "big" has 10 × 100 = 1000 points, so its mask keeps 500. "small" has 100 points and keeps
    // 50.
    EXPECT_EQ(bigMask->GetMaximumNumberOfPoints(), big->GetNumberOfCloudPoints() / 2);
    EXPECT_EQ(smallMask->GetMaximumNumberOfPoints(), small->GetNumberOfCloudPoints() / 2);
    EXPECT_TRUE(bigMask->GetRandomMode());
    EXPECT_TRUE(bigMask->GetGenerateVertices());
    EXPECT_EQ(bigMask->GetOnRatio(), 1);
    EXPECT_TRUE(big->GetPickable());
    EXPECT_FALSE(small->GetPickable());
}

// A coloured frame cloud: points (x, 0, 0) for the given x, in one colour.
pcl::PointCloud<pcl::PointXYZRGBA> Frame(const std::vector<float>& xs, uint8_t r, uint8_t g,
                                         uint8_t b)
{
    pcl::PointCloud<pcl::PointXYZRGBA> cloud;
    for (float x : xs) {
        pcl::PointXYZRGBA p;
        p.x = x;
        p.y = 0.0f;
        p.z = 0.0f;
        p.r = r;
        p.g = g;
        p.b = b;
        p.a = 255;
        cloud.push_back(p);
    }
    return cloud;
}

// A frame cloud draws every point in its own colours even when a render has almost no time,
// and the oldest cloud of a window takes the next frame in place: the same actor, mapper and
// poly data with the new points, colours, id, point size and pose.
TEST_F(VisualizerTest, FrameCloudsDrawInFullAndTakeTheNextFrameInPlace)
{
    PlaceCamera(0, 0, 60);
    m_view->setTopViewCamera();
    const ExtrinsicPose pose{0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f};
    // The stored pose for "1" moves the cloud 10 m along y. It is applied when frame "1" takes
    // over the actor of "0".
    m_view->setCloudPoses({{"1", pose}});
    // The arguments are the cloud, its id, the id of a cloud to reuse (none here) and the point
    // size.
    m_view->showFrameCloud(Frame({-10, -5, 0}, 255, 0, 255), "0", "", 3.0);
    vtkLODActor* actor = CloudActor(*m_view, "0");
    vtkMapper* mapper = actor->GetMapper();
    vtkDataSet* data = mapper->GetInput();
    ASSERT_EQ(data->GetNumberOfPoints(), 3);

    // A very high desired rate leaves a render almost no time. It is set back right after the
    // capture.
    m_window->SetDesiredUpdateRate(1000.0);
    const Image first = Capture("frame_cloud_first");
    m_window->SetDesiredUpdateRate(0.0001);
    EXPECT_EQ(actor->GetLowResFilter(), nullptr) << "no reduced copy of the points is built";
    EXPECT_EQ(actor->GetMediumResFilter(), nullptr);
    auto isMagenta = [](std::array<int, 3> p) { return p[0] > 200 && p[1] < 60 && p[2] > 200; };
    for (float x : {-10.0f, -5.0f, 0.0f}) {
        const auto at = ToDisplay(x, 0, 0);
        EXPECT_TRUE(first.AnyNear(at[0], at[1], 2, isMagenta)) << "point at x " << x;
    }

    // The next frame, with fewer points, in the place of cloud 0.
    m_view->showFrameCloud(Frame({4, 8}, 0, 255, 0), "1", "0", 5.0);
    // The reused actor is listed under the new id only.
    EXPECT_EQ(m_view->getCloudActorMap()->count("0"), 0u);
    ASSERT_EQ(CloudActor(*m_view, "1"), actor);
    EXPECT_EQ(actor->GetMapper(), mapper);
    EXPECT_EQ(actor->GetMapper()->GetInput(), data);
    EXPECT_EQ(data->GetNumberOfPoints(), 2);
    // Two points and two cells: each point gets its own vertex cell, and no cells from the old
    // three-point frame remain.
    EXPECT_EQ(data->GetNumberOfCells(), 2) << "one vertex per point";
    EXPECT_EQ(actor->GetProperty()->GetPointSize(), 5.0f);
    ExpectPose(actor, pose);
    const Image second = Capture("frame_cloud_reused");
    auto isGreen = [](std::array<int, 3> p) { return p[0] < 60 && p[1] > 200 && p[2] < 60; };
    for (float x : {4.0f, 8.0f}) {
        // The new points are looked for at y = 10 because of the pose of "1".
        const auto at = ToDisplay(x, 10, 0);
        EXPECT_TRUE(second.AnyNear(at[0], at[1], 2, isGreen)) << "point at x " << x;
    }
    const auto old = ToDisplay(-10, 0, 0);
    EXPECT_FALSE(second.AnyNear(old[0], old[1], 2, isMagenta)) << "the old points are gone";

    // A cloud that is not dense leaves its points that are not finite out; without a cloud to
    // reuse a new one is added.
    pcl::PointCloud<pcl::PointXYZRGBA> holes = Frame({1, 2, 3}, 255, 255, 255);
    holes.points[1].x = std::numeric_limits<float>::quiet_NaN();
    holes.is_dense = false;
    // "no such cloud" is not in the map, so a new actor is made. The NaN point is dropped, leaving
    // 2 points, and the map holds "1" and "2".
    m_view->showFrameCloud(holes, "2", "no such cloud", 1.0);
    EXPECT_NE(CloudActor(*m_view, "2"), actor);
    EXPECT_EQ(CloudActor(*m_view, "2")->GetMapper()->GetInput()->GetNumberOfPoints(), 2);
    EXPECT_EQ(m_view->getCloudActorMap()->size(), 2u);
}

}  // namespace
}  // namespace quend::test
