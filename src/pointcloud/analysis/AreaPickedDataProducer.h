#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QRunnable>
#include <QVector>

#include "pointcloud/analysis/AnalyzeDataSet.h"
#include "pointcloud/analysis/analyze_pcl.h"
#include "points/point_records.h"

// One area pick's collection job: reads the records and points of the point source of the play
// mode at the pick, and keeps those at the picked positions, the points coloured red.
// Made in the GUI thread, run once on the analysis pool (not deleted by the pool), then
// emptied by GetPoints and GetCloud and deleted in the GUI thread after Finished.
class AreaPickedDataProducer : public QObject, public QRunnable {
    Q_OBJECT

public:
    // playMode and deviceSampling are read in the GUI thread, where they change.
    AreaPickedDataProducer(analyze_pcl::AreaPick pick, int playMode, bool deviceSampling);
    ~AreaPickedDataProducer() override;

    // Pool thread. Emits Finished on every path.
    void run() override;

    // Moves the picked records out; the producer keeps an empty list.
    std::shared_ptr<const QVector<PclPointDetail>> GetPoints();
    std::shared_ptr<const FrameCloudPoints> GetCloud() const;

signals:
    void Finished(QObject* sender);

private:
    // Fills the source records and cloud from the source of the current play mode; nothing
    // when that source is not ready.
    void FetchSource();

    analyze_pcl::AreaPick m_pick;
    int m_playMode;
    bool m_deviceSampling;
    QVector<PclPointDetail> m_pickedRecords;
    std::vector<PclPointDetail> m_sourceRecords;
    FrameCloud m_sourceCloud;
    FrameCloud m_pickedCloud;
};
