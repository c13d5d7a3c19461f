/*
 * One statistics job: run computes the statistics of the shared records on a pool thread and
 * signals, and GetResult then moves them out in the GUI thread.
 */
#include "pointcloud/analysis/AreaPickedDataComputer.h"

#include <utility>

#include "pointcloud/analysis/area_analysis.h"

AreaPickedDataComputer::AreaPickedDataComputer(
    std::shared_ptr<const QVector<PclPointDetail>> records)
    : QObject(nullptr), m_records(std::move(records))
{
    // The pool leaves the job alive after run, so the result can still be read.
    setAutoDelete(false);
}

AreaPickedDataComputer::~AreaPickedDataComputer() = default;

void AreaPickedDataComputer::run()
{
    m_result = m_records != nullptr ? analyze_pcl::ComputeStatistics(*m_records)
                                    : analyze_pcl::ComputeStatistics({});
    emit Finished(this);
}

analyze_pcl::StatisticResultMap AreaPickedDataComputer::GetResult()
{
    analyze_pcl::StatisticResultMap result = std::move(m_result);
    m_result = analyze_pcl::StatisticResultMap();
    return result;
}
