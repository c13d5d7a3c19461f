/*
 * Builds a fixed ground of two rings, two axis lines and two range labels on the given renderer at
 * construction, then keeps sensor operators in a map by name. AddLidarObj picks the operator class
 * from the model set's type, loads it, adds its actors and stores it. The pose and visibility
 * calls look the name up and do nothing for an unknown name. Picks from the interactor style reach
 * PickHandle through a callback bound to this object, which the destructor clears. The ground
 * toggle works only after SetInteractor has run.
 */
#include "lidar_visualizer/LidarVisualizer.h"

#include <utility>

#include <vtkAppendPolyData.h>
#include <vtkArcSource.h>
#include <vtkCamera.h>
#include <vtkFollower.h>
#include <vtkLODActor.h>
#include <vtkLineSource.h>
#include <vtkMath.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkVectorText.h>

#include "lidar_visualizer/LidarObjModelRegistry.h"
#include "lidar_visualizer/LidarObjOperator.h"
#include "lidar_visualizer/LidarObjOperatorArkel.h"
#include "lidar_visualizer/LidarObjOperatorBrenno.h"
#include "lidar_visualizer/LidarObjOperatorCastra.h"
#include "lidar_visualizer/LidarObjOperatorDovra.h"
#include "lidar_visualizer/LidarObjOperatorElmet.h"
#include "lidar_visualizer/LidarObjOperatorFasta.h"
#include "lidar_visualizer/LidarVisualizerInteractorStyle.h"

namespace {

constexpr double kGroundGrey = 0.3;
constexpr int kGroundRingSegments = 360;
constexpr double kAxisHalfLength = 4.0;
constexpr double kRangeLabelScale = 0.25;
constexpr double kUpdateRate = 30.0;
constexpr double kTopCameraHeight = 20.0;

void ApplyWindowSettings(vtkRenderWindow* window)
{
    // Applied both to the view's own window and to the window given to SetInteractor.
    window->SetMultiSamples(0);
    window->AlphaBitPlanesOff();
    window->PointSmoothingOff();
    window->LineSmoothingOff();
    window->PolygonSmoothingOff();
    window->SwapBuffersOn();
    // This only chooses the stereo mode; it has no effect unless stereo rendering is turned on.
    window->SetStereoTypeToAnaglyph();
}

std::unique_ptr<LidarObjOperator> MakeOperator(int32_t type, std::string name)
{
    // A value matching no enumerator falls through to null, which AddLidarObj treats as an unknown
    // type.
    switch (static_cast<LidarObjModelType>(type)) {
        case LidarObjModelType::Arkel:
            return std::make_unique<LidarObjOperatorArkel>(std::move(name));
        case LidarObjModelType::Castra:
            return std::make_unique<LidarObjOperatorCastra>(std::move(name));
        case LidarObjModelType::Fasta:
            return std::make_unique<LidarObjOperatorFasta>(std::move(name));
        case LidarObjModelType::Elmet:
            return std::make_unique<LidarObjOperatorElmet>(std::move(name));
        case LidarObjModelType::Brenno:
            return std::make_unique<LidarObjOperatorBrenno>(std::move(name));
        case LidarObjModelType::Dovra:
            return std::make_unique<LidarObjOperatorDovra>(std::move(name));
    }
    return nullptr;
}

// Unlike the sensor ring, the source is returned without Update; the append filter pulls it when
// it updates.
vtkSmartPointer<vtkArcSource> GroundRing(double radius)
{
    auto arc = vtkSmartPointer<vtkArcSource>::New();
    arc->UseNormalAndAngleOn();
    arc->SetCenter(0.0, 0.0, 0.0);
    double normal[3] = {0.0, 0.0, 1.0};
    double polar[3];
    double unused[3];
    vtkMath::Perpendiculars(normal, polar, unused, 0.0);
    arc->SetNormal(normal);
    arc->SetPolarVector(polar[0] * radius, polar[1] * radius, polar[2] * radius);
    arc->SetAngle(360.0);
    // One segment per degree, about 7 cm of arc on the 4 m ring (2π·4/360).
    arc->SetResolution(kGroundRingSegments);
    return arc;
}

}  // namespace

LidarVisualizer::LidarVisualizer(vtkRenderer* renderer, vtkRenderWindow* window)
    : m_renderer(renderer),
      m_window(window),
      m_style(vtkSmartPointer<LidarVisualizerInteractorStyle>::New()),
      m_ground(vtkSmartPointer<vtkLODActor>::New()),
      m_label2m(vtkSmartPointer<vtkFollower>::New()),
      m_label4m(vtkSmartPointer<vtkFollower>::New())
{
    // Only the sensors can be hit by a pick.
    m_ground->PickableOff();
    m_label2m->PickableOff();
    m_label4m->PickableOff();

    m_window->AddRenderer(m_renderer);
    ApplyWindowSettings(m_window);
    m_renderer->GradientBackgroundOn();

    m_style->SetRenderWindow(m_window);
    m_style->SetRenderer(m_renderer);
    m_style->UseTimersOn();
    // The lambda captures this, and the interactor also holds the style, so the destructor clears
    // the callback to stop calls into a dead object.
    m_style->pickCallback = [this](vtkActor* actor) { PickHandle(actor); };

    // Both methods add their actors to the renderer at once, so the ground shows from the first
    // render.
    BuildGround();
    BuildRangeLabels();
}

LidarVisualizer::~LidarVisualizer()
{
    // Removal comes first because deleting an operator only empties its collections and leaves its
    // actors in the renderer.
    for (auto& entry : m_operators) {
        entry.second->RemoveFromRenderer(m_renderer);
    }
    m_operators.clear();
    m_style->pickCallback = nullptr;
}

void LidarVisualizer::BuildGround()
{
    vtkNew<vtkLineSource> xAxis;
    xAxis->SetPoint1(-kAxisHalfLength, 0.0, 0.0);
    xAxis->SetPoint2(kAxisHalfLength, 0.0, 0.0);
    vtkNew<vtkLineSource> yAxis;
    yAxis->SetPoint1(0.0, -kAxisHalfLength, 0.0);
    yAxis->SetPoint2(0.0, kAxisHalfLength, 0.0);

    const vtkSmartPointer<vtkArcSource> ring2m = GroundRing(2.0);
    const vtkSmartPointer<vtkArcSource> ring4m = GroundRing(4.0);
    vtkNew<vtkAppendPolyData> ground;
    ground->AddInputConnection(ring2m->GetOutputPort());
    ground->AddInputConnection(ring4m->GetOutputPort());
    ground->AddInputConnection(xAxis->GetOutputPort());
    ground->AddInputConnection(yAxis->GetOutputPort());
    ground->Update();
    vtkNew<vtkPolyData> geometry;
    // The deep copy gives the mapper plain data with no pipeline behind it.
    geometry->DeepCopy(ground->GetOutput());

    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(geometry);
    m_ground->SetMapper(mapper);
    vtkProperty* property = m_ground->GetProperty();
    property->SetColor(kGroundGrey, kGroundGrey, kGroundGrey);
    property->SetPointSize(1.0f);
    property->SetLineWidth(1.0f);
    property->SetRepresentationToSurface();
    m_renderer->AddActor(m_ground);
}

void LidarVisualizer::BuildRangeLabels()
{
    // Flat in the ground plane, each just beyond its ring on +X; in the top view they read left
    // to right. No camera is given, so they stay put like plain actors.
    const struct {
        vtkFollower* label;
        const char* text;
        double x;
    } labels[] = {{m_label2m, "2m", 2.2}, {m_label4m, "4m", 4.2}};
    for (const auto& entry : labels) {
        entry.label->RotateZ(-90.0);
    }
    for (const auto& entry : labels) {
        vtkNew<vtkVectorText> text;
        text->SetText(entry.text);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(text->GetOutputPort(0));
        entry.label->SetMapper(mapper);
        entry.label->SetPosition(entry.x, -0.1, 0.0);
        entry.label->SetScale(kRangeLabelScale, kRangeLabelScale, kRangeLabelScale);
    }
    m_renderer->AddActor(m_label2m);
    m_renderer->AddActor(m_label4m);
}

void LidarVisualizer::SetInteractor(vtkRenderWindowInteractor* interactor, vtkRenderWindow* window)
{
    ApplyWindowSettings(window);
    interactor->SetRenderWindow(window);
    interactor->SetInteractorStyle(m_style);
    // Lets the level-of-detail ground draw coarser while the camera moves.
    interactor->SetDesiredUpdateRate(kUpdateRate);
    // Initialize runs last, once the window and style are set.
    interactor->Initialize();
    // Serves only as the flag SetGroundVisible checks.
    m_interactor = interactor;
}

void LidarVisualizer::AddLidarObj(std::string name, LidarObjModelRegistry* modelSet)
{
    // A duplicate name is refused and the first operator stays.
    if (modelSet == nullptr || m_operators.count(name) != 0) {
        return;
    }
    // name is copied here, so it is still whole when it is moved into the map.
    std::unique_ptr<LidarObjOperator> op = MakeOperator(modelSet->GetType(), name);
    if (!op) {
        return;
    }
    // Loading must come before AddToRenderer, which adds only actors already in the collections.
    // FOV bodies are hidden only after they are in the renderer.
    op->LoadFromModelSet(modelSet);
    op->AddToRenderer(m_renderer);
    op->SetFovVisible(false);
    op->SetMarkerVisible(true);
    m_operators.emplace(std::move(name), std::move(op));
}

void LidarVisualizer::RemoveLidarObj(std::string name)
{
    const auto it = m_operators.find(name);
    if (it == m_operators.end()) {
        return;
    }
    it->second->RemoveFromRenderer(m_renderer);
    m_operators.erase(it);
    // A removed sensor would otherwise stay on screen until the next render.
    m_window->Render();
}

void LidarVisualizer::SetLidarObjPose(std::string name, double x, double y, double z, double roll,
                                      double pitch, double yaw)
{
    if (LidarObjOperator* op = GetLidarObj(name)) {
        // Reorders the arguments into the operator's roll, pitch, yaw, x, y, z order.
        op->SetPose(roll, pitch, yaw, x, y, z);
    }
}

void LidarVisualizer::SetLidarObjFovVisible(std::string name, bool visible)
{
    if (LidarObjOperator* op = GetLidarObj(name)) {
        op->SetFovVisible(visible);
        m_window->Render();
    }
}

void LidarVisualizer::SetAllFovVisible(bool visible)
{
    // With no sensors there is nothing to change, so it returns without rendering.
    if (m_operators.empty()) {
        return;
    }
    for (auto& entry : m_operators) {
        entry.second->SetFovVisible(visible);
    }
    m_window->Render();
}

void LidarVisualizer::SetGroundVisible(bool visible)
{
    // Before SetInteractor it returns without rendering and leaves the ground as it is.
    if (m_interactor == nullptr) {
        return;
    }
    m_ground->SetVisibility(visible);
    m_label2m->SetVisibility(visible);
    m_label4m->SetVisibility(visible);
    m_window->Render();
}

void LidarVisualizer::SetBackground(double r, double g, double b, double r2, double g2, double b2)
{
    m_renderer->SetBackground(r, g, b);
    m_renderer->SetBackground2(r2, g2, b2);
    m_window->Render();
}

void LidarVisualizer::ResetCameraTop()
{
    vtkCamera* camera = m_renderer->GetActiveCamera();
    camera->SetPosition(0.0, 0.0, kTopCameraHeight);
    camera->SetFocalPoint(0.0, 0.0, 0.0);
    // View up +X puts +X at the top of the screen, so the range labels read left to right.
    camera->SetViewUp(1.0, 0.0, 0.0);
    // Only the clipping range follows the scene; the camera keeps its place and angle.
    m_renderer->ResetCameraClippingRange();
    m_window->Render();
}

LidarObjOperator* LidarVisualizer::GetLidarObj(const std::string& name) const
{
    const auto it = m_operators.find(name);
    return it == m_operators.end() ? nullptr : it->second.get();
}

LidarVisualizerInteractorStyle* LidarVisualizer::GetStyle() const
{
    return m_style;
}

vtkLODActor* LidarVisualizer::GetGroundActor() const
{
    return m_ground;
}

vtkFollower* LidarVisualizer::GetRangeLabel2m() const
{
    return m_label2m;
}

vtkFollower* LidarVisualizer::GetRangeLabel4m() const
{
    return m_label4m;
}

void LidarVisualizer::PickHandle(vtkActor* actor)
{
    (void)actor;
}
