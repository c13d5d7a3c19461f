#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "core/ExtrinsicPose.h"
#include "points/frame_cloud.h"
#include "pointcloud/view/feed/DisplayedCloudItem.h"

class FrameCloudSource;
class Kyt_pcl_visualizer;
struct KytAreaPickingEvent;

namespace analyze_pcl {
struct AreaPick;
}  // namespace analyze_pcl

namespace boost {
namespace signals2 {
class scoped_connection;
}  // namespace signals2
}  // namespace boost

// The only code that puts point clouds into the main 3D view. It adds each finished live or
// played frame as a cloud of its own and keeps a sliding window of the newest clouds, shows a
// loaded point file as one cloud, and one cloud per sensor, placed by the extrinsic tool's table,
// during calibration. It counts the points shown ("points: %1" in the status bar) and asks for a
// repaint after each change. An area pick of the view becomes positions over the clouds on
// screen for the area analysis, whose result it shows as a red overlay.
// It knows none of the modules it shows: whoever builds it hands it Sources and connects the
// modules' signals (new frames, a loaded file, play mode, finished pick, the extrinsic tool's
// table and calibration switch) to its slots.
// GUI thread; made by the main window right after the visualizer, which it does not own and
// which must outlive it.
class UpdatePointCloudHandler : public QObject {
    Q_OBJECT

public:
    // What the handler reads. Each must outlive the handler; a null source or an empty hook has
    // nothing to give.
    struct Sources {
        FrameCloudSource* live = nullptr;
        FrameCloudSource* playback = nullptr;
        // Fills the cloud with the loaded point file's points.
        std::function<void(const FrameCloud& cloud)> loadedCloud;
        // Empties the cloud and fills it with the live sensor's calibrating points.
        std::function<void(const QString& lidarId, const FrameCloud& cloud)> calibratingCloud;
        // Every live sensor's extrinsic pose by its id, as calibration starts.
        std::function<QMap<QString, ExtrinsicPose>()> sensorExtrinsics;
        // Rebuilds the live frames of the window, after calibration starts or ends.
        std::function<void()> recomputeLive;
        // Where the points on screen come from (PclPlayMode); kNothing when empty.
        std::function<int()> playMode;
        // The number of play mode announcements made so far (see ViewerCore).
        std::function<int()> playModeAnnouncements;
        // Hands an area pick to the analysis: 1 when taken, anything else when an earlier pick
        // is still collecting.
        std::function<int(const analyze_pcl::AreaPick& pick)> analyzePick;
        // The points of the finished pick to show as the overlay, or null.
        std::function<std::shared_ptr<const FrameCloudPoints>()> pickedCloud;
    };

    UpdatePointCloudHandler(Kyt_pcl_visualizer* visualizer, Sources sources);
    // Leaves the view as it is.
    ~UpdatePointCloudHandler() override;

    // Point size of every cloud but the overlay.
    void SetPointSize(int size);
    // Empties the view and keeps at most frames clouds of each kind from then on.
    void SetFrameWindowSize(int frames);
    void RemoveAllClouds();
    // Called by the view's interactor style after every area pick.
    void OnAreaPicked(const KytAreaPickingEvent& event, void* cookie);

signals:
    void MsgUpdateVtkWidget();

public slots:
    void MsgUpdateRealtimePointsBaseFrameHandle();
    void MsgUpdateRealtimeRecomputePointsBaseFrameHandle(int index);
    void MsgUpdatePlaybackPointsBaseFrameHandle();
    void MsgUpdatePlaybackRecomputePointsBaseFrameHandle(int index);
    void MsgUpdateCalibratingPointsHandle(QString lidar_id, int index);
    void MsgUpdateLoadPointsHandle();
    void MsgViewerPlayModeChangedHandle(int mode);
    void OnPickFinished();
    void OnAreaPickClear();
    // Places the calibration clouds by the extrinsic tool's table (sensor id to pose).
    void MsgExternalToolExtrinsicChangedHandle(const QMap<QString, ExtrinsicPose>& table);
    void MsgExtrinsicCaliStateChangedHandle(bool is_calibrating);

private:
    // Adds the source's newest frame to clouds as a new cloud, dropping the oldest beyond the
    // window; asks for a repaint when repaint is set. Nothing without a source or a new frame.
    void AddFrame(QList<DisplayedCloudItem>& clouds, FrameCloudSource* source, bool repaint);
    // Applies the play mode announcement under way now when it has not reached this handler
    // yet and announces mode.
    void ApplyPendingPlayMode(int mode);
    // Takes the source's newest frame and lets it go unseen.
    static void DropFrame(FrameCloudSource* source);
    void RemoveCloud(const QString& id);
    void RemoveOverlay();
    void ShowPointCount();
    void AddCloud(const FrameCloud& cloud, const QString& id);

    Kyt_pcl_visualizer* m_visualizer = nullptr;
    Sources m_sources;
    QList<DisplayedCloudItem> m_liveClouds;
    QList<DisplayedCloudItem> m_playbackClouds;
    QList<DisplayedCloudItem> m_calibrationClouds;
    DisplayedCloudItem m_loadedItem;
    QString m_overlayId;  // always empty
    int32_t m_pointSize = 1;
    int32_t m_windowSize = 2;
    int32_t m_totalPoints = 0;
    uint32_t m_nextCloudNumber = 0;
    // Live points are sampled only in live play mode and never while calibrating; a live frame
    // that arrives otherwise was cut from the stream stopped before the switch.
    bool m_calibrating = false;
    int m_announcedPlayMode = -1;  // the last one MsgViewerPlayModeChangedHandle got; -1 none
    int m_playModeAnnouncementsSeen = 0;  // announcements handled, or applied ahead of them
    std::unique_ptr<boost::signals2::scoped_connection> m_areaPickConnection;
};
