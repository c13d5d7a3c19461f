/*
 * Sends left presses through the rubber-band pick style and adds a prop pick on the repeated press
 * of a double-click. The hit actor, or null when nothing is hit, goes to pickCallback. SetRenderer
 * must be called before presses arrive, or nothing happens.
 */
#include "lidar_visualizer/LidarVisualizerInteractorStyle.h"

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPropPicker.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

vtkStandardNewMacro(LidarVisualizerInteractorStyle);

LidarVisualizerInteractorStyle::LidarVisualizerInteractorStyle() = default;

LidarVisualizerInteractorStyle::~LidarVisualizerInteractorStyle() = default;

void LidarVisualizerInteractorStyle::SetRenderer(vtkRenderer* renderer)
{
    m_renderer = renderer;
}

void LidarVisualizerInteractorStyle::SetRenderWindow(vtkRenderWindow* window)
{
    m_renderWindow = window;
}

void LidarVisualizerInteractorStyle::OnLeftButtonDown()
{
    if (m_renderer == nullptr || Interactor == nullptr) {
        return;
    }
    const int* position = Interactor->GetEventPosition();
    // Picking only on the second press of a double-click keeps single presses as cheap as the
    // camera needs them.
    if (Interactor->GetRepeatCount() > 0) {
        vtkNew<vtkPropPicker> picker;
        // Picks at the event's display position with z 0, against the stored renderer only.
        picker->Pick(position[0], position[1], 0.0, m_renderer);
        if (pickCallback) {
            pickCallback(picker->GetActor());
        }
    }
    // Forwarding after the pick keeps the base style's camera and rubber-band handling for every
    // press, including the second press of a double-click.
    vtkInteractorStyleRubberBandPick::OnLeftButtonDown();
}
