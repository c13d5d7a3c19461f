#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QVector>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "core/ViewerCore.h"
#include "files/PclSaver.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "pointcloud/analysis/analyze_pcl.h"
#include "points/point_records.h"
#include "TestCoreBuilder.h"

namespace quend::test {

// A record whose nine statistic quantities all read v, a non-negative whole number (x, y, z
// and the six raw fields).
PclPointDetail RecordOfValue(double v);

// n records and their display points: record i lies at (i + 0.5, -i, 2i), has pull index
// 900 + i and reflectivity i; point i is drawn there with alpha 10i + 1 and a blue colour.
std::vector<PclPointDetail> SourceRecords(int n);
std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGBA>> SourceCloud(
    const std::vector<PclPointDetail>& r);

// A pick of the given positions in a sequence of shownCount points, drawn where records
// places them (positions outside records are drawn at the origin).
analyze_pcl::AreaPick PickOf(const std::vector<int32_t>& positions,
                             const std::vector<PclPointDetail>& records, int64_t shownCount);

// A recorder that keeps what the savers are handed; it answers as the recorder does unless a
// result is set.
class RecordingSaver : public PclSaver {
public:
    int SaveCsv(const std::vector<PclPointDetail>& points) override;
    int SaveLas(const std::vector<PclPointDetail>& points) override;

    std::vector<std::vector<PclPointDetail>> csvSaves;
    std::vector<std::vector<PclPointDetail>> lasSaves;
    int result = 0;  // 0: the recorder's own answer
};

// An application core with a recording saver, a point loader, a player and the analysis module,
// and a way to make a real pick of given records: they are loaded as a CSV file and every one
// of them is picked.
class PickFixture : public ::testing::Test {
protected:
    static constexpr int kWaitMs = 10000;

    void SetUp() override;
    void TearDown() override;

    // Waits for the pick's data set.
    void PickAll(const std::vector<PclPointDetail>& records);

    RecordingSaver m_saver;
    TestCoreBuilder m_builder;
    std::unique_ptr<ViewerCore> m_core;
    PointLoader m_loader;
    TuvPlayer m_player;
    AnalyzePclModule* m_module = nullptr;
};

}  // namespace quend::test
