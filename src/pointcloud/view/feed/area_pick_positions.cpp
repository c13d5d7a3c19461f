/*
 * Maps an area pick onto the displayed clouds laid end to end. The pick's actors and index lists
 * are walked in step, each actor is matched to its cloud id through the visualizer's cloud-actor
 * map, and each cloud keeps its first index list together with the data set its mapper draws. The
 * clouds are then walked in order with a running offset, so each valid index becomes offset plus
 * index, paired with the drawn coordinates at that index.
 */
#include "pointcloud/view/feed/area_pick_positions.h"

#include <map>
#include <string>
#include <vector>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkDataSet.h>
#include <vtkMapper.h>

#include "pointcloud/view/KytAreaPickingEvent.h"
#include "pointcloud/view/Kyt_pcl_visualizer.h"

namespace {

struct PickedCloud {
    const std::vector<int32_t>* indices = nullptr;
    vtkDataSet* drawn = nullptr;
};

// Searches the visualizer's cloud-actor map by actor pointer, one entry at a time; an empty id
// means the actor draws no cloud of the view.
std::string CloudIdOf(vtkActor* actor, Kyt_pcl_visualizer& visualizer)
{
    for (const auto& entry : *visualizer.getCloudActorMap()) {
        if (entry.second.actor.GetPointer() == actor) {
            return entry.first;
        }
    }
    return std::string();
}

}  // namespace

analyze_pcl::AreaPick AreaPickPositions(const KytAreaPickingEvent& event,
                                        const QList<DisplayedCloudItem>& clouds,
                                        Kyt_pcl_visualizer& visualizer)
{
    analyze_pcl::AreaPick pick;
    for (const DisplayedCloudItem& item : clouds) {
        // The total is counted before the early return, so a pick that caught nothing still
        // reports how many points are shown.
        pick.shownPointCount += item.pointCount;
    }
    if (event.pickedCount < 1 || event.actors == nullptr) {
        return pick;
    }

    std::map<std::string, PickedCloud> picked;
    event.actors->InitTraversal();
    // The n-th index list belongs to the n-th actor of the collection, so the walk stops when the
    // actors run out.
    for (const std::vector<int32_t>& indices : event.indices) {
        vtkActor* actor = event.actors->GetNextActor();
        if (actor == nullptr) {
            break;
        }
        const std::string id = CloudIdOf(actor, visualizer);
        if (id.empty() || picked.count(id) != 0) {
            continue;
        }
        vtkMapper* mapper = actor->GetMapper();
        picked[id] = {&indices, mapper != nullptr ? mapper->GetInput() : nullptr};
    }

    // The offset grows for every cloud, picked or not: with clouds of 100 and 50 points, index 7
    // of the second becomes position 107.
    int64_t offset = 0;
    for (const DisplayedCloudItem& item : clouds) {
        const auto found = picked.find(item.cloudId.toStdString());
        if (found != picked.end() && found->second.drawn != nullptr) {
            vtkDataSet* drawn = found->second.drawn;
            for (const int32_t i : *found->second.indices) {
                // An index the cloud does not have would address the next cloud's points.
                if (i < 0 || i >= item.pointCount || i >= drawn->GetNumberOfPoints()) {
                    continue;
                }
                double xyz[3];
                drawn->GetPoint(i, xyz);
                pick.positions.push_back(static_cast<int32_t>(offset + i));
                pick.drawn.push_back({static_cast<float>(xyz[0]), static_cast<float>(xyz[1]),
                                      static_cast<float>(xyz[2])});
            }
        }
        offset += item.pointCount;
    }
    return pick;
}
