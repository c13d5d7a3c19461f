#pragma once

#include <cstdint>
#include <vector>

#include <QVector>

#include "pointcloud/analysis/AnalyzeDataSet.h"
#include "pointcloud/analysis/analyze_pcl.h"
#include "points/point_records.h"

// The arithmetic of the area analysis, free of threads and point sources.
namespace analyze_pcl {

enum class CollectStatus : int32_t {
    Collected = 1,
    NoPoints = -1,        // the source cloud is empty
    NoRecords = -2,       // the source has no records
    SizeMismatch = -3,    // the source's records and points differ in number
    NotShownSource = -4,  // the source no longer holds the sequence the view showed
};

// Fills pickedRecords and pickedCloud (both emptied first) from the source records and cloud,
// which list the same points in the same order: for every position of the pick inside the
// source, in the pick's order, a copy of the record with its index field set to the position,
// and a copy of the point at the record's x, y, z, coloured red with the point's own alpha.
// Positions outside the source are skipped. Nothing is collected unless the source holds the
// sequence the view showed: as many points, and at every picked position a record at the
// coordinates drawn there; a source that has moved on since the pick gives NotShownSource.
CollectStatus CollectPickedPoints(const AreaPick& pick, const std::vector<PclPointDetail>& records,
                                  const FrameCloudPoints& cloud,
                                  QVector<PclPointDetail>& pickedRecords,
                                  FrameCloudPoints& pickedCloud);

// Mean, population standard deviation, maximum and minimum of every statistic item over the
// records, in double precision; all nine items, every value 0 when there are no records.
StatisticResultMap ComputeStatistics(const QVector<PclPointDetail>& records);

// The record field an item is taken over, as a double (unsigned fields stay non-negative).
double StatisticValue(const PclPointDetail& record, StatisticItem item);

}  // namespace analyze_pcl
