/*
 * Collects a pick from a point source and reduces records to statistics: CollectPickedPoints first
 * checks that the source still holds the sequence the view drew, in a pass that copies nothing,
 * and only then copies the picked records and red points; ComputeStatistics reads each item
 * through StatisticValue.
 */
#include "pointcloud/analysis/area_analysis.h"

#include <cmath>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace analyze_pcl {

namespace {

// Coordinates copied from the same float compare equal bit for bit; NaN is kept as NaN.
bool SameCoordinate(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool DrawnAt(const PclPointDetail& record, const Point3f& drawn)
{
    return SameCoordinate(record.x, drawn.x) && SameCoordinate(record.y, drawn.y) &&
           SameCoordinate(record.z, drawn.z);
}

}  // namespace

CollectStatus CollectPickedPoints(const AreaPick& pick, const std::vector<PclPointDetail>& records,
                                  const FrameCloudPoints& cloud,
                                  QVector<PclPointDetail>& pickedRecords,
                                  FrameCloudPoints& pickedCloud)
{
    pickedRecords.clear();
    pickedCloud.clear();
    // Checked in this order, an empty source gives NoPoints even when the records are empty too.
    if (cloud.empty()) {
        return CollectStatus::NoPoints;
    }
    if (records.empty()) {
        return CollectStatus::NoRecords;
    }
    const int64_t count = static_cast<int64_t>(cloud.size());
    if (static_cast<int64_t>(records.size()) != count) {
        return CollectStatus::SizeMismatch;
    }
    // drawn and positions are walked by the same index below, so their sizes must agree.
    if (count != pick.shownPointCount || pick.drawn.size() != pick.positions.size()) {
        return CollectStatus::NotShownSource;
    }
    // Verified before anything is copied, so a refusal leaves both outputs empty; positions
    // outside the source are skipped here as in the copy.
    for (size_t i = 0; i < pick.positions.size(); ++i) {
        const int32_t p = pick.positions[i];
        if (p >= 0 && p < count && !DrawnAt(records[static_cast<size_t>(p)], pick.drawn[i])) {
            return CollectStatus::NotShownSource;
        }
    }

    pickedRecords.reserve(static_cast<int>(pick.positions.size()));
    pickedCloud.reserve(pick.positions.size());
    // With 1000 points and positions {5, -1, 1200, 7}, two records are collected, with index 5 and
    // 7, in that order.
    for (const int32_t p : pick.positions) {
        if (p < 0 || p >= count) {
            continue;
        }
        const PclPointDetail& record = records[static_cast<size_t>(p)];
        pcl::PointXYZRGBA point = cloud[static_cast<size_t>(p)];
        point.x = record.x;
        point.y = record.y;
        point.z = record.z;
        point.r = 255;
        point.g = 0;
        point.b = 0;
        pickedCloud.push_back(point);

        PclPointDetail picked = record;
        picked.index = static_cast<uint32_t>(p);
        pickedRecords.append(picked);
    }
    return CollectStatus::Collected;
}

double StatisticValue(const PclPointDetail& record, StatisticItem item)
{
    switch (item) {
        case StatisticItem::X:
            return record.x;
        case StatisticItem::Y:
            return record.y;
        case StatisticItem::Z:
            return record.z;
        case StatisticItem::OriX:
            return record.ori_x;
        case StatisticItem::OriY:
            return record.ori_y;
        case StatisticItem::OriZ:
            return record.ori_z;
        case StatisticItem::OriRadius:
            return record.ori_radius;
        case StatisticItem::OriTheta:
            return record.ori_theta;
        case StatisticItem::OriPhi:
            return record.ori_phi;
    }
    // Reached only for a value outside the nine items.
    return 0.0;
}

StatisticResultMap ComputeStatistics(const QVector<PclPointDetail>& records)
{
    StatisticResultMap result;
    for (int32_t i = 0; i < kStatisticItemCount; ++i) {
        result.insert(static_cast<StatisticItem>(i), StatisticResult{});
    }
    if (records.isEmpty()) {
        return result;
    }
    const double n = static_cast<double>(records.size());
    for (auto it = result.begin(); it != result.end(); ++it) {
        const StatisticItem item = it.key();
        StatisticResult& r = it.value();
        // Seeded from the first record, so the extremes are real values rather than the zero
        // defaults.
        r.max = r.min = StatisticValue(records.front(), item);
        double sum = 0.0;
        for (const PclPointDetail& record : records) {
            const double v = StatisticValue(record, item);
            // A NaN value fails both comparisons and never becomes an extreme unless it comes
            // first, but it makes the mean and std NaN.
            if (v < r.min) {
                r.min = v;
            }
            if (v > r.max) {
                r.max = v;
            }
            sum += v;
        }
        r.mean = sum / n;
        // The deviations are summed in a second pass from the finished mean: for 1, 2, 3 the mean
        // is 2, squares is 2 and std is sqrt(2/3), about 0.816.
        double squares = 0.0;
        for (const PclPointDetail& record : records) {
            const double d = StatisticValue(record, item) - r.mean;
            squares += d * d;
        }
        r.std = std::sqrt(squares / n);
    }
    return result;
}

}  // namespace analyze_pcl
