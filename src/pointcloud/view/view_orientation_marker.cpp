#include "pointcloud/view/view_orientation_marker.h"

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCullerCollection.h>
#include <vtkObjectFactory.h>
#include <vtkProp.h>
#include <vtkRenderer.h>

vtkStandardNewMacro(ViewOrientationMarker);

ViewOrientationMarker::ViewOrientationMarker()
{
    m_onViewRenderStart->SetCallback(&ViewOrientationMarker::OnViewRenderStart);
    m_onViewRenderStart->SetClientData(this);
    // The marker's renderer draws the marker alone, always in its view: a culler would only
    // take the marker's bounds at every render.
    Renderer->GetCullers()->RemoveAllItems();
}

ViewOrientationMarker::~ViewOrientationMarker() = default;

bool ViewOrientationMarker::Followed::operator==(const Followed& other) const
{
    return camera == other.camera && cameraTime == other.cameraTime &&
           markerTime == other.markerTime && size[0] == other.size[0] && size[1] == other.size[1] &&
           zoom == other.zoom;
}

void ViewOrientationMarker::SetEnabled(int enabling)
{
    const bool wasEnabled = GetEnabled() != 0;
    vtkOrientationMarkerWidget::SetEnabled(enabling);
    if (wasEnabled || GetEnabled() == 0 || CurrentRenderer == nullptr ||
        StartEventObserverId == 0) {
        return;
    }
    // The base has just put its own follower on the view's render start: ours takes its place
    // and its observer id, so the base's disabling removes ours.
    CurrentRenderer->RemoveObserver(StartEventObserverId);
    StartEventObserverId =
        CurrentRenderer->AddObserver(vtkCommand::StartEvent, m_onViewRenderStart, 1);
    m_followed = Followed{};
}

void ViewOrientationMarker::OnViewRenderStart(vtkObject*, unsigned long, void* self, void*)
{
    static_cast<ViewOrientationMarker*>(self)->FollowCamera();
}

void ViewOrientationMarker::FollowCamera()
{
    if (CurrentRenderer == nullptr) {
        return;
    }
    vtkCamera* camera = CurrentRenderer->GetActiveCamera();
    Followed now;
    now.camera = camera;
    now.cameraTime = camera->GetMTime();
    now.markerTime = OrientationMarker != nullptr ? OrientationMarker->GetMTime() : 0;
    const int* size = Renderer->GetSize();
    now.size[0] = size[0];
    now.size[1] = size[1];
    now.zoom = GetZoom();
    if (now == m_followed) {
        return;
    }
    ExecuteCameraUpdateEvent(nullptr, vtkCommand::StartEvent, nullptr);
    m_followed = now;
}
