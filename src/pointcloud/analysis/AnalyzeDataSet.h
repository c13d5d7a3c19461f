#pragma once

#include <memory>

#include <QVector>

#include "points/frame_cloud.h"
#include "points/point_records.h"

// The data of one finished area pick, shared read-only by the analysis module, the view's
// overlay and the spreadsheet: the picked records in the order of the pick's positions, and the
// same points coloured red. Both are empty, never null, when the pick collected nothing.
struct AnalyzeDataSet {
    std::shared_ptr<const QVector<PclPointDetail>> points;
    std::shared_ptr<const FrameCloudPoints> cloud;
};
