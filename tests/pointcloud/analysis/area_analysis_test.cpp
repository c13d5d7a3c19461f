/*
 * Tests two analysis functions. ComputeStatistics reduces records to mean, population standard
 * deviation, maximum and minimum for each statistic item. CollectPickedPoints checks that a pick
 * matches the source records and cloud, then copies the picked points out, marked in red. Records
 * come from the shared fixtures, where a RecordOfValue record reads the same number in every
 * quantity, so one expectation covers all items.
 */
#include "pointcloud/analysis/area_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis_fixtures.h"

namespace quend::test {
namespace {

using analyze_pcl::CollectStatus;
using analyze_pcl::StatisticItem;

QVector<PclPointDetail> RecordsOfValues(std::initializer_list<double> values)
{
    QVector<PclPointDetail> records;
    for (const double v : values) {
        records.append(RecordOfValue(v));
    }
    return records;
}

TEST(ComputeStatistics, EveryItemOverOneTwoThreeSix)
{
    // 1, 2, 3, 6 have mean 3; the squared deviations 4 + 1 + 0 + 9 = 14, divided by 4, give 3.5.
    const auto result = analyze_pcl::ComputeStatistics(RecordsOfValues({1, 2, 3, 6}));
    ASSERT_EQ(result.size(), analyze_pcl::kStatisticItemCount);
    for (int i = 0; i < analyze_pcl::kStatisticItemCount; ++i) {
        SCOPED_TRACE(i);
        const auto r = result.value(static_cast<StatisticItem>(i));
        EXPECT_DOUBLE_EQ(r.mean, 3.0);
        EXPECT_DOUBLE_EQ(r.std, std::sqrt(3.5)) << "population deviation, divisor N";
        EXPECT_DOUBLE_EQ(r.max, 6.0);
        EXPECT_DOUBLE_EQ(r.min, 1.0);
    }
}

TEST(ComputeStatistics, OneRecordGivesItsValueAndNoneGivesZeros)
{
    const auto one = analyze_pcl::ComputeStatistics(RecordsOfValues({5}));
    ASSERT_EQ(one.size(), analyze_pcl::kStatisticItemCount);
    for (const auto& r : one) {
        EXPECT_EQ(r.mean, 5.0);
        EXPECT_EQ(r.max, 5.0);
        EXPECT_EQ(r.min, 5.0);
        EXPECT_EQ(r.std, 0.0);
    }

    // Empty input still gives one entry per item, all zero, rather than an empty result.
    const auto none = analyze_pcl::ComputeStatistics({});
    ASSERT_EQ(none.size(), analyze_pcl::kStatisticItemCount);
    for (const auto& r : none) {
        EXPECT_EQ(r.mean, 0.0);
        EXPECT_EQ(r.std, 0.0);
        EXPECT_EQ(r.max, 0.0);
        EXPECT_EQ(r.min, 0.0);
    }
}

TEST(ComputeStatistics, RawUnsignedValuesFromTwoToThe31StayPositive)
{
    // Values from 2^31 up would be negative if read as signed 32-bit; they must come out as large
    // positives.
    QVector<PclPointDetail> records(2);
    records[0].ori_radius = 0x80000000u;
    records[1].ori_radius = 0xFFFFFFFFu;
    records[0].ori_theta = records[1].ori_theta = 0x80000000u;
    const auto result = analyze_pcl::ComputeStatistics(records);
    const auto radius = result.value(StatisticItem::OriRadius);
    EXPECT_DOUBLE_EQ(radius.min, 2147483648.0);
    EXPECT_DOUBLE_EQ(radius.max, 4294967295.0);
    // That is 3221225471.5.
    EXPECT_DOUBLE_EQ(radius.mean, (2147483648.0 + 4294967295.0) / 2);
    EXPECT_DOUBLE_EQ(result.value(StatisticItem::OriTheta).mean, 2147483648.0);
}

TEST(CollectPickedPoints, KeepsTheRecordsAtThePickedPositions)
{
    struct Case {
        const char* why;
        analyze_pcl::AreaPick pick;
        std::vector<int32_t> want;  // positions collected, in order
    };
    // Each record's index is 900 + i, so the test can tell whether the index was replaced by the
    // position.
    const auto records = SourceRecords(4);
    const auto cloud = SourceCloud(records);
    const Case cases[] = {
        {"pick order kept, not source order", PickOf({2, 0}, records, 4), {2, 0}},
        {"positions outside the source are skipped", PickOf({-1, 3, 4, 1}, records, 4), {3, 1}},
        {"an empty pick collects nothing", PickOf({}, records, 4), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both outputs start non-empty, with 3 and 5 entries; the size checks show the call
        // replaces their contents rather than appending.
        QVector<PclPointDetail> picked(3);
        pcl::PointCloud<pcl::PointXYZRGBA> pickedCloud;
        pickedCloud.resize(5);
        ASSERT_EQ(analyze_pcl::CollectPickedPoints(c.pick, records, *cloud, picked, pickedCloud),
                  CollectStatus::Collected);
        ASSERT_EQ(picked.size(), static_cast<int>(c.want.size()));
        ASSERT_EQ(pickedCloud.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            const int32_t p = c.want[i];
            EXPECT_EQ(picked[i].index, static_cast<uint32_t>(p)) << "position, not pull index";
            EXPECT_EQ(picked[i].reflectivity, records[p].reflectivity);
            EXPECT_EQ(picked[i].x, records[p].x);
            const pcl::PointXYZRGBA& point = pickedCloud[i];
            EXPECT_EQ(point.x, records[p].x);
            EXPECT_EQ(point.y, records[p].y);
            EXPECT_EQ(point.z, records[p].z);
            // Copied points are pure red whatever the source colour.
            EXPECT_EQ(point.r, 255);
            EXPECT_EQ(point.g, 0);
            EXPECT_EQ(point.b, 0);
            EXPECT_EQ(point.a, (*cloud)[p].a) << "keeps the source point's alpha";
        }
    }
}

TEST(CollectPickedPoints, RefusesSourcesThatDoNotHoldTheShownPoints)
{
    struct Case {
        const char* why;
        int records;
        int points;
        analyze_pcl::AreaPick pick;
        CollectStatus want;
    };
    const auto four = SourceRecords(4);
    auto movedOn = PickOf({2}, four, 4);
    // Position 2 is drawn where record 1 lies, so the source holds a different point at the picked
    // position.
    movedOn.drawn[0] = {four[1].x, four[1].y, four[1].z};
    auto shortDrawn = PickOf({1, 2}, four, 4);
    // Leaves one drawn entry for two positions.
    shortDrawn.drawn.pop_back();
    const Case cases[] = {
        {"no points in the source", 4, 0, PickOf({1}, four, 4), CollectStatus::NoPoints},
        {"no records in the source", 0, 4, PickOf({1}, four, 4), CollectStatus::NoRecords},
        {"records and points differ in number", 3, 4, PickOf({1}, four, 4),
         CollectStatus::SizeMismatch},
        {"the view showed more points than the source holds", 4, 4, PickOf({1}, four, 5),
         CollectStatus::NotShownSource},
        {"the view showed fewer points than the source holds", 4, 4, PickOf({1}, four, 3),
         CollectStatus::NotShownSource},
        {"the source holds another point where the pick was drawn", 4, 4, movedOn,
         CollectStatus::NotShownSource},
        {"a picked position without its drawn coordinates", 4, 4, shortDrawn,
         CollectStatus::NotShownSource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto records = SourceRecords(c.records);
        const auto cloud = SourceCloud(SourceRecords(c.points));
        // The outputs start non-empty, so finding them empty shows that a refusal clears them.
        QVector<PclPointDetail> picked(2);
        pcl::PointCloud<pcl::PointXYZRGBA> pickedCloud;
        pickedCloud.resize(2);
        EXPECT_EQ(analyze_pcl::CollectPickedPoints(c.pick, records, *cloud, picked, pickedCloud),
                  c.want);
        EXPECT_TRUE(picked.isEmpty());
        EXPECT_TRUE(pickedCloud.empty());
    }
}

}  // namespace
}  // namespace quend::test
