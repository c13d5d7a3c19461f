/*
 * Collects one area pick on a pool thread: run fetches the records and cloud of the source that
 * matches the play mode, hands them with the pick to CollectPickedPoints, logs why nothing came,
 * and signals; GetPoints and GetCloud then pass the red selection on in the GUI thread.
 */
#include "pointcloud/analysis/AreaPickedDataProducer.h"

#include <utility>

#include <QDebug>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "core/ViewerCore.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "pointcloud/ComputePclModule.h"
#include "pointcloud/analysis/area_analysis.h"

AreaPickedDataProducer::AreaPickedDataProducer(analyze_pcl::AreaPick pick, int playMode,
                                               bool deviceSampling)
    : QObject(nullptr),
      m_pick(std::move(pick)),
      m_playMode(playMode),
      m_deviceSampling(deviceSampling),
      m_sourceCloud(MakeFrameCloud()),
      m_pickedCloud(MakeFrameCloud())
{
    setAutoDelete(false);
}

AreaPickedDataProducer::~AreaPickedDataProducer() = default;

void AreaPickedDataProducer::FetchSource()
{
    switch (m_playMode) {
        case PclPlayMode::kLive:
            // Live points are not read while the devices sample; the records stay empty, so
            // nothing is collected.
            if (m_deviceSampling) {
                return;
            }
            if (ComputePclModule* live = ComputePclModule::GetInstance()) {
                live->GetWindowPointDetails(m_sourceRecords);
                live->GetWindowCloud(m_sourceCloud);
            }
            return;
        case PclPlayMode::kRecordedFile: {
            TuvPlayer* player = TuvPlayer::GetInstance();
            // A recording is only read while it is not playing.
            if (player == nullptr || player->IsPlaying()) {
                return;
            }
            player->GetWindowPointDetails(m_sourceRecords);
            player->GetWindowCloud(m_sourceCloud);
            return;
        }
        case PclPlayMode::kCsvFile:
        case PclPlayMode::kLasFile:
            if (PointLoader* loader = PointLoader::GetInstance()) {
                loader->GetPoints(m_sourceRecords);
                loader->GetCloud(m_sourceCloud);
            }
            return;
        // Any other play mode leaves the source empty.
        default:
            return;
    }
}

void AreaPickedDataProducer::run()
{
    // Emptied first so the collection sees only what this fetch adds.
    m_sourceRecords.clear();
    FetchSource();

    const analyze_pcl::CollectStatus status = analyze_pcl::CollectPickedPoints(
        m_pick, m_sourceRecords, *m_sourceCloud, m_pickedRecords, *m_pickedCloud);
    // Logs the size of the source cloud, whatever the status.
    if (m_sourceCloud->empty()) {
        qDebug() << "points size = 0 ";
    } else {
        qDebug() << "points size = " << m_sourceCloud->size();
    }
    switch (status) {
        // NoPoints and Collected log nothing beyond the size above.
        case analyze_pcl::CollectStatus::NoRecords:
            qDebug() << "data size = 0 ";
            break;
        case analyze_pcl::CollectStatus::SizeMismatch:
            qDebug() << "points != data size";
            break;
        case analyze_pcl::CollectStatus::NotShownSource:
            qWarning(
                "AreaPickedDataProducer: the point source no longer holds the %lld points "
                "on screen; the pick is refused",
                static_cast<long long>(m_pick.shownPointCount));
            break;
        default:
            break;
    }
    // Finished goes out after every status, so the module always learns the job ended.
    emit Finished(this);
}

std::shared_ptr<const QVector<PclPointDetail>> AreaPickedDataProducer::GetPoints()
{
    // Moves the records into the shared list without a copy; the reassignment leaves the member a
    // defined empty list for any later call.
    auto points = std::make_shared<QVector<PclPointDetail>>(std::move(m_pickedRecords));
    m_pickedRecords = QVector<PclPointDetail>();
    return points;
}

std::shared_ptr<const FrameCloudPoints> AreaPickedDataProducer::GetCloud() const
{
    return m_pickedCloud;
}
