#pragma once

#include <QList>

#include "points/area_pick.h"
#include "pointcloud/view/feed/DisplayedCloudItem.h"

class Kyt_pcl_visualizer;
struct KytAreaPickingEvent;

// Turns an area pick's per-actor index lists into positions over the sequence of `clouds`
// (oldest first, each cloud's points in order), with the coordinates drawn at each position
// and the length of that sequence. Actors that are no cloud of the view are skipped, as are
// clouds not in `clouds`; of two lists for the same cloud the first counts. GUI thread.
analyze_pcl::AreaPick AreaPickPositions(const KytAreaPickingEvent& event,
                                        const QList<DisplayedCloudItem>& clouds,
                                        Kyt_pcl_visualizer& visualizer);
