/*
 * Builds the records, display clouds and picks that the analysis tests share, plus a saver that
 * records what it is handed and the fixture that runs a real pick. PickFixture::SetUp creates the
 * core around the recording saver, then the analysis module singleton. PickAll loads the records
 * through the loader, switches the core to CSV playback and picks every position, waiting for
 * PickFinished. TearDown destroys the module and then the core, the reverse of SetUp.
 */
#include "analysis_fixtures.h"

#include <cstdint>

#include <QSignalSpy>

namespace quend::test {

PclPointDetail RecordOfValue(double v)
{
    PclPointDetail r;
    r.x = static_cast<float>(v);
    r.y = static_cast<float>(v);
    r.z = static_cast<float>(v);
    // The integer casts truncate, so all nine quantities match only when v is a non-negative whole
    // number.
    r.ori_x = static_cast<int32_t>(v);
    r.ori_y = static_cast<int32_t>(v);
    r.ori_z = static_cast<int32_t>(v);
    r.ori_radius = static_cast<uint32_t>(v);
    r.ori_theta = static_cast<uint32_t>(v);
    r.ori_phi = static_cast<uint32_t>(v);
    return r;
}

std::vector<PclPointDetail> SourceRecords(int n)
{
    std::vector<PclPointDetail> records;
    for (int i = 0; i < n; ++i) {
        PclPointDetail r;
        r.x = i + 0.5f;
        r.y = -static_cast<float>(i);
        r.z = 2.0f * i;
        r.index = 900 + i;
        r.reflectivity = static_cast<uint8_t>(i);
        records.push_back(r);
    }
    return records;
}

std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGBA>> SourceCloud(
    const std::vector<PclPointDetail>& r)
{
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZRGBA>>();
    for (size_t i = 0; i < r.size(); ++i) {
        pcl::PointXYZRGBA p;
        p.x = r[i].x;
        p.y = r[i].y;
        p.z = r[i].z;
        // The colour is fixed, but alpha differs per point, so a test can tell which source point
        // a copied point came from.
        p.r = 0;
        p.g = 0;
        p.b = 200;
        p.a = static_cast<uint8_t>(10 * i + 1);
        cloud->push_back(p);
    }
    return cloud;
}

analyze_pcl::AreaPick PickOf(const std::vector<int32_t>& positions,
                             const std::vector<PclPointDetail>& records, int64_t shownCount)
{
    analyze_pcl::AreaPick pick;
    pick.positions = positions;
    pick.shownPointCount = shownCount;
    for (const int32_t p : positions) {
        // An out-of-range position still gets a drawn entry, so drawn stays aligned one to one
        // with positions.
        if (p >= 0 && static_cast<size_t>(p) < records.size()) {
            pick.drawn.push_back({records[p].x, records[p].y, records[p].z});
        } else {
            pick.drawn.push_back({});
        }
    }
    return pick;
}

int RecordingSaver::SaveCsv(const std::vector<PclPointDetail>& points)
{
    csvSaves.push_back(points);
    // Points are recorded whatever the result; a result of 0 defers to the base saver, and any
    // other value replaces its answer.
    return result != 0 ? result : PclSaver::SaveCsv(points);
}

int RecordingSaver::SaveLas(const std::vector<PclPointDetail>& points)
{
    lasSaves.push_back(points);
    return result != 0 ? result : PclSaver::SaveLas(points);
}

void PickFixture::SetUp()
{
    // The core must have registered itself as the singleton the rest of the code reaches.
    m_core = std::make_unique<ViewerCore>(&m_builder.Use(&m_saver));
    ASSERT_EQ(ViewerCore::GetInstance(), m_core.get());
    AnalyzePclModule::CreateInstance();
    m_module = AnalyzePclModule::GetInstance();
    ASSERT_NE(m_module, nullptr);
}

void PickFixture::TearDown()
{
    AnalyzePclModule::DestroyInstance();
    m_core.reset();
}

void PickFixture::PickAll(const std::vector<PclPointDetail>& records)
{
    m_loader.SetLoadedPoints(records, SourceCloud(records));
    m_core->SetPlayMode(PclPlayMode::kCsvFile);
    std::vector<int32_t> positions;
    for (size_t i = 0; i < records.size(); ++i) {
        positions.push_back(static_cast<int32_t>(i));
    }
    // The spy is attached before Pick, so a finish signal arriving any time after the call is
    // caught.
    QSignalSpy finished(m_module, &AnalyzePclModule::PickFinished);
    // The pick is expected to return 1, and the shown count equals the record count, so the pick
    // matches the loaded source.
    ASSERT_EQ(m_module->Pick(PickOf(positions, records, static_cast<int64_t>(records.size()))), 1);
    ASSERT_TRUE(finished.wait(kWaitMs));
    // Once finished, the module's data set must hold every record.
    ASSERT_EQ(static_cast<size_t>(m_module->GetDataSet()->points->size()), records.size());
}

}  // namespace quend::test
