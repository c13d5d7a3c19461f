#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "points/frame_cloud.h"
#include "pointcloud/view/feed/DisplayedCloudItem.h"

class ExternalParamWindow;
class Kyt_pcl_visualizer;
struct KytAreaPickingEvent;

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
// GUI thread; made by the main window right after the visualizer, which it does not own and
// which must outlive it.
class UpdatePointCloudHandler : public QObject {
    Q_OBJECT

public:
    explicit UpdatePointCloudHandler(Kyt_pcl_visualizer* visualizer);
    // Leaves the view as it is.
    ~UpdatePointCloudHandler() override;

    // Listens to the tool's table and calibration switch when tool is the extrinsic tool;
    // any other object is ignored.
    void ConnectExtrinsicTool(QObject* tool);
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
    void MsgExternalToolExtrinsicChangedHandle();
    void MsgExtrinsicCaliStateChangedHandle(bool is_calibrating);

private:
    using TakeFrame = std::function<int(FrameCloud&, int&)>;
    using ReleaseFrame = std::function<void(int)>;

    // Adds the source's newest frame to clouds as a new cloud, dropping the oldest beyond the
    // window; asks for a repaint when repaint is set. Nothing when the source has no frame.
    void AddFrame(QList<DisplayedCloudItem>& clouds, const TakeFrame& take,
                  const ReleaseFrame& release, bool repaint);
    // AddFrame from the live point module and from the player.
    void AddLiveFrame(bool repaint);
    void AddPlaybackFrame(bool repaint);
    void RemoveCloud(const QString& id);
    void RemoveOverlay();
    void ShowPointCount();
    void AddCloud(const FrameCloud& cloud, const QString& id);

    Kyt_pcl_visualizer* m_visualizer = nullptr;
    QList<DisplayedCloudItem> m_liveClouds;
    QList<DisplayedCloudItem> m_playbackClouds;
    QList<DisplayedCloudItem> m_calibrationClouds;
    DisplayedCloudItem m_loadedItem;
    QString m_overlayId;  // always empty
    int32_t m_pointSize = 1;
    int32_t m_windowSize = 2;
    int32_t m_totalPoints = 0;
    uint32_t m_nextCloudNumber = 0;
    QPointer<ExternalParamWindow> m_extrinsicTool;
    std::unique_ptr<boost::signals2::scoped_connection> m_areaPickConnection;
};
