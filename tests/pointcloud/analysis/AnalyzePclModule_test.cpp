/*
 * Tests the analysis module's asynchronous picks and statistics. Pick takes one request at a time,
 * returning 1 when it starts and -1 while one is still collecting. Once PickFinished fires, a data
 * set of points and a display cloud is available, filled from the source the core's play mode
 * selects. Analyze runs statistics asynchronously and hands each result to the callback given to
 * the latest call. Destroying the singleton drops picks and statistics still in flight.
 */
#include "pointcloud/analysis/AnalyzePclModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "analysis_fixtures.h"
#include "simulated_live.h"

namespace quend::test {
namespace {

using AnalyzePclModuleTest = PickFixture;

TEST_F(AnalyzePclModuleTest, EveryPickFinishesAndRefusesTheNextWhileItRuns)
{
    const auto records = SourceRecords(4);
    m_loader.SetLoadedPoints(records, SourceCloud(records));
    struct Case {
        const char* why;
        int mode;
        analyze_pcl::AreaPick pick;
        std::vector<uint32_t> want;  // index fields of the collected records
    };
    // Loaded CSV and LAS points are collected in pick order, so {3, 1} gives indices 3 then 1. A
    // pick that does not match the loaded sequence, or a mode with no loaded file, still finishes
    // but with an empty set.
    const Case cases[] = {
        {"loaded CSV points", PclPlayMode::kCsvFile, PickOf({3, 1}, records, 4), {3, 1}},
        {"loaded LAS points", PclPlayMode::kLasFile, PickOf({0}, records, 4), {0}},
        {"the view showed another sequence", PclPlayMode::kCsvFile, PickOf({1}, records, 6), {}},
        {"no points shown", PclPlayMode::kNothing, PickOf({1}, records, 4), {}},
        {"a player without a file", PclPlayMode::kRecordedFile, PickOf({1}, records, 4), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_core->SetPlayMode(c.mode);
        QSignalSpy finished(m_module, &AnalyzePclModule::PickFinished);
        ASSERT_EQ(m_module->Pick(c.pick), 1);
        EXPECT_EQ(m_module->Pick(c.pick), -1) << "busy until the first has been handled";
        EXPECT_EQ(m_module->GetDataSet(), nullptr) << "no data set while a pick collects";
        ASSERT_TRUE(finished.wait(kWaitMs));

        const auto dataSet = m_module->GetDataSet();
        ASSERT_NE(dataSet, nullptr);
        ASSERT_NE(dataSet->points, nullptr);
        ASSERT_NE(dataSet->cloud, nullptr);
        ASSERT_EQ(dataSet->points->size(), static_cast<int>(c.want.size()));
        ASSERT_EQ(dataSet->cloud->size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ((*dataSet->points)[i].index, c.want[i]);
            // Every collected point is drawn with red 255 in the data set's cloud.
            EXPECT_EQ((*dataSet->cloud)[i].r, 255);
        }
    }
    QSignalSpy finished(m_module, &AnalyzePclModule::PickFinished);
    EXPECT_EQ(m_module->Pick(cases[0].pick), 1) << "idle again after the last pick";
    ASSERT_TRUE(finished.wait(kWaitMs));
}

TEST_F(AnalyzePclModuleTest, ALivePickReadsTheWindowOnlyWhileTheDevicesDoNotSample)
{
    SimulatedLive live;
    ASSERT_TRUE(live.ShowFrame(GridFrame(100, 0, 0)));
    std::vector<PclPointDetail> records;
    live.Module().GetWindowPointDetails(records);
    ASSERT_EQ(records.size(), 100u);
    m_core->SetPlayMode(PclPlayMode::kLive);
    const analyze_pcl::AreaPick pick = PickOf({3, 7}, records, 100);
    auto devicesSample = std::make_shared<bool>(false);
    // The module learns whether the devices sample only through this query.
    m_module->SetSamplingQuery([devicesSample] { return *devicesSample; });

    for (const bool sampling : {true, false}) {
        SCOPED_TRACE(sampling ? "the devices sample" : "the devices stopped");
        *devicesSample = sampling;
        QSignalSpy finished(m_module, &AnalyzePclModule::PickFinished);
        ASSERT_EQ(m_module->Pick(pick), 1);
        ASSERT_TRUE(finished.wait(kWaitMs));
        const auto dataSet = m_module->GetDataSet();
        ASSERT_NE(dataSet, nullptr);
        ASSERT_NE(dataSet->points, nullptr);
        if (sampling) {
            EXPECT_TRUE(dataSet->points->isEmpty()) << "the live source is not ready";
            continue;
        }
        // Once sampling stops, the window's records 3 and 7 are collected in pick order.
        ASSERT_EQ(dataSet->points->size(), 2);
        EXPECT_EQ((*dataSet->points)[0].index, records[3].index);
        EXPECT_EQ((*dataSet->points)[1].index, records[7].index);
    }
}

TEST_F(AnalyzePclModuleTest, EveryStatisticsResultGoesToTheLatestCallback)
{
    auto oneTwoThreeSix = std::make_shared<QVector<PclPointDetail>>();
    for (const double v : {1, 2, 3, 6}) {
        oneTwoThreeSix->append(RecordOfValue(v));
    }
    auto five =
        std::make_shared<QVector<PclPointDetail>>(QVector<PclPointDetail>{RecordOfValue(5)});

    int earlierCalls = 0;
    std::vector<double> means;
    // The next call replaces this callback before any result arrives, so it never runs.
    m_module->Analyze(oneTwoThreeSix,
                      [&](const analyze_pcl::StatisticResultMap&) { ++earlierCalls; });
    m_module->Analyze(five, [&](const analyze_pcl::StatisticResultMap& result) {
        EXPECT_EQ(result.size(), analyze_pcl::kStatisticItemCount);
        means.push_back(result.value(analyze_pcl::StatisticItem::X).mean);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return means.size() == 2; }, kWaitMs));
    EXPECT_EQ(earlierCalls, 0);
    // Completion order is not fixed, so the means are sorted: (1 + 2 + 3 + 6) / 4 = 3 and 5 / 1 =
    // 5.
    std::sort(means.begin(), means.end());
    EXPECT_EQ(means, (std::vector<double>{3.0, 5.0}));
}

TEST_F(AnalyzePclModuleTest, StatisticsOfNoPointsAreZeros)
{
    bool called = false;
    // A null point list still yields every statistic item, each with zero values.
    m_module->Analyze(nullptr, [&](const analyze_pcl::StatisticResultMap& result) {
        called = true;
        ASSERT_EQ(result.size(), analyze_pcl::kStatisticItemCount);
        for (const auto& r : result) {
            EXPECT_EQ(r.mean, 0.0);
            EXPECT_EQ(r.max, 0.0);
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, kWaitMs));
}

TEST_F(AnalyzePclModuleTest, DestroyingTheModuleDropsJobsInFlight)
{
    const auto records = SourceRecords(4);
    m_loader.SetLoadedPoints(records, SourceCloud(records));
    m_core->SetPlayMode(PclPlayMode::kCsvFile);
    bool called = false;
    ASSERT_EQ(m_module->Pick(PickOf({1}, records, 4)), 1);
    m_module->Analyze(nullptr, [&](const analyze_pcl::StatisticResultMap&) { called = true; });
    // A pick and a statistics job are still pending here. Processing events afterwards would
    // deliver any stray result, and none comes.
    AnalyzePclModule::DestroyInstance();
    EXPECT_EQ(AnalyzePclModule::GetInstance(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    // A new instance can be created after the old one is destroyed.
    AnalyzePclModule::CreateInstance();
    EXPECT_NE(AnalyzePclModule::GetInstance(), nullptr);
}

}  // namespace
}  // namespace quend::test
