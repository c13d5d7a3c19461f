#pragma once

#include <functional>

#include <vtkInteractorStyleRubberBandPick.h>
#include <vtkSmartPointer.h>

class vtkActor;
class vtkRenderWindow;
class vtkRenderer;

// The sensor-model view's mouse handling: the rubber-band style's, plus a pick of the actor under
// the cursor on the second press of a double-click. GUI thread.
class LidarVisualizerInteractorStyle : public vtkInteractorStyleRubberBandPick {
public:
    static LidarVisualizerInteractorStyle* New();
    vtkTypeMacro(LidarVisualizerInteractorStyle, vtkInteractorStyleRubberBandPick);

    void SetRenderer(vtkRenderer* renderer);
    void SetRenderWindow(vtkRenderWindow* window);

    // Without a renderer the press is ignored; otherwise a double-click picks once (the actor
    // hit, or null) before the press goes on to the base style.
    void OnLeftButtonDown() override;

    // Called with the actor a double-click hit, or null.
    std::function<void(vtkActor*)> pickCallback;

protected:
    LidarVisualizerInteractorStyle();
    ~LidarVisualizerInteractorStyle() override;

private:
    LidarVisualizerInteractorStyle(const LidarVisualizerInteractorStyle&) = delete;
    void operator=(const LidarVisualizerInteractorStyle&) = delete;

    vtkSmartPointer<vtkRenderer> m_renderer;
    vtkSmartPointer<vtkRenderWindow> m_renderWindow;
};
