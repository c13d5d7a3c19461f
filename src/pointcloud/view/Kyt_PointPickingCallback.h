#pragma once

#include <cstdint>
#include <vector>

#include <pcl/visualization/point_picking_event.h>

class vtkActorCollection;
class vtkRenderWindowInteractor;

// The left-button observer of Kyt_pcl_visualizer_interactor_style. While the style orients it
// does the library's single (Shift) and two-point (Alt) picking; while the style selects it
// ends each rubber band with an area pick over every pickable actor and emits the result on
// the style's area-pick signal. Owned by the style; GUI thread only.
class Kyt_PointPickingCallback : public pcl::visualization::PointPickingCallback {
public:
    static Kyt_PointPickingCallback* New() { return new Kyt_PointPickingCallback; }

    // caller is the style whose left-button press or release is being handled.
    void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

    // Picks the rectangle from the stored press position to the interactor's event position.
    // Empties `indices` and `actors`, then appends each picked pickable actor to `actors` and
    // the positions (within that actor's cloud) of its points inside the rectangle to `indices`.
    // Returns the total count, or -1 when the interactor's picker is no area picker or reports no
    // picked props.
    int performAreaPick(vtkRenderWindowInteractor* iren, std::vector<std::vector<int32_t>>& indices,
                        vtkActorCollection* actors);

    // The index of the point under the event position within its cloud, with its position
    // in x, y, z; -1 (x, y, z untouched) when nothing was hit or the picker is no point picker.
    int performSinglePick(vtkRenderWindowInteractor* iren, float& x, float& y, float& z);

private:
    // Press position of the rubber band; during a two-point pick x and y hold the first point.
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    int32_t m_index = -1;      // first point of a two-point pick
    bool m_pickFirst = false;  // the next Alt press picks the second point of a pair
};
