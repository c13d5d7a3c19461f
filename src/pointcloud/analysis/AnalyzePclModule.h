#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QVector>

#include "pointcloud/analysis/AnalyzeDataSet.h"
#include "pointcloud/analysis/analyze_pcl.h"
#include "points/point_records.h"

// Turns an area pick into data and statistics. A pick's records and red points are collected
// on a private pool of two threads and kept as the current data set; statistics over a data set
// are computed on the same pool and handed to a callback. The single instance is made and
// deleted by the application core.
// GUI thread: every operation, the callback and PickFinished. Only the collection and the
// statistics jobs run on the pool.
class AnalyzePclModule : public QObject {
    Q_OBJECT

public:
    using StatisticsCallback = std::function<void(const analyze_pcl::StatisticResultMap&)>;

    // Makes the single module unless it exists.
    static void CreateInstance();
    static AnalyzePclModule* GetInstance();
    // Deletes the single module; a collection or statistics job still running is waited for and
    // its result dropped.
    static void DestroyInstance();

    ~AnalyzePclModule() override;

    // Starts collecting the picked points; 1, or -1 while an earlier pick is still collecting
    // (this one is dropped). PickFinished follows on every path.
    int Pick(const analyze_pcl::AreaPick& pick);
    // Starts the statistics over points (shared, never changed; null counts as empty). callback
    // replaces the earlier one; every statistics job that finishes reports to the latest.
    void Analyze(std::shared_ptr<const QVector<PclPointDetail>> points,
                 StatisticsCallback callback);
    // The data set of the last finished pick; null before the first and while a pick collects.
    std::shared_ptr<const AnalyzeDataSet> GetDataSet() const;

    // Whether the devices sample: live points cannot be picked then. The application answers it
    // with the device manager's flag; without a query the devices count as stopped.
    void SetSamplingQuery(std::function<bool()> query);
    bool IsDeviceSampling() const;

signals:
    void PickFinished();

private:
    AnalyzePclModule();

    class Internal;
    std::unique_ptr<Internal> m_d;
};
