/*
 * Handles left-button events from the custom interactor style, in two modes. Outside select mode,
 * Shift+click picks one point and Alt+click alternates between the first and second point of a
 * pair; both go out through the style's point-picking signal. In select mode, press records the
 * screen corner and release builds a KytAreaPickingEvent through performAreaPick, which the
 * style's area signal delivers. m_x and m_y hold the screen press corner in select mode but world
 * coordinates of the first Alt pick otherwise, so the modes share them. The style's own button
 * handling runs on every press and release.
 */
#include "Kyt_PointPickingCallback.h"

#include <pcl/console/print.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkAreaPicker.h>
#include <vtkCommand.h>
#include <vtkDataSet.h>
#include <vtkExtractGeometry.h>
#include <vtkIdTypeArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPlanes.h>
#include <vtkPointPicker.h>
#include <vtkPolyData.h>
#include <vtkProp3DCollection.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkVertexGlyphFilter.h>

#include "pointcloud/view/Kyt_pcl_visualizer_interactor_style.h"

namespace {

// Name of the point-data array that carries each point's original position through the extraction.
constexpr const char* kIndicesArray = "Indices";

// The positions of the points of `data` that lie inside `picker`'s frustum, in point order.
std::vector<int32_t> PointsInsideFrustum(vtkDataSet* data, vtkAreaPicker* picker)
{
    std::vector<int32_t> inside;
    if (data == nullptr) {
        return inside;
    }
    // The extraction works on a shallow copy: it leaves the drawn data as it was, without an
    // index array or the cell map the extraction builds, which the library would not renew
    // when it later replaces the cloud's points in place.
    vtkSmartPointer<vtkDataSet> copy;
    // NewInstance creates an object of the same concrete type with one owned reference;
    // TakeReference adopts that reference instead of adding another.
    copy.TakeReference(data->NewInstance());
    copy->ShallowCopy(data);
    // Each point carries its own position through the extraction.
    vtkPointData* pointData = copy->GetPointData();
    // Any earlier array of this name is removed so the ids read back are the ones written here.
    if (pointData->HasArray(kIndicesArray)) {
        pointData->RemoveArray(kIndicesArray);
    }
    const vtkIdType count = copy->GetNumberOfPoints();
    vtkNew<vtkIdTypeArray> ids;
    ids->SetName(kIndicesArray);
    ids->SetNumberOfComponents(1);
    ids->SetNumberOfTuples(count);
    // Point i gets the value i, so the points that survive report their positions in the drawn
    // cloud.
    for (vtkIdType i = 0; i < count; ++i) {
        ids->SetValue(i, i);
    }
    pointData->AddArray(ids);

    vtkNew<vtkExtractGeometry> extract;
    // Uses the frustum of the AreaPick just performed, so this must run after picker->AreaPick.
    extract->SetImplicitFunction(picker->GetFrustum());
    extract->SetInputData(copy);
    // The glyph filter turns the extracted points into vertex poly data; the point data, including
    // Indices, comes through with them.
    vtkNew<vtkVertexGlyphFilter> vertices;
    vertices->SetInputConnection(extract->GetOutputPort());
    vertices->Update();

    auto* picked = vtkIdTypeArray::SafeDownCast(
        vertices->GetOutput()->GetPointData()->GetArray(kIndicesArray));
    // If the array did not survive, the actor contributes an empty list, which keeps indices
    // aligned with actors.
    if (picked == nullptr) {
        return inside;
    }
    inside.reserve(static_cast<size_t>(picked->GetNumberOfTuples()));
    for (vtkIdType i = 0; i < picked->GetNumberOfTuples(); ++i) {
        inside.push_back(static_cast<int32_t>(picked->GetValue(i)));
    }
    return inside;
}

}  // namespace

void Kyt_PointPickingCallback::Execute(vtkObject* caller, unsigned long eventId, void*)
{
    auto* style = Kyt_pcl_visualizer_interactor_style::SafeDownCast(caller);
    if (style == nullptr || style->GetInteractor() == nullptr) {
        return;
    }
    vtkRenderWindowInteractor* iren = style->GetInteractor();
    const bool press = eventId == vtkCommand::LeftButtonPressEvent;
    const bool release = eventId == vtkCommand::LeftButtonReleaseEvent;

    // Any mode other than select handles single and paired point picks, then forwards the button
    // to the style.
    if (style->CurrentMode != Kyt_pcl_visualizer_interactor_style::kSelectMode) {
        if (press && iren->GetShiftKey() > 0) {
            float x = 0.0f, y = 0.0f, z = 0.0f;
            const int index = performSinglePick(iren, x, y, z);
            if (index != -1) {
                style->point_picking_signal_(pcl::visualization::PointPickingEvent(index, x, y, z));
            }
        } else if (press && iren->GetAltKey() > 0) {
            // The first Alt press stores the first point and emits it with the second index -1 and
            // zero coordinates. The next press picks the second point and emits the pair.
            m_pickFirst = !m_pickFirst;
            float x = 0.0f, y = 0.0f, z = 0.0f;
            int index = -1;
            if (m_pickFirst) {
                m_index = performSinglePick(iren, m_x, m_y, m_z);
            } else {
                index = performSinglePick(iren, x, y, z);
            }
            style->point_picking_signal_(
                pcl::visualization::PointPickingEvent(m_index, index, m_x, m_y, m_z, x, y, z));
        }
        if (press) {
            style->OnLeftButtonDown();
        } else if (release) {
            style->OnLeftButtonUp();
        }
        return;
    }

    if (press) {
        style->OnLeftButtonDown();
        // Only the screen corner is stored here; the pick itself runs on release.
        m_x = static_cast<float>(iren->GetEventPosition()[0]);
        m_y = static_cast<float>(iren->GetEventPosition()[1]);
    } else if (release) {
        style->OnLeftButtonUp();
        KytAreaPickingEvent event;
        event.actors = vtkSmartPointer<vtkActorCollection>::New();
        // pickedCount is -1 when there is no area picker or no picked props, and otherwise the
        // total number of points inside.
        event.pickedCount = performAreaPick(iren, event.indices, event.actors);
        style->m_areaPickingSignal(event);
    }
}

int Kyt_PointPickingCallback::performAreaPick(vtkRenderWindowInteractor* iren,
                                              std::vector<std::vector<int32_t>>& indices,
                                              vtkActorCollection* actors)
{
    // Both outputs are cleared first, so a failed pick never leaves stale actors or lists.
    actors->RemoveAllItems();
    indices.clear();
    auto* picker = vtkAreaPicker::SafeDownCast(iren->GetPicker());
    if (picker == nullptr) {
        return -1;
    }
    const int* release = iren->GetEventPosition();
    vtkRenderer* renderer = iren->FindPokedRenderer(release[0], release[1]);
    // The rectangle runs from the press corner in m_x and m_y to the release position.
    picker->AreaPick(m_x, m_y, release[0], release[1], renderer);

    vtkProp3DCollection* props = picker->GetProp3Ds();
    if (props == nullptr) {
        return -1;
    }
    int count = 0;
    vtkCollectionSimpleIterator it;
    props->InitTraversal(it);
    while (vtkProp3D* prop = props->GetNextProp3D(it)) {
        auto* actor = vtkActor::SafeDownCast(prop);
        // Non-actors and unpickable actors are skipped before either list grows, so indices[i]
        // always belongs to the i-th actor added.
        if (actor == nullptr || !actor->GetPickable()) {
            continue;
        }
        actors->AddItem(actor);
        vtkMapper* mapper = actor->GetMapper();
        std::vector<int32_t> inside =
            PointsInsideFrustum(mapper != nullptr ? mapper->GetInput() : nullptr, picker);
        // count sums the list lengths; an actor with no mapper or no points adds 0.
        count += static_cast<int>(inside.size());
        indices.push_back(std::move(inside));
    }
    return count;
}

int Kyt_PointPickingCallback::performSinglePick(vtkRenderWindowInteractor* iren, float& x, float& y,
                                                float& z)
{
    auto* picker = vtkPointPicker::SafeDownCast(iren->GetPicker());
    if (picker == nullptr) {
        pcl::console::print_error("Point picker not available, not selecting any points!\n");
        return -1;
    }
    const int mouseX = iren->GetEventPosition()[0];
    const int mouseY = iren->GetEventPosition()[1];
    // StartPickCallback is called before the pick.
    iren->StartPickCallback();
    vtkRenderer* renderer = iren->FindPokedRenderer(mouseX, mouseY);
    picker->Pick(mouseX, mouseY, 0.0, renderer);

    // The point id is -1 when nothing is hit; the coordinates are then left as the caller set
    // them.
    const auto index = static_cast<int>(picker->GetPointId());
    vtkDataSet* data = picker->GetDataSet();
    if (data != nullptr && index >= 0) {
        double p[3];
        data->GetPoint(index, p);
        x = static_cast<float>(p[0]);
        y = static_cast<float>(p[1]);
        z = static_cast<float>(p[2]);
    }
    return index;
}
