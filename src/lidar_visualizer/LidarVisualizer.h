#pragma once

#include <map>
#include <memory>
#include <string>

#include <vtkSmartPointer.h>

class LidarObjModelRegistry;
class LidarObjOperator;
class LidarVisualizerInteractorStyle;
class vtkActor;
class vtkFollower;
class vtkLODActor;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;

// The scene of the sensor-model view on the renderer and window its owner hands it: a grey
// ground of two range rings (2 m, 4 m) and two axis lines with the labels "2m" and "4m", and one
// model operator per sensor, kept by name. Adding and posing do not render, so a caller can
// place many sensors and draw them once; the others render as they say.
// GUI thread. Owns its operators.
class LidarVisualizer {
public:
    LidarVisualizer(vtkRenderer* renderer, vtkRenderWindow* window);
    // Takes every operator out of the renderer and deletes it, without rendering.
    ~LidarVisualizer();
    LidarVisualizer(const LidarVisualizer&) = delete;
    LidarVisualizer& operator=(const LidarVisualizer&) = delete;

    // Binds the interactor to the window with this view's style and initialises it.
    void SetInteractor(vtkRenderWindowInteractor* interactor, vtkRenderWindow* window);
    // A new sensor of the model set's kind, FOV bodies hidden, marker shown, at the origin until
    // posed. Nothing for a null set, a set of no known type, or a name already shown.
    void AddLidarObj(std::string name, LidarObjModelRegistry* modelSet);
    // Renders when the name was shown.
    void RemoveLidarObj(std::string name);
    // Position in metres, angles in degrees. Does not render.
    void SetLidarObjPose(std::string name, double x, double y, double z, double roll, double pitch,
                         double yaw);
    // Renders when the name is shown.
    void SetLidarObjFovVisible(std::string name, bool visible);
    // Renders unless there is no sensor.
    void SetAllFovVisible(bool visible);
    // The rings, axis lines and labels together; nothing before SetInteractor. Renders.
    void SetGroundVisible(bool visible);
    // Bottom colour, then top colour of the gradient. Renders.
    void SetBackground(double r, double g, double b, double r2, double g2, double b2);
    // Looks straight down from 20 m with +X up the screen. Renders.
    void ResetCameraTop();

    // The operator shown under name, or null.
    LidarObjOperator* GetLidarObj(const std::string& name) const;
    LidarVisualizerInteractorStyle* GetStyle() const;
    vtkLODActor* GetGroundActor() const;
    vtkFollower* GetRangeLabel2m() const;
    vtkFollower* GetRangeLabel4m() const;

private:
    void BuildGround();
    void BuildRangeLabels();
    // A double-click on a sensor does nothing in this view.
    void PickHandle(vtkActor* actor);

    std::map<std::string, std::unique_ptr<LidarObjOperator>> m_operators;
    vtkSmartPointer<vtkRenderer> m_renderer;
    vtkSmartPointer<vtkRenderWindow> m_window;
    vtkSmartPointer<LidarVisualizerInteractorStyle> m_style;
    vtkSmartPointer<vtkLODActor> m_ground;
    vtkSmartPointer<vtkFollower> m_label2m;
    vtkSmartPointer<vtkFollower> m_label4m;
    vtkRenderWindowInteractor* m_interactor = nullptr;  // not owned
};
