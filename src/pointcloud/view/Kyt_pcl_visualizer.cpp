/*
 * Extends the library point-cloud visualizer with a ground grid of axis lines, rings, squares and
 * distance labels, a colour legend, an orientation marker, preset camera views and per-frame cloud
 * display that can take over another cloud's actor. Internal holds the shared state, and most
 * changes go through ForEachRenderer so they reach every renderer. The grid and colour-range
 * setters only store values: they show on the next addGrid or updateGrid, or on the next
 * addColorBar. showFrameCloud fills an actor's poly data and then applies the pose stored for its
 * id. setCloudPoses undoes every stored pose before applying the new ones.
 */
#include "Kyt_pcl_visualizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkFollower.h>
#include <vtkIdTypeArray.h>
#include <vtkLODActor.h>
#include <vtkLookupTable.h>
#include <vtkMaskPoints.h>
#include <vtkMatrix4x4.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkScalarBarActor.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVectorText.h>

#include "pointcloud/view/Kyt_pcl_visualizer_interactor_style.h"
#include "pointcloud/view/view_orientation_marker.h"
#include "pointcloud/view/vtk_output.h"
#include "pointcloud/view/ground_grid.h"

namespace {

// The library reads camera settings, and a camera file, from the command line it is given.
// The view gives it none, so no word on the program's command line can name a file for it.
int g_noArgumentCount = 0;
// With a count of zero the library reads no entries; the single null entry ends the array as an
// argv would be ended.
char* g_noArguments[] = {nullptr};

// Index i of kLabelTexts and kLabelX belong together; BuildGrid shows only the first
// layout.shownLabels of them.
constexpr int kLabelCount = 6;
constexpr std::array<const char*, kLabelCount> kLabelTexts = {"100m", "150m", "200m",
                                                              "300m", "400m", "500m"};
// Each label sits on the +x axis 2 m beyond the distance its text names, e.g. "100m" at x = 102;
// BuildGrid places it 0.5 m off the axis in y.
constexpr std::array<double, kLabelCount> kLabelX = {102, 152, 202, 302, 402, 502};

// Each ring is a polygon of 360 points whose cell lists 361 ids, because the first id is repeated
// to close the ring.
constexpr int kRingSegments = 360;
constexpr double kPi = 3.14159265358979323846;

// The grid's lines and rings as one poly data, so the grid costs one draw call.
vtkSmartPointer<vtkPolyData> GridPolyData(const GroundGridLayout& layout)
{
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    // Points are not shared between lines: each call adds two new points and one two-point cell,
    // so n lines add 2n points.
    auto addLine = [&](double x0, double y0, double x1, double y1) {
        const vtkIdType ids[2] = {points->InsertNextPoint(x0, y0, 0.0),
                                  points->InsertNextPoint(x1, y1, 0.0)};
        lines->InsertNextCell(2, ids);
    };

    const double e = layout.extentM;
    addLine(-e, 0.0, e, 0.0);
    addLine(0.0, -e, 0.0, e);

    for (int radius : layout.ringRadiiM) {
        // Declares a cell of kRingSegments + 1 ids, which must then be filled by exactly that many
        // InsertCellPoint calls: 360 in the loop and the closing one after it.
        lines->InsertNextCell(kRingSegments + 1);
        vtkIdType first = -1;
        for (int k = 0; k < kRingSegments; ++k) {
            // Point k sits k degrees round the ring; for radius 50, k = 90 gives (0, 50, 0).
            const double angle = 2.0 * kPi * k / kRingSegments;
            const vtkIdType id =
                points->InsertNextPoint(radius * std::cos(angle), radius * std::sin(angle), 0.0);
            if (k == 0) {
                first = id;
            }
            lines->InsertCellPoint(id);
        }
        lines->InsertCellPoint(first);
    }

    // Each offset adds four lines from -h to h, one on each side of both axes; with h = 100 and
    // offset 20 they lie at y = ±20 and x = ±20.
    const double h = layout.squareHalfSizeM;
    for (int offset : layout.squareOffsetsM) {
        addLine(-h, offset, h, offset);
        addLine(-h, -offset, h, -offset);
        addLine(offset, -h, offset, h);
        addLine(-offset, -h, -offset, h);
    }

    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->SetLines(lines);
    return data;
}

// Components in the 0 to 1 range that vtkLookupTable::SetTableValue takes.
struct Rgb {
    double r, g, b;
};

// Entry i of the colour ramp of each legend; the ramps follow the colour coding of the points.
Rgb ReflectivityEntry(int i)
{
    // Blue to cyan over entries 0–29, cyan to green over 30–89, green to yellow over 90–149, then
    // yellow towards red; entry 60 is (0, 1, 0.5).
    if (i < 30) {
        return {0.0, i / 30.0, 1.0};
    }
    if (i < 90) {
        return {0.0, 1.0, (90 - i) / 60.0};
    }
    if (i < 150) {
        return {(i - 90) / 60.0, 1.0, 0.0};
    }
    return {1.0, (255 - i) / 105.0, 0.0};
}

Rgb DistanceEntry(int i)
{
    // Five bands of 40 entries: blue to cyan, cyan to green, green to yellow, yellow to red, red
    // towards magenta; entry 199 is (1, 0, 0.975).
    if (i < 40) {
        return {0.0, i / 40.0, 1.0};
    }
    if (i < 80) {
        return {0.0, 1.0, 1.0 - (i - 40) / 40.0};
    }
    if (i < 120) {
        return {(i - 80) / 40.0, 1.0, 0.0};
    }
    if (i < 160) {
        return {1.0, 1.0 - (i - 120) / 40.0, 0.0};
    }
    return {1.0, 0.0, (i - 160) / 40.0};
}

Rgb ElevationEntry(int i)
{
    // Blue to cyan over the first 100 entries, then cyan towards white; entry 150 is (0.5, 1, 1).
    if (i < 100) {
        return {0.0, i / 100.0, 1.0};
    }
    return {(i - 100) / 100.0, 1.0, 1.0};
}

// The entries are spread evenly over [minimum, maximum], so 200 entries over 0–200 m give each
// entry one metre.
vtkSmartPointer<vtkLookupTable> RampTable(int entries, double minimum, double maximum,
                                          const std::function<Rgb(int)>& entry)
{
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetNumberOfTableValues(entries);
    for (int i = 0; i < entries; ++i) {
        const Rgb c = entry(i);
        table->SetTableValue(i, c.r, c.g, c.b, 1.0);
    }
    table->SetTableRange(minimum, maximum);
    return table;
}

// The rotations add to the actor's current orientation while the position is set outright, so the
// actor must carry no earlier rotation for the result to be exactly the pose.
void ApplyPose(vtkProp3D* actor, const ExtrinsicPose& pose)
{
    // Each rotation turns the actor about its own axes after the previous one, so the actor's
    // orientation is Rz(yaw)·Ry(pitch)·Rx(roll), as in the point pipeline's transform.
    actor->RotateZ(pose.yaw);
    actor->RotateY(pose.pitch);
    actor->RotateX(pose.roll);
    actor->SetPosition(pose.x, pose.y, pose.z);
}

// Undoes ApplyPose by rotating about the actor's own axes in the reverse order with negated
// angles: Rz·Ry·Rx·Rx(-roll)·Ry(-pitch)·Rz(-yaw) is the identity.
void UndoPose(vtkProp3D* actor, const ExtrinsicPose& pose)
{
    actor->SetPosition(0.0, 0.0, 0.0);
    actor->RotateX(-pose.roll);
    actor->RotateY(-pose.pitch);
    actor->RotateZ(-pose.yaw);
}

bool IsFinite(const pcl::PointXYZRGBA& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// An empty frame cloud's poly data: float positions, RGBA colours as they are, one vertex per
// point.
vtkSmartPointer<vtkPolyData> NewFramePolyData()
{
    // Positions are floats and colours four bytes, matching the fields of PointXYZRGBA, so
    // FillFramePolyData can copy them one by one with no conversion.
    vtkNew<vtkFloatArray> positions;
    positions->SetNumberOfComponents(3);
    vtkNew<vtkPoints> points;
    points->SetData(positions);
    vtkNew<vtkUnsignedCharArray> colours;
    colours->SetName("RGBA");
    colours->SetNumberOfComponents(4);
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->GetPointData()->SetScalars(colours);
    vtkNew<vtkCellArray> vertices;
    data->SetVerts(vertices);
    return data;
}

// Replaces the poly data's positions and colours by the cloud's points, and its vertices when
// the number of points changed.
void FillFramePolyData(vtkPolyData* data, const pcl::PointCloud<pcl::PointXYZRGBA>& cloud)
{
    // The downcasts hold only for poly data built by NewFramePolyData, so the reused actors in
    // showFrameCloud must be frame-cloud actors.
    auto* positions = vtkFloatArray::SafeDownCast(data->GetPoints()->GetData());
    auto* colours = vtkUnsignedCharArray::SafeDownCast(data->GetPointData()->GetScalars());
    // The arrays are sized for every point before the raw pointers are taken, because resizing may
    // reallocate; they are cut down to the kept count afterwards.
    positions->SetNumberOfTuples(static_cast<vtkIdType>(cloud.points.size()));
    colours->SetNumberOfTuples(static_cast<vtkIdType>(cloud.points.size()));
    float* position = positions->GetPointer(0);
    unsigned char* colour = colours->GetPointer(0);
    vtkIdType count = 0;
    for (const pcl::PointXYZRGBA& p : cloud.points) {
        // Non-finite points are dropped only from clouds not marked dense; 1000 points with 10
        // NaNs in a non-dense cloud leave count = 990.
        if (!cloud.is_dense && !IsFinite(p)) {
            continue;
        }
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
        colour[0] = p.r;
        colour[1] = p.g;
        colour[2] = p.b;
        colour[3] = p.a;
        position += 3;
        colour += 4;
        ++count;
    }
    positions->SetNumberOfTuples(count);
    colours->SetNumberOfTuples(count);
    // Writes through raw pointers do not change the arrays' modification times, so without these
    // calls the mapper would keep drawing the old points.
    positions->Modified();
    colours->Modified();
    data->GetPoints()->Modified();

    vtkCellArray* vertices = data->GetVerts();
    // Each point is its own one-point vertex cell, so the cells depend only on the count; when it
    // is unchanged the old cells still name points 0..count-1. For count 3, offsets are {0, 1, 2,
    // 3} and connectivity is {0, 1, 2}.
    if (vertices->GetNumberOfCells() != count) {
        vtkNew<vtkIdTypeArray> offsets;
        vtkNew<vtkIdTypeArray> connectivity;
        offsets->SetNumberOfTuples(count + 1);
        connectivity->SetNumberOfTuples(count);
        vtkIdType* offset = offsets->GetPointer(0);
        vtkIdType* point = connectivity->GetPointer(0);
        for (vtkIdType i = 0; i < count; ++i) {
            offset[i] = i;
            point[i] = i;
        }
        offset[count] = count;
        vertices->SetData(offsets, connectivity);
    }
    data->Modified();
}

}  // namespace

// Private state of the visualizer, kept out of the header; the style pointer is not owned.
struct Kyt_pcl_visualizer::Internal {
    explicit Internal(Kyt_pcl_visualizer& owner) : owner(owner) {}

    void ForEachRenderer(const std::function<void(vtkRenderer*)>& action) const;
    // The actor the library's cloud map holds under id, or nullptr when no cloud has that id.
    vtkLODActor* CloudActor(const std::string& id) const;
    void BuildGrid(GridBuild build);
    void AddGridToRenderers();
    void RemoveLabels();
    void SetCamera(const std::function<void(vtkCamera*)>& place);

    Kyt_pcl_visualizer& owner;
    Kyt_pcl_visualizer_interactor_style* style = nullptr;  // held by the library visualizer
    // The library's frame-rate text, taken off the renderer; kept so that the library's
    // pointer to it stays valid.
    vtkSmartPointer<vtkProp> frameRateText;

    vtkSmartPointer<ViewOrientationMarker> orientationMarker;
    vtkSmartPointer<vtkAxesActor> markerAxes;
    vtkSmartPointer<vtkActor> gridActor;
    // Six followers created once in the constructor; BuildGrid gives the first shownLabels of them
    // new text, and shownLabels is how many of them AddGridToRenderers adds.
    std::array<vtkSmartPointer<vtkFollower>, kLabelCount> labels;
    int shownLabels = 0;
    vtkSmartPointer<vtkScalarBarActor> colorBar;

    // Written by the grid setters and read only by BuildGrid.
    GroundGridSettings grid;
    double gridColor[3] = {0.3, 0.3, 0.3};
    // Legend ranges in metres, read when addColorBar builds the distance or elevation table.
    double distanceRange[2] = {0.0, 200.0};
    double heightRange[2] = {-10.0, 15.0};
    // removeColorBar removes the bar only while this is set.
    bool colorBarShown = false;
    // updateGrid does nothing while this is clear.
    bool gridShown = false;
    // Poses by cloud id, kept even for ids with no actor yet, so applyCloudPose can pose a cloud
    // when it first appears.
    std::map<std::string, ExtrinsicPose> poses;
};

void Kyt_pcl_visualizer::Internal::ForEachRenderer(
    const std::function<void(vtkRenderer*)>& action) const
{
    // Visits renderers in collection order; setGradientBackground numbers viewports by this order.
    vtkRendererCollection* renderers = owner.getRendererCollection();
    vtkCollectionSimpleIterator it;
    renderers->InitTraversal(it);
    while (vtkRenderer* renderer = renderers->GetNextRenderer(it)) {
        action(renderer);
    }
}

vtkLODActor* Kyt_pcl_visualizer::Internal::CloudActor(const std::string& id) const
{
    const pcl::visualization::CloudActorMapPtr clouds = owner.getCloudActorMap();
    const auto found = clouds->find(id);
    return found != clouds->end() ? found->second.actor.GetPointer() : nullptr;
}

void Kyt_pcl_visualizer::Internal::BuildGrid(GridBuild build)
{
    // Each build gives the same actor a new mapper and poly data, so renderers that already hold
    // the actor need no change for the geometry.
    const GroundGridLayout layout = BuildGroundGridLayout(grid, build);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(GridPolyData(layout));
    gridActor->SetMapper(mapper);
    vtkProperty* property = gridActor->GetProperty();
    property->SetColor(gridColor);
    property->SetPointSize(1.0f);
    property->SetLineWidth(1.0f);
    property->SetRepresentationToSurface();

    // AddGridToRenderers reads shownLabels, so it has to be set here first.
    shownLabels = layout.shownLabels;
    for (int i = 0; i < shownLabels; ++i) {
        vtkNew<vtkVectorText> text;
        text->SetText(kLabelTexts[i]);
        vtkNew<vtkPolyDataMapper> labelMapper;
        labelMapper->SetInputConnection(text->GetOutputPort());
        // Labels past shownLabels keep their old mappers; they are left out of the renderers
        // rather than cleared.
        labels[i]->SetMapper(labelMapper);
        labels[i]->SetPosition(kLabelX[i], 0.5, 0.0);
        labels[i]->SetScale(5.0, 5.0, 5.0);
    }
}

void Kyt_pcl_visualizer::Internal::AddGridToRenderers()
{
    ForEachRenderer([this](vtkRenderer* renderer) {
        renderer->AddActor(gridActor);
        for (int i = 0; i < shownLabels; ++i) {
            renderer->AddActor(labels[i]);
        }
    });
}

void Kyt_pcl_visualizer::Internal::RemoveLabels()
{
    // Removes all six labels, not just shownLabels, so labels from an earlier build with more
    // labels do not stay on screen.
    ForEachRenderer([this](vtkRenderer* renderer) {
        for (const auto& label : labels) {
            renderer->RemoveActor(label);
        }
    });
}

void Kyt_pcl_visualizer::Internal::SetCamera(const std::function<void(vtkCamera*)>& place)
{
    ForEachRenderer([&place](vtkRenderer* renderer) {
        place(renderer->GetActiveCamera());
        // After the camera moves, the near and far planes are recomputed from the visible props so
        // nothing in view is cut off.
        renderer->ResetCameraClippingRange();
    });
    owner.getRenderWindow()->Render();
}

// The last argument asks the library not to make an interactor of its own, which is why
// setDesiredUpdateRate checks for one.
Kyt_pcl_visualizer::Kyt_pcl_visualizer(const std::string& name,
                                       vtkSmartPointer<vtkRenderer> renderer,
                                       vtkSmartPointer<vtkRenderWindow> renderWindow)
    : pcl::visualization::PCLVisualizer(g_noArgumentCount, g_noArguments, renderer, renderWindow,
                                        name, Kyt_pcl_visualizer_interactor_style::New(), false),
      m_d(std::make_unique<Internal>(*this))
{
    FilterVtkDeprecationNotices();
    // The library holds the style in a smart pointer of its own; drop the reference that New()
    // handed over.
    m_d->style = Kyt_pcl_visualizer_interactor_style::SafeDownCast(getInteractorStyle());
    m_d->style->Delete();

    // The grid, labels and legend are made unpickable so point and area picks see only clouds.
    m_d->gridActor = vtkSmartPointer<vtkActor>::New();
    m_d->gridActor->PickableOff();
    for (auto& label : m_d->labels) {
        label = vtkSmartPointer<vtkFollower>::New();
        label->PickableOff();
        label->RotateZ(-90.0);
    }

    // Created once; addColorBar only swaps its table and title. Position, width and height are
    // fractions of the viewport: lower-left corner at 85 % across and 5 % up, 5 % wide, 40 % high.
    vtkScalarBarActor* bar = (m_d->colorBar = vtkSmartPointer<vtkScalarBarActor>::New());
    bar->SetVerticalTitleSeparation(18);
    bar->SetOrientationToVertical();
    bar->SetPosition(0.85, 0.05);
    bar->SetWidth(0.05);
    bar->SetHeight(0.4);
    bar->SetNumberOfLabels(6);
    bar->UnconstrainedFontSizeOn();
    bar->SetLabelFormat("%.2f");
    bar->GetLabelTextProperty()->SetFontSize(18);
    bar->GetTitleTextProperty()->SetFontSize(24);
    bar->PickableOff();

    // No frame-rate counter: take the library's text off the first renderer and stop the
    // observer that updates it after every frame.
    vtkRenderer* first = getRendererCollection()->GetFirstRenderer();
    if (first != nullptr) {
        vtkPropCollection* props = first->GetViewProps();
        vtkCollectionSimpleIterator it;
        props->InitTraversal(it);
        while (vtkProp* prop = props->GetNextProp(it)) {
            if (vtkTextActor::SafeDownCast(prop) != nullptr) {
                m_d->frameRateText = prop;
                first->RemoveViewProp(prop);
                break;
            }
        }
        // This removes every observer on the first renderer, not only the frame-rate one.
        first->RemoveAllObservers();
    }
}

// Defined here, where Internal is complete, as std::unique_ptr needs to destroy it.
Kyt_pcl_visualizer::~Kyt_pcl_visualizer() = default;

// Labels from an earlier build are removed first, because the new layout may show fewer of them.
void Kyt_pcl_visualizer::addGrid()
{
    m_d->RemoveLabels();
    m_d->BuildGrid(GridBuild::Add);
    m_d->AddGridToRenderers();
    m_d->gridShown = true;
}

void Kyt_pcl_visualizer::removeGrid()
{
    m_d->ForEachRenderer([this](vtkRenderer* renderer) { renderer->RemoveActor(m_d->gridActor); });
    m_d->RemoveLabels();
    m_d->gridShown = false;
}

// Removes the grid and labels, rebuilds them with GridBuild::Update and adds them again.
void Kyt_pcl_visualizer::updateGrid()
{
    if (!m_d->gridShown) {
        return;
    }
    m_d->ForEachRenderer([this](vtkRenderer* renderer) { renderer->RemoveActor(m_d->gridActor); });
    m_d->RemoveLabels();
    m_d->BuildGrid(GridBuild::Update);
    m_d->AddGridToRenderers();
}

// Like the grid setters after it, this only stores the value; call addGrid or updateGrid to show
// it.
void Kyt_pcl_visualizer::setGridType(int type)
{
    m_d->grid.gridType = type;
}

void Kyt_pcl_visualizer::setCircleMaxRadius(int metres)
{
    m_d->grid.circleMaxRadiusM = metres;
}

void Kyt_pcl_visualizer::setCircleGridDivisions(int below100, int from100To200, int beyond200)
{
    m_d->grid.divisionsBelow100 = below100;
    m_d->grid.divisions100To200 = from100To200;
    m_d->grid.divisionsBeyond200 = beyond200;
}

void Kyt_pcl_visualizer::setSquareGridSize(int halfSizeMetres)
{
    m_d->grid.squareHalfSizeM = halfSizeMetres;
}

void Kyt_pcl_visualizer::setSquareGridStep(int metres)
{
    m_d->grid.squareStepM = metres;
}

// Used by the next BuildGrid; the shown grid keeps its colour until then.
void Kyt_pcl_visualizer::setGridColor(const double& red, const double& green, const double& blue)
{
    m_d->gridColor[0] = red;
    m_d->gridColor[1] = green;
    m_d->gridColor[2] = blue;
}

// Removing first means the bar is never added twice; the distance and elevation ranges are read
// now, so a later range change shows only after another addColorBar.
void Kyt_pcl_visualizer::addColorBar(ColorBarType type)
{
    removeColorBar();

    vtkSmartPointer<vtkLookupTable> table;
    const char* title = nullptr;
    switch (type) {
        case ColorBarType::Reflectivity:
            // 255 entries over 0–255, one entry per reflectivity unit.
            table = RampTable(255, 0.0, 255.0, ReflectivityEntry);
            title = "Reflectivity";
            break;
        case ColorBarType::Distance:
            table = RampTable(200, m_d->distanceRange[0], m_d->distanceRange[1], DistanceEntry);
            title = "Distance(m)";
            break;
        case ColorBarType::Elevation:
            table = RampTable(200, m_d->heightRange[0], m_d->heightRange[1], ElevationEntry);
            title = "Elevation(m)";
            break;
    }
    // For a type none of the cases match, the bar keeps its previous table and title.
    if (table != nullptr) {
        m_d->colorBar->SetLookupTable(table);
        m_d->colorBar->SetTitle(title);
    }

    m_d->ForEachRenderer([this](vtkRenderer* renderer) { renderer->AddActor2D(m_d->colorBar); });
    getRenderWindow()->Render();
    m_d->colorBarShown = true;
}

void Kyt_pcl_visualizer::removeColorBar()
{
    if (m_d->colorBarShown) {
        m_d->ForEachRenderer(
            [this](vtkRenderer* renderer) { renderer->RemoveActor2D(m_d->colorBar); });
    }
    m_d->colorBarShown = false;
}

void Kyt_pcl_visualizer::setDistanceColorRange(double minimum, double maximum)
{
    m_d->distanceRange[0] = minimum;
    m_d->distanceRange[1] = maximum;
}

void Kyt_pcl_visualizer::setHeightColorRange(double minimum, double maximum)
{
    m_d->heightRange[0] = minimum;
    m_d->heightRange[1] = maximum;
}

// Any existing marker is disabled and dropped first, so true replaces it and false only removes
// it.
void Kyt_pcl_visualizer::addOrientationMarker(bool enable, vtkRenderWindowInteractor* interactor)
{
    if (m_d->orientationMarker != nullptr) {
        m_d->orientationMarker->SetEnabled(0);
        m_d->orientationMarker = nullptr;
        m_d->markerAxes = nullptr;
    }
    if (!enable) {
        return;
    }
    m_d->markerAxes = vtkSmartPointer<vtkAxesActor>::New();
    m_d->orientationMarker = vtkSmartPointer<ViewOrientationMarker>::New();
    vtkOrientationMarkerWidget* marker = m_d->orientationMarker;
    marker->SetOutlineColor(0.93, 0.57, 0.13);
    marker->SetOrientationMarker(m_d->markerAxes);
    // The widget needs its interactor before it is enabled.
    marker->SetInteractor(interactor);
    marker->SetViewport(0.0, 0.0, 0.25, 0.25);
    // Turned non-interactive after enabling, so it stays fixed in the lower-left quarter of the
    // window.
    marker->SetEnabled(1);
    marker->InteractiveOff();
}

// Every renderer gets the gradient switched on, but only the chosen one gets the colours; 0 means
// all, so with viewport 2 only the third renderer in order is recoloured.
void Kyt_pcl_visualizer::setGradientBackground(const double& bottomRed, const double& bottomGreen,
                                               const double& bottomBlue, const double& topRed,
                                               const double& topGreen, const double& topBlue,
                                               int viewport)
{
    int number = 0;
    m_d->ForEachRenderer([&](vtkRenderer* renderer) {
        renderer->GradientBackgroundOn();
        if (viewport == 0 || viewport == number) {
            renderer->SetBackground(bottomRed, bottomGreen, bottomBlue);
            renderer->SetBackground2(topRed, topGreen, topBlue);
        }
        ++number;
    });
}

// A fixed point 10 m along -x looking at the origin, unlike the other side views, which keep the
// current distance.
void Kyt_pcl_visualizer::setBackViewCamera()
{
    m_d->SetCamera([](vtkCamera* camera) {
        camera->SetPosition(-10.0, 0.0, 0.0);
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        camera->SetViewUp(0.0, 0.0, 1.0);
    });
}

namespace {

// Lets the views keep the current zoom: a camera at (30, 40, 0) is 50 m out, so the front view
// places it at (50, 0, 0).
double DistanceFromOrigin(vtkCamera* camera)
{
    const double* p = camera->GetPosition();
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

}  // namespace

void Kyt_pcl_visualizer::setFrontViewCamera()
{
    m_d->SetCamera([](vtkCamera* camera) {
        camera->SetPosition(DistanceFromOrigin(camera), 0.0, 0.0);
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        camera->SetViewUp(0.0, 0.0, 1.0);
    });
}

void Kyt_pcl_visualizer::setRightViewCamera()
{
    m_d->SetCamera([](vtkCamera* camera) {
        camera->SetPosition(0.0, -DistanceFromOrigin(camera), 0.0);
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        camera->SetViewUp(0.0, 0.0, 1.0);
    });
}

// Looks down the z axis with +x pointing up on screen.
void Kyt_pcl_visualizer::setTopViewCamera()
{
    m_d->SetCamera([](vtkCamera* camera) {
        camera->SetPosition(0.0, 0.0, DistanceFromOrigin(camera));
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        camera->SetViewUp(1.0, 0.0, 0.0);
    });
}

// About 76 m from the origin, behind it on -x and 30 m up.
void Kyt_pcl_visualizer::setDefaultCamera()
{
    m_d->SetCamera([](vtkCamera* camera) {
        camera->SetPosition(-70.0, 0.0, 30.0);
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        camera->SetViewUp(0.0, 0.0, 1.0);
    });
}

// Does nothing before the constructor has set the style.
void Kyt_pcl_visualizer::setAreaPickingMode(bool on)
{
    if (m_d->style != nullptr) {
        m_d->style->setAreaPickingMode(on);
    }
}

void Kyt_pcl_visualizer::setDesiredUpdateRate(int framesPerSecond)
{
    vtkRenderWindowInteractor* interactor = getRenderWindow()->GetInteractor();
    if (interactor == nullptr) {
        return;
    }
    interactor->SetDesiredUpdateRate(framesPerSecond);
    // A near-zero still rate gives a still render almost unlimited time, so level-of-detail actors
    // draw full detail once interaction stops.
    interactor->SetStillUpdateRate(0.0001);
}

// With a reuseId naming another shown cloud, that cloud's actor is moved under id instead of a new
// one being built. Any other reuseId, including one equal to id, rebuilds the actor and removes
// any cloud already shown under id.
void Kyt_pcl_visualizer::showFrameCloud(const pcl::PointCloud<pcl::PointXYZRGBA>& cloud,
                                        const std::string& id, const std::string& reuseId,
                                        double pointSize)
{
    const pcl::visualization::CloudActorMapPtr clouds = getCloudActorMap();
    vtkSmartPointer<vtkLODActor> actor;
    if (!reuseId.empty() && reuseId != id) {
        const auto reused = clouds->find(reuseId);
        if (reused != clouds->end()) {
            actor = reused->second.actor;
            clouds->erase(reused);
        }
    }
    // A reused actor replaces any cloud already under id; without reuse, the old cloud under id is
    // removed and a new actor built.
    if (actor == nullptr || clouds->count(id) > 0) {
        removePointCloud(id, 0);
    }
    if (actor == nullptr) {
        actor = vtkSmartPointer<vtkLODActor>::New();
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(NewFramePolyData());
        mapper->SetScalarModeToUsePointData();
        mapper->SetColorModeToDirectScalars();
        mapper->ScalarVisibilityOn();
        actor->SetMapper(mapper);
        // Its only level of detail is the full cloud, so the actor never builds its own
        // reduced ones and draws every point however little time a render is given.
        actor->AddLODMapper(mapper);
        actor->GetProperty()->SetInterpolationToFlat();
        m_d->ForEachRenderer([&actor](vtkRenderer* renderer) { renderer->AddActor(actor); });
    } else {
        // A reused actor may still carry its old pose; resetting it lets applyCloudPose start from
        // the identity.
        actor->SetOrientation(0.0, 0.0, 0.0);
        actor->SetPosition(0.0, 0.0, 0.0);
        actor->PickableOn();
    }
    // Creates the map entry when id is new; the fresh matrix is the identity.
    pcl::visualization::CloudActor& entry = (*clouds)[id];
    entry.actor = actor;
    entry.viewpoint_transformation_ = vtkSmartPointer<vtkMatrix4x4>::New();

    FillFramePolyData(vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput()), cloud);
    // One tenth of the points, at least one: 25 000 points give 2500, and 5 points give 1.
    actor->SetNumberOfCloudPoints(static_cast<int>(std::max<size_t>(1, cloud.points.size() / 10)));
    actor->GetProperty()->SetPointSize(static_cast<float>(pointSize));
    applyCloudPose(id);
}

void Kyt_pcl_visualizer::setCloudLevelOfDetail(const std::string& id)
{
    vtkLODActor* actor = m_d->CloudActor(id);
    if (actor == nullptr) {
        return;
    }
    // One mask per cloud: a level-of-detail actor draws its low-resolution points from its
    // filter's output, so a filter shared by several clouds would show one cloud's points in
    // the place of all of them.
    vtkNew<vtkMaskPoints> mask;
    mask->RandomModeOn();
    mask->SetOnRatio(1);
    mask->GenerateVerticesOn();
    // Half the count set by showFrameCloud, e.g. 2500 gives at most 1250; an on-ratio of 1 keeps
    // every point before that cap, and random mode chooses which are kept.
    mask->SetMaximumNumberOfPoints(actor->GetNumberOfCloudPoints() / 2);
    actor->SetLowResFilter(mask);
}

// Ids with no actor are ignored.
void Kyt_pcl_visualizer::setCloudPickable(const std::string& id, bool pickable)
{
    if (vtkLODActor* actor = m_d->CloudActor(id)) {
        actor->SetPickable(pickable);
    }
}

void Kyt_pcl_visualizer::setCloudPoses(std::map<std::string, ExtrinsicPose> poses)
{
    // Every stored pose is undone first, so the new poses start from the identity; ids whose
    // actors have gone are simply dropped.
    for (const auto& stored : m_d->poses) {
        if (vtkLODActor* actor = m_d->CloudActor(stored.first)) {
            UndoPose(actor, stored.second);
        }
    }
    m_d->poses.clear();
    for (const auto& entry : poses) {
        // Poses are stored even for ids with no actor yet, so showFrameCloud can apply them later
        // through applyCloudPose.
        m_d->poses.insert(entry);
        if (vtkLODActor* actor = m_d->CloudActor(entry.first)) {
            ApplyPose(actor, entry.second);
        }
    }
}

// ApplyPose adds rotation to the current orientation, so this expects an actor carrying no pose;
// showFrameCloud makes sure of that before calling it.
void Kyt_pcl_visualizer::applyCloudPose(const std::string& id)
{
    const auto stored = m_d->poses.find(id);
    if (stored == m_d->poses.end()) {
        return;
    }
    if (vtkLODActor* actor = m_d->CloudActor(id)) {
        ApplyPose(actor, stored->second);
    }
}
