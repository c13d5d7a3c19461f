#pragma once

#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>

class vtkActorCollection;

// The result of one area pick in the 3D view, handed to the area-pick callbacks in the GUI
// thread. indices[i] lists, for the i-th picked actor of `actors`, the positions of the points
// inside the rubber band within that actor's own cloud, counted from 0.
struct KytAreaPickingEvent {
    // The sum of all list lengths, or -1 when the picker had no picked props to report.
    int32_t pickedCount = 0;
    std::vector<std::vector<int32_t>> indices;
    vtkSmartPointer<vtkActorCollection> actors;
};
