/*
 * Builds and drives the actors of one sensor. Body and FOV actors are filled from a model set
 * whose type matches the operator's kind; the name label, ground ring and drop line are built
 * here. ForEachBody visits the body and FOV actors, so adding, removing and posing treat them
 * alike, while the three marker actors are handled one by one. AddToRenderer adds only the actors
 * the collections hold at that call, so load first. The ring and drop line have no mapper until
 * the first SetPose, which rebuilds them through UpdateMarker.
 */
#include "lidar_visualizer/LidarObjOperator.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkArcSource.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkLineSource.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTexture.h>
#include <vtkVectorText.h>

#include "lidar_visualizer/LidarObjModelRegistry.h"

namespace {

// Applied to every body actor in LoadModelActors; FOV actors use their kind's own fovScale
// instead.
constexpr double kModelScale = 0.001;
constexpr double kFovOpacity = 0.2;
constexpr double kLabelScale = 0.025;
constexpr double kLabelOffsetX = 0.1;
constexpr double kMarkerGrey = 0.7;
constexpr double kRingRadius = 0.03;
constexpr int kRingSegments = 30;
constexpr double kDropLineStep = 0.025;
constexpr int kMaxDropLineSegments = 40000;
// Sixteen pattern bits, each doubled into two texels, fill exactly these 32 texels.
constexpr int kDashTexels = 32;
constexpr uint16_t kDashPattern = 0xCCCC;

// A 32-texel strip: bit i of the pattern (lowest first) makes texels 2i and 2i + 1 opaque white,
// a clear bit transparent white, so the gaps cut the line while the dashes keep its colour.
vtkSmartPointer<vtkTexture> MakeDashTexture(vtkPolyData* geometry)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    // One row of RGBA bytes, so texel t starts at byte 4t.
    image->SetExtent(0, kDashTexels - 1, 0, 0, 0, 0);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 4);
    auto* texels = static_cast<unsigned char*>(image->GetScalarPointer());
    for (int i = 0; i < kDashTexels / 2; ++i) {
        const unsigned char alpha = ((kDashPattern >> i) & 1) != 0 ? 255 : 0;
        for (int t = 2 * i; t <= 2 * i + 1; ++t) {
            texels[t * 4 + 0] = 255;
            texels[t * 4 + 1] = 255;
            texels[t * 4 + 2] = 255;
            texels[t * 4 + 3] = alpha;
        }
    }
    // Half the strip per segment: gap, dash, gap, dash.
    auto coords = vtkSmartPointer<vtkDoubleArray>::New();
    coords->SetNumberOfComponents(1);
    const vtkIdType points = geometry->GetNumberOfPoints();
    coords->SetNumberOfTuples(points);
    for (vtkIdType i = 0; i < points; ++i) {
        // Each segment spans half the strip, and RepeatOn wraps the growing coordinate. For
        // example, a 40-segment line has 41 points reaching s = 20, so the strip repeats 20 times
        // along it.
        coords->SetValue(i, static_cast<double>(i) * 0.5);
    }
    geometry->GetPointData()->SetTCoords(coords);

    auto texture = vtkSmartPointer<vtkTexture>::New();
    texture->SetInputData(image);
    // Nearest sampling keeps the dash edges sharp instead of blending alpha between opaque and
    // clear texels.
    texture->InterpolateOff();
    texture->RepeatOn();
    return texture;
}

}  // namespace

int LidarObjDropLineSegments(double z)
{
    const double steps = std::fabs(z) / kDropLineStep;
    // Written as !(steps >= 1) so that NaN, like any height under 2.5 cm, gives one segment.
    if (!(steps >= 1.0)) {
        return 1;
    }
    // Capping before the cast keeps a huge or infinite height from overflowing int.
    if (steps >= kMaxDropLineSegments) {
        return kMaxDropLineSegments;
    }
    // Truncates. For example, z = -0.1 gives 4 segments and z = 0.06 gives 2.4, which becomes 2.
    return static_cast<int>(steps);
}

LidarObjOperator::LidarObjOperator(std::string name, const LidarObjOperatorKind& kind)
    : m_name(std::move(name)),
      m_kind(kind),
      m_dropLine(vtkSmartPointer<vtkActor>::New()),
      m_groundRing(vtkSmartPointer<vtkActor>::New()),
      m_label(vtkSmartPointer<vtkActor>::New()),
      m_modelActors(vtkSmartPointer<vtkActorCollection>::New())
{
    // The count also limits which keys LoadFovActors reads, so fovKeys entries past it may be
    // null.
    for (int group = 0; group < m_kind.fovGroupCount; ++group) {
        m_fovActors.push_back(vtkSmartPointer<vtkActorCollection>::New());
    }

    // The label lies flat on its plane, reading along -Y with the letters' tops toward +X, and
    // never turns toward the camera or with the sensor.
    vtkNew<vtkVectorText> text;
    text->SetText(m_name.c_str());
    vtkNew<vtkPolyDataMapper> textMapper;
    textMapper->SetInputConnection(text->GetOutputPort(0));
    m_label->SetMapper(textMapper);
    // SetPose only moves the label, so this turn is the label's orientation for good.
    m_label->RotateZ(-90.0);
    m_label->SetScale(kLabelScale, kLabelScale, kLabelScale);
    m_label->GetProperty()->SetColor(kMarkerGrey, kMarkerGrey, kMarkerGrey);
}

LidarObjOperator::~LidarObjOperator()
{
    // Only the collections are emptied; actors still in a renderer stay there until
    // RemoveFromRenderer.
    m_modelActors->RemoveAllItems();
    for (auto& group : m_fovActors) {
        group->RemoveAllItems();
    }
}

template <typename Visit>
void LidarObjOperator::ForEachBody(Visit visit) const
{
    // visit is captured by reference, so one visitor and any state it holds serve every
    // collection.
    auto visitAll = [&visit](vtkActorCollection* actors) {
        actors->InitTraversal();
        while (vtkActor* actor = actors->GetNextActor()) {
            visit(actor);
        }
    };
    // Body actors first, then each FOV group in order.
    visitAll(m_modelActors);
    for (const auto& group : m_fovActors) {
        visitAll(group);
    }
}

void LidarObjOperator::LoadFromModelSet(LidarObjModelRegistry* modelSet)
{
    // A set of another type is ignored, leaving the collections as they were: empty for a new
    // operator.
    if (modelSet == nullptr || modelSet->GetType() != static_cast<int32_t>(m_kind.type)) {
        return;
    }
    LoadModelActors(modelSet);
    LoadFovActors(modelSet);
}

void LidarObjOperator::LoadModelActors(LidarObjModelRegistry* modelSet)
{
    // The result is not checked; a set without a "model" key leaves the collection unchanged.
    modelSet->GetModelActors(m_modelActors, "model");
    m_modelActors->InitTraversal();
    while (vtkActor* actor = m_modelActors->GetNextActor()) {
        actor->SetScale(kModelScale, kModelScale, kModelScale);
    }
}

void LidarObjOperator::LoadFovActors(LidarObjModelRegistry* modelSet)
{
    for (int group = 0; group < m_kind.fovGroupCount; ++group) {
        // Stopping at fovGroupCount keeps the null keys unread. A key missing from the set leaves
        // its group as it was.
        modelSet->GetModelActors(m_fovActors[group], m_kind.fovKeys[group]);
    }
    const double scale = m_kind.fovScale;
    for (const auto& group : m_fovActors) {
        group->InitTraversal();
        while (vtkActor* actor = group->GetNextActor()) {
            actor->SetScale(scale, scale, scale);
            // The fields of view stay see-through whatever their material says.
            actor->GetProperty()->SetOpacity(kFovOpacity);
        }
    }
}

void LidarObjOperator::AddToRenderer(vtkRenderer* renderer)
{
    ForEachBody([renderer](vtkActor* actor) { renderer->AddActor(actor); });
    renderer->AddActor(m_dropLine);
    renderer->AddActor(m_groundRing);
    renderer->AddActor(m_label);
}

void LidarObjOperator::RemoveFromRenderer(vtkRenderer* renderer)
{
    ForEachBody([renderer](vtkActor* actor) { renderer->RemoveActor(actor); });
    renderer->RemoveActor(m_dropLine);
    renderer->RemoveActor(m_groundRing);
    renderer->RemoveActor(m_label);
}

void LidarObjOperator::SetPose(double roll, double pitch, double yaw, double x, double y, double z)
{
    // Poses come from devices and recorded files: a damaged one leaves the sensor where it was.
    for (double value : {roll, pitch, yaw, x, y, z}) {
        if (!std::isfinite(value)) {
            return;
        }
    }
    // RotateZ, RotateY, RotateX compose on the right, so starting from no rotation gives
    // Rz(yaw)·Ry(pitch)·Rx(roll) exactly, without the drift of undoing the previous pose.
    ForEachBody([&](vtkActor* actor) {
        actor->SetOrientation(0.0, 0.0, 0.0);
        actor->RotateZ(yaw);
        actor->RotateY(pitch);
        actor->RotateX(roll);
        actor->SetPosition(x, y, z);
    });
    // Stored as x, y, z, roll, pitch, yaw, not in the argument order.
    m_pose = {x, y, z, roll, pitch, yaw};
    // Every pose replaces the marker's mappers and textures.
    UpdateMarker(x, y, z);
    // Position only, so the label keeps the flat turn it got at construction.
    m_label->SetPosition(x + kLabelOffsetX, y, z);
}

void LidarObjOperator::UpdateMarker(double x, double y, double z)
{
    vtkNew<vtkArcSource> arc;
    arc->UseNormalAndAngleOn();
    arc->SetCenter(0.0, 0.0, 0.0);
    double normal[3] = {0.0, 0.0, 1.0};
    double polar[3];
    double unused[3];
    // Perpendiculars gives a unit vector at right angles to +Z as the arc's start direction;
    // scaling it makes the radius 0.03 m.
    vtkMath::Perpendiculars(normal, polar, unused, 0.0);
    arc->SetNormal(normal);
    arc->SetPolarVector(polar[0] * kRingRadius, polar[1] * kRingRadius, polar[2] * kRingRadius);
    arc->SetAngle(360.0);
    arc->SetResolution(kRingSegments);
    // Update runs the source now, so its output exists when texture coordinates are written into
    // it.
    arc->Update();
    // The mapper draws the arc's output as it stands, with the texture coordinates set on it.
    vtkNew<vtkPolyDataMapper> ringMapper;
    ringMapper->SetInputData(arc->GetOutput());
    m_groundRing->SetMapper(ringMapper);
    m_groundRing->GetProperty()->SetColor(kMarkerGrey, kMarkerGrey, kMarkerGrey);
    m_groundRing->GetProperty()->SetLineWidth(1.0);
    // MakeDashTexture writes into the same output the mapper draws. With 30 segments the ring has
    // 31 points, so s runs from 0 to 15.
    m_groundRing->SetTexture(MakeDashTexture(arc->GetOutput()));
    // The ring geometry is centred on the origin and moved by the actor, so it sits under the
    // sensor at ground height.
    m_groundRing->SetPosition(x, y, 0.0);

    vtkNew<vtkLineSource> line;
    line->SetPoint1(x, y, 0.0);
    line->SetPoint2(x, y, z);
    // For example, z = 1.5 gives 60 segments and 61 points, so the dash strip repeats 30 times.
    line->SetResolution(LidarObjDropLineSegments(z));
    line->Update();
    vtkNew<vtkPolyDataMapper> lineMapper;
    lineMapper->SetInputData(line->GetOutput());
    m_dropLine->SetMapper(lineMapper);
    m_dropLine->GetProperty()->SetLineWidth(0.3f);
    m_dropLine->GetProperty()->SetColor(kMarkerGrey, kMarkerGrey, kMarkerGrey);
    m_dropLine->SetTexture(MakeDashTexture(line->GetOutput()));
}

void LidarObjOperator::SetFovVisible(bool visible)
{
    for (const auto& group : m_fovActors) {
        group->InitTraversal();
        while (vtkActor* actor = group->GetNextActor()) {
            // Only actors loaded at this moment change; actors loaded later keep their own
            // visibility.
            actor->SetVisibility(visible);
        }
    }
}

void LidarObjOperator::SetMarkerVisible(bool visible)
{
    m_dropLine->SetVisibility(visible);
    m_groundRing->SetVisibility(visible);
}

vtkActorCollection* LidarObjOperator::GetModelActors() const
{
    return m_modelActors;
}

vtkActorCollection* LidarObjOperator::GetFovActors(int group) const
{
    // at() throws std::out_of_range for a group outside 0 to fovGroupCount - 1.
    return m_fovActors.at(group);
}

vtkActor* LidarObjOperator::GetDropLineActor() const
{
    return m_dropLine;
}

vtkActor* LidarObjOperator::GetGroundRingActor() const
{
    return m_groundRing;
}

vtkActor* LidarObjOperator::GetLabelActor() const
{
    return m_label;
}
