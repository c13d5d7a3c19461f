#pragma once

#include <memory>

#include <QObject>
#include <QRunnable>
#include <QVector>

#include "pointcloud/analysis/analyze_pcl.h"
#include "points/point_records.h"

// One statistics job over a picked data set: the nine statistics of the records it shares.
// Made in the GUI thread, run once on the analysis pool (not deleted by the pool), then emptied
// by GetResult and deleted in the GUI thread after Finished. Nobody changes the records.
class AreaPickedDataComputer : public QObject, public QRunnable {
    Q_OBJECT

public:
    explicit AreaPickedDataComputer(std::shared_ptr<const QVector<PclPointDetail>> records);
    ~AreaPickedDataComputer() override;

    // Pool thread. Emits Finished.
    void run() override;

    // Moves the result out; the computer keeps an empty map.
    analyze_pcl::StatisticResultMap GetResult();

signals:
    void Finished(QObject* sender);

private:
    std::shared_ptr<const QVector<PclPointDetail>> m_records;
    analyze_pcl::StatisticResultMap m_result;
};
