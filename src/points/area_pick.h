#pragma once

#include <cstdint>
#include <vector>

#include "core/ExtrinsicTransform.h"

namespace analyze_pcl {

// One area pick as the view showed it. positions address the sequence of the clouds on screen,
// oldest cloud first and each cloud's points in order; drawn[i] is where the point at
// positions[i] was drawn; shownPointCount is the length of that sequence. The analysis reads
// the point records of the same sequence from the point source and accepts them only when the
// source still holds exactly these points. A plain value below the view's feed, which makes it,
// and the area analysis, which reads it.
struct AreaPick {
    std::vector<int32_t> positions;
    std::vector<Point3f> drawn;
    int64_t shownPointCount = 0;
};

}  // namespace analyze_pcl
