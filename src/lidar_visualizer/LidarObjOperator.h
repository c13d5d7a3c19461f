#pragma once

#include <array>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "lidar_visualizer/lidar_obj_model_type.h"

class LidarObjModelRegistry;
class vtkActor;
class vtkActorCollection;
class vtkRenderer;

// What sets one sensor kind's operator apart from the others: the model set it accepts, the keys
// of its field-of-view bodies (one group per key) and their scale.
struct LidarObjOperatorKind {
    LidarObjModelType type;
    int fovGroupCount;
    std::array<const char*, 3> fovKeys;
    double fovScale;
};

// One sensor in the sensor-model view: its body and field-of-view (FOV) bodies from the model set
// of its kind, a flat name label, and a dashed drop line and ground ring that mark where it
// stands above the ground. Each kind (LidarObjOperatorArkel and its siblings) is this class with
// its own row.
// GUI thread. Owned by the visualizer, which removes the actors from its renderer before it
// deletes the operator.
class LidarObjOperator {
public:
    virtual ~LidarObjOperator();
    LidarObjOperator(const LidarObjOperator&) = delete;
    LidarObjOperator& operator=(const LidarObjOperator&) = delete;

    // Loads the body and the FOV bodies when the set is of this kind's type; nothing otherwise.
    void LoadFromModelSet(LidarObjModelRegistry* modelSet);
    // Body actors, FOV actors (group by group), drop line, ground ring, label.
    void AddToRenderer(vtkRenderer* renderer);
    void RemoveFromRenderer(vtkRenderer* renderer);
    // Angles in degrees, position in metres. Every body ends with the orientation
    // Rz(yaw)·Ry(pitch)·Rx(roll) at (x, y, z), whatever came before; the label moves to
    // (x + 0.1, y, z) without turning. A pose with a value that is not finite changes nothing.
    void SetPose(double roll, double pitch, double yaw, double x, double y, double z);
    void SetFovVisible(bool visible);
    // The drop line and the ring; the label stays.
    void SetMarkerVisible(bool visible);

    void LoadModelActors(LidarObjModelRegistry* modelSet);
    void LoadFovActors(LidarObjModelRegistry* modelSet);

    const std::string& GetName() const { return m_name; }
    const LidarObjOperatorKind& GetKind() const { return m_kind; }
    vtkActorCollection* GetModelActors() const;
    // FOV group 0 to GetKind().fovGroupCount - 1 (left, centre, right for a Castra unit).
    vtkActorCollection* GetFovActors(int group) const;
    vtkActor* GetDropLineActor() const;
    vtkActor* GetGroundRingActor() const;
    vtkActor* GetLabelActor() const;

protected:
    LidarObjOperator(std::string name, const LidarObjOperatorKind& kind);

private:
    // Rebuilds the ring at (x, y, 0) and the line from there up (or down) to (x, y, z).
    void UpdateMarker(double x, double y, double z);
    template <typename Visit>
    void ForEachBody(Visit visit) const;

    std::string m_name;
    LidarObjOperatorKind m_kind;
    vtkSmartPointer<vtkActor> m_dropLine;
    vtkSmartPointer<vtkActor> m_groundRing;
    vtkSmartPointer<vtkActor> m_label;
    vtkSmartPointer<vtkActorCollection> m_modelActors;
    std::vector<vtkSmartPointer<vtkActorCollection>> m_fovActors;
    // The pose last applied: x, y, z in metres, roll, pitch, yaw in degrees.
    std::array<double, 6> m_pose{};
};

// Segments of a drop line of height z: one per 2.5 cm, truncated, at least one, and capped at
// 40,000 (one kilometre) so a damaged pose cannot make the line allocate without bound.
int LidarObjDropLineSegments(double z);
