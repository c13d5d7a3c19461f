/*
 * Feeds the main 3D view from the frame sources and hooks given in Sources. Each incoming live or
 * playback frame becomes a new cloud, numbered from m_nextCloudNumber, in a per-kind list; once a
 * list reaches m_windowSize, the oldest cloud is reused for the new frame. A loaded file and the
 * calibration clouds replace their cloud by id. RemoveAllClouds, SetFrameWindowSize and play-mode
 * or calibration changes empty the lists. m_totalPoints follows each change and is shown in the
 * status bar, and MsgUpdateVtkWidget asks for a repaint. Area picks become positions for the
 * analysis hook, whose result OnPickFinished shows as an unpickable overlay.
 */
#include "pointcloud/view/feed/UpdatePointCloudHandler.h"

#include <map>
#include <string>
#include <utility>

#include <QDebug>
#include <QMap>
#include <boost/signals2/connection.hpp>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/visualization/point_cloud_color_handlers.h>

#include "core/StatusBarPrinter.h"
#include "core/pcl_play_mode.h"
#include "pointcloud/view/KytAreaPickingEvent.h"
#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/Kyt_pcl_visualizer_interactor_style.h"
#include "pointcloud/view/feed/area_pick_positions.h"
#include "points/FrameCloudSource.h"

namespace {

// Fixed id of the loaded-file cloud, so each load replaces the previous one.
const QString kLoadPointsId = QStringLiteral("Load Points");
// Overlay points are drawn at this size whatever SetPointSize chose.
constexpr int kOverlayPointSize = 8;
// From this many frames in the window on, a moving view falls back to the clouds' masked points.
constexpr int kMaskedWindowSize = 10;
constexpr int kMaskedUpdateRate = 20;

int UpdateRateFor(int windowSize)
{
    // For example, a window of 5 gives 0 (always full resolution), and a window of 10 or more
    // gives 20.
    return windowSize < kMaskedWindowSize ? 0 : kMaskedUpdateRate;
}

}  // namespace

UpdatePointCloudHandler::UpdatePointCloudHandler(Kyt_pcl_visualizer* visualizer, Sources sources)
    : QObject(nullptr), m_visualizer(visualizer), m_sources(std::move(sources))
{
    m_windowSize = 2;
    m_pointSize = 1;
    // Starts from the announcements already made, so only later ones count as new in
    // MsgViewerPlayModeChangedHandle and ApplyPendingPlayMode.
    if (m_sources.playModeAnnouncements) {
        m_playModeAnnouncementsSeen = m_sources.playModeAnnouncements();
    }

    auto* style =
        Kyt_pcl_visualizer_interactor_style::SafeDownCast(m_visualizer->getInteractorStyle());
    // Only the view's own style offers area-pick callbacks. The scoped connection disconnects when
    // the handler is destroyed, so the lambda cannot run on a dead this.
    if (style != nullptr) {
        m_areaPickConnection = std::make_unique<boost::signals2::scoped_connection>(
            style->registerKytAreaPickingCallback(
                [this](const KytAreaPickingEvent& event) { OnAreaPicked(event, nullptr); }));
    }
}

UpdatePointCloudHandler::~UpdatePointCloudHandler() = default;

void UpdatePointCloudHandler::AddCloud(const FrameCloud& cloud, const QString& id)
{
    // Colours come from the points' RGBA field. The cloud is added to viewport 0 and then given
    // the current point size and its level of detail.
    pcl::visualization::PointCloudColorHandlerRGBAField<pcl::PointXYZRGBA> colours(cloud);
    m_visualizer->addPointCloud<pcl::PointXYZRGBA>(cloud, colours, id.toStdString(), 0);
    m_visualizer->setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE,
                                                   m_pointSize, id.toStdString(), 0);
    m_visualizer->setCloudLevelOfDetail(id.toStdString());
}

void UpdatePointCloudHandler::RemoveCloud(const QString& id)
{
    m_visualizer->removePointCloud(id.toStdString(), 0);
}

void UpdatePointCloudHandler::RemoveOverlay()
{
    RemoveCloud(m_overlayId);
}

void UpdatePointCloudHandler::ShowPointCount()
{
    StatusBarPrinter::PrintLabel1(QStringLiteral("points: %1").arg(m_totalPoints));
}

void UpdatePointCloudHandler::AddFrame(QList<DisplayedCloudItem>& clouds, FrameCloudSource* source,
                                       bool repaint)
{
    FrameCloud cloud;
    int slot = -1;
    // Anything but a result of 1 with a non-null cloud returns before any state changes, and no
    // slot is released.
    if (source == nullptr || source->TakeFrameCloud(cloud, slot) != 1 || cloud == nullptr) {
        return;
    }
    const QString id = QString::number(m_nextCloudNumber);
    ++m_nextCloudNumber;
    const int32_t count = static_cast<int32_t>(cloud->size());
    RemoveOverlay();
    // In a full window the oldest cloud takes the new frame in place.
    std::string reused;
    // For example, with a window of 2 and two clouds shown, the first is taken out and its id
    // becomes reuseId; its points leave the total before the new count is added. The isEmpty check
    // keeps takeFirst off an empty list when the window is 0 or less.
    if (!clouds.isEmpty() && clouds.size() >= m_windowSize) {
        const DisplayedCloudItem oldest = clouds.takeFirst();
        reused = oldest.cloudId.toStdString();
        m_totalPoints -= oldest.pointCount;
    }
    // The slot stays locked while the view copies the points, so the frame cannot change under it.
    m_visualizer->showFrameCloud(*cloud, id.toStdString(), reused, m_pointSize);
    // Released only after showFrameCloud has copied the points.
    source->ReleaseFrameCloud(slot);
    m_totalPoints += count;
    // Appended at the back, so each list stays oldest first.
    clouds.append({QString(), id, count});
    ShowPointCount();
    if (repaint) {
        emit MsgUpdateVtkWidget();
    }
}

void UpdatePointCloudHandler::DropFrame(FrameCloudSource* source)
{
    FrameCloud cloud;
    int slot = -1;
    // Only a taken frame (result 1) holds a slot to release.
    if (source != nullptr && source->TakeFrameCloud(cloud, slot) == 1) {
        source->ReleaseFrameCloud(slot);
    }
}

void UpdatePointCloudHandler::MsgUpdateRealtimePointsBaseFrameHandle()
{
    // The frame clock may cut the last frames of a stopped stream after the view switched to
    // calibration or to another source. They are taken, so that no later take shows them.
    const bool liveShown = m_announcedPlayMode < 0 || m_announcedPlayMode == PclPlayMode::kLive;
    // A play mode of -1 means no announcement has arrived yet, which still counts as live.
    if (m_calibrating || !liveShown) {
        DropFrame(m_sources.live);
        return;
    }
    AddFrame(m_liveClouds, m_sources.live, true);
}

void UpdatePointCloudHandler::MsgUpdateRealtimeRecomputePointsBaseFrameHandle(int index)
{
    // Recomputed frames arrive numbered by index; the repaint is asked for only once index equals
    // the window size.
    AddFrame(m_liveClouds, m_sources.live, index == m_windowSize);
}

void UpdatePointCloudHandler::MsgUpdatePlaybackPointsBaseFrameHandle()
{
    // Checked before each playback frame, so a pending announcement empties the view before the
    // frame is added, not after it.
    ApplyPendingPlayMode(PclPlayMode::kRecordedFile);
    AddFrame(m_playbackClouds, m_sources.playback, true);
}

void UpdatePointCloudHandler::MsgUpdatePlaybackRecomputePointsBaseFrameHandle(int index)
{
    ApplyPendingPlayMode(PclPlayMode::kRecordedFile);
    AddFrame(m_playbackClouds, m_sources.playback, index == m_windowSize);
}

void UpdatePointCloudHandler::ApplyPendingPlayMode(int mode)
{
    // A just-opened recording's first frames can come while the change to its play mode is
    // being announced, before the announcement reaches this handler: the play tool bar, told
    // first, indexes the file behind a dialog whose event loop lets the frames through. The
    // announcement empties the view, so it is applied before the frames, and not again after
    // them.
    if (!m_sources.playMode || !m_sources.playModeAnnouncements ||
        m_sources.playModeAnnouncements() == m_playModeAnnouncementsSeen ||
        m_sources.playMode() != mode) {
        // Nothing is pending when either hook is empty, when the announcement count equals the one
        // already seen, or when the announced mode is not the one these frames belong to.
        return;
    }
    // This records the current count, so the announcement itself, arriving later, returns early.
    MsgViewerPlayModeChangedHandle(mode);
}

void UpdatePointCloudHandler::MsgUpdateCalibratingPointsHandle(QString lidar_id, int index)
{
    if (!m_sources.calibratingCloud) {
        return;
    }
    if (index == 1) {
        // Index 1 starts a new round of sensors, so the total restarts and then sums one cloud per
        // sensor.
        m_totalPoints = 0;
    }
    const FrameCloud cloud = MakeFrameCloud();
    m_sources.calibratingCloud(lidar_id, cloud);
    RemoveOverlay();
    RemoveCloud(lidar_id);
    // Removed and re-added under the sensor's id, then given its stored pose, since AddCloud
    // applies none.
    AddCloud(cloud, lidar_id);
    m_visualizer->applyCloudPose(lidar_id.toStdString());
    m_totalPoints += static_cast<int32_t>(cloud->size());
    ShowPointCount();
    // Repaints after the last sensor in the list, e.g. at index 3 when three sensors are listed.
    if (index == m_calibrationClouds.size()) {
        emit MsgUpdateVtkWidget();
    }
}

void UpdatePointCloudHandler::MsgUpdateLoadPointsHandle()
{
    // The previous loaded cloud goes first, by the id stored before m_loadedItem is overwritten.
    RemoveCloud(m_loadedItem.cloudId);
    const FrameCloud cloud = MakeFrameCloud();
    if (m_sources.loadedCloud) {
        m_sources.loadedCloud(cloud);
    }
    const int32_t count = static_cast<int32_t>(cloud->size());
    m_loadedItem = {QString(), kLoadPointsId, count};
    // A loaded file sets the total rather than adding to it.
    m_totalPoints = count;
    RemoveOverlay();
    RemoveCloud(kLoadPointsId);
    AddCloud(cloud, kLoadPointsId);
    ShowPointCount();
    emit MsgUpdateVtkWidget();
}

void UpdatePointCloudHandler::RemoveAllClouds()
{
    for (const QList<DisplayedCloudItem>* clouds :
         {&m_liveClouds, &m_playbackClouds, &m_calibrationClouds}) {
        for (const DisplayedCloudItem& item : *clouds) {
            RemoveCloud(item.cloudId);
        }
    }
    // m_loadedItem keeps its id afterwards, so later removals by that id run again.
    RemoveCloud(m_loadedItem.cloudId);
    RemoveOverlay();
    m_liveClouds.clear();
    m_playbackClouds.clear();
    m_calibrationClouds.clear();
    m_totalPoints = 0;
    // The status bar follows what the view shows, also when it shows nothing.
    ShowPointCount();
    emit MsgUpdateVtkWidget();
}

void UpdatePointCloudHandler::MsgViewerPlayModeChangedHandle(int mode)
{
    // Without the counter hook every announcement applies; with it, an announcement already
    // applied by ApplyPendingPlayMode is skipped.
    if (m_sources.playModeAnnouncements) {
        const int announcements = m_sources.playModeAnnouncements();
        if (announcements == m_playModeAnnouncementsSeen) {
            return;  // applied ahead of it
        }
        m_playModeAnnouncementsSeen = announcements;
    }
    m_announcedPlayMode = mode;
    RemoveAllClouds();
}

void UpdatePointCloudHandler::SetPointSize(int size)
{
    // Applied to each listed cloud and the loaded one, but not the overlay, which keeps
    // kOverlayPointSize. m_pointSize is stored for clouds added later.
    auto resize = [&](const QString& id) {
        m_visualizer->setPointCloudRenderingProperties(
            pcl::visualization::PCL_VISUALIZER_POINT_SIZE, size, id.toStdString(), 0);
    };
    for (const QList<DisplayedCloudItem>* clouds :
         {&m_liveClouds, &m_playbackClouds, &m_calibrationClouds}) {
        for (const DisplayedCloudItem& item : *clouds) {
            resize(item.cloudId);
        }
    }
    // The loaded item's id stays empty until the first load.
    if (!m_loadedItem.cloudId.isEmpty()) {
        resize(m_loadedItem.cloudId);
    }
    m_pointSize = size;
    emit MsgUpdateVtkWidget();
}

void UpdatePointCloudHandler::SetFrameWindowSize(int frames)
{
    // The update rate follows the new window size before the view is emptied.
    m_visualizer->setDesiredUpdateRate(UpdateRateFor(frames));
    for (const QList<DisplayedCloudItem>* clouds :
         {&m_liveClouds, &m_playbackClouds, &m_calibrationClouds}) {
        for (const DisplayedCloudItem& item : *clouds) {
            RemoveCloud(item.cloudId);
        }
    }
    RemoveCloud(m_loadedItem.cloudId);
    RemoveOverlay();
    m_windowSize = frames;
    m_totalPoints = 0;
    m_liveClouds.clear();
    m_playbackClouds.clear();
    m_calibrationClouds.clear();
    ShowPointCount();
    emit MsgUpdateVtkWidget();
}

void UpdatePointCloudHandler::MsgExternalToolExtrinsicChangedHandle(
    const QMap<QString, ExtrinsicPose>& table)
{
    std::map<std::string, ExtrinsicPose> poses;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        poses[it.key().toStdString()] = it.value();
    }
    m_visualizer->setCloudPoses(std::move(poses));
    emit MsgUpdateVtkWidget();
}

void UpdatePointCloudHandler::MsgExtrinsicCaliStateChangedHandle(bool is_calibrating)
{
    // Set before the view is emptied, so live frames arriving from now on are dropped while
    // calibrating.
    m_calibrating = is_calibrating;
    RemoveAllClouds();
    if (is_calibrating) {
        m_calibrationClouds.clear();
        QMap<QString, ExtrinsicPose> extrinsics;
        if (m_sources.sensorExtrinsics) {
            extrinsics = m_sources.sensorExtrinsics();
        }
        std::map<std::string, ExtrinsicPose> poses;
        for (auto it = extrinsics.cbegin(); it != extrinsics.cend(); ++it) {
            // Each sensor gets an entry with its own id as label and cloud id and no points yet;
            // MsgUpdateCalibratingPointsHandle then shows its cloud.
            m_calibrationClouds.append({it.key(), it.key(), 0});
            poses[it.key().toStdString()] = it.value();
        }
        m_visualizer->setCloudPoses(std::move(poses));
        // Calibration clouds always keep full resolution while the view moves.
        m_visualizer->setDesiredUpdateRate(0);
    } else {
        m_visualizer->setDesiredUpdateRate(UpdateRateFor(m_windowSize));
    }
    m_totalPoints = 0;
    ShowPointCount();
    if (m_sources.recomputeLive) {
        m_sources.recomputeLive();
    }
}

void UpdatePointCloudHandler::OnAreaPicked(const KytAreaPickingEvent& event, void* cookie)
{
    // A rubber band with no points does nothing.
    if (event.pickedCount < 1) {
        return;
    }
    const int mode = m_sources.playMode ? m_sources.playMode() : PclPlayMode::kNothing;
    QList<DisplayedCloudItem> loaded;
    const QList<DisplayedCloudItem>* clouds = nullptr;
    // The pick covers the list of the current play mode. A loaded file is one cloud, wrapped in a
    // temporary list; any other mode ignores the pick.
    switch (mode) {
        case PclPlayMode::kLive:
            clouds = &m_liveClouds;
            break;
        case PclPlayMode::kRecordedFile:
            clouds = &m_playbackClouds;
            break;
        case PclPlayMode::kCsvFile:
        case PclPlayMode::kLasFile:
            loaded.append(m_loadedItem);
            clouds = &loaded;
            break;
        default:
            return;
    }
    if (!m_sources.analyzePick) {
        return;
    }
    if (m_sources.analyzePick(AreaPickPositions(event, *clouds, *m_visualizer)) != 1) {
        qDebug() << "UpdatePointCloudHandler: an earlier pick is still collecting; this one is "
                    "dropped";
    }
}

void UpdatePointCloudHandler::OnPickFinished()
{
    const std::shared_ptr<const FrameCloudPoints> picked =
        m_sources.pickedCloud ? m_sources.pickedCloud() : nullptr;
    // The old overlay goes even when there is no result, so a pick without points clears it.
    RemoveOverlay();
    if (picked != nullptr) {
        const std::string id = m_overlayId.toStdString();
        pcl::visualization::PointCloudColorHandlerRGBAField<pcl::PointXYZRGBA> colours(picked);
        m_visualizer->addPointCloud<pcl::PointXYZRGBA>(picked, colours, id, 0);
        // Made unpickable so that a later area pick does not cover the overlay's points.
        m_visualizer->setCloudPickable(id, false);
        m_visualizer->setPointCloudRenderingProperties(
            pcl::visualization::PCL_VISUALIZER_POINT_SIZE, kOverlayPointSize, id, 0);
        m_visualizer->setCloudLevelOfDetail(id);
    }
    emit MsgUpdateVtkWidget();
}

void UpdatePointCloudHandler::OnAreaPickClear()
{
    RemoveOverlay();
    emit MsgUpdateVtkWidget();
}
