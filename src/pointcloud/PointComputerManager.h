#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/ExtrinsicPose.h"
#include "core/lidar_id_colors.h"
#include "pointcloud/live_drop_counts.h"
#include "points/FrameCloudRing.h"
#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class FramePacketRecorder;
class LidarProxyManager;
class PointComputer;

// Keeps one point computer per sensor proxy, cuts every sensor's frame on each tick of the
// frame timer, hands the raw records to the recorder while recording, publishes each cut in a
// five-slot frame ring for the view, drives the rebuild and calibrating passes between sampling
// runs and passes the operator's settings to every worker.
//
// Lives in the GUI thread with its computers. OnFrameTick runs in the frame timer's thread;
// GetWindowPointDetails and GetWindowCloud may also run in the analysis threads. The manager
// lock guards the computer map against them; the other operations run in the GUI thread, like
// the map rebuild, and read the map without it. Broadcasts go over the computers in lidar id
// order.
class PointComputerManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kManagerLockMs = 50;
    // Room kept in each ring slot per frame of the window.
    static constexpr size_t kSlotPointsPerFrame = 100000;

    // Neither is owned; both must outlive the manager. Either may be null: without a proxy
    // manager no computer is ever made, without a recorder nothing is recorded.
    PointComputerManager(LidarProxyManager* proxyManager, FramePacketRecorder* recorder);
    // Deletes every computer, each waiting for its worker's thread.
    ~PointComputerManager() override;

    // The frame cut: skipped whole when the manager lock is not obtained within 50 ms.
    void OnFrameTick();
    // 1 with the newest complete frame of the ring and its slot, which stays locked until
    // ReleaseFrameCloud; -1 when no new frame is there or its slot is busy.
    int TakeFrameCloud(FrameCloud& cloud, int& index);
    void ReleaseFrameCloud(int index);

    void SetSampling(bool on);
    bool IsSampling() const { return m_sampling.load(std::memory_order_relaxed); }
    // On: device indices in lidar id order, the device list to the recorder, record time 0.
    // Off: no later cut records, then the recorder is told to finish.
    void SetRecordState(bool on);
    // Nothing while sampling. Otherwise rebuilds the window frame by frame (or the calibrating
    // clouds while calibrating), answered by MsgUpdateRecomputePoints 1 to n (or
    // MsgUpdateCalibratingPoints per sensor).
    void Recompute();
    void GenerateCalibratingPoints();
    void SetCalibrating(bool on);
    // With on, the listed sensors become calibration targets and the others not; with off, the
    // other way round.
    void SetCalibratingLidars(const QStringList& ids, bool on);
    bool IsCalibrating() const { return m_calibrating; }

    void SetColorMode(ColorCodingMode mode);
    void SetDistanceColorRange(float minimum, float maximum);
    void SetHeightColorRange(float minimum, float maximum);
    // Copies colors over the first entries of every worker's sensor-id colour table and keeps
    // them for sensors connected later.
    void SetLidarIdColors(const std::vector<RgbColor>& colors);
    void SetTagFilter(int32_t value);
    // n frames of 50 ms form the window of every worker; empties the ring's slots and gives
    // each room for n frames' points.
    void SetIntegralFrameCount(int32_t n);
    int32_t GetIntegralFrameCount() const { return m_integralFrameCount.load(); }
    // An empty list highlights every sensor.
    void SetHighlightedLidars(const QStringList& ids);
    // Shows or hides the sensor's points and mirrors the flag on its proxy, then emits the
    // proxy manager's MsgLidarProxyChanged.
    void SetLidarDisplayEnabled(const QString& id, bool on);
    void SetLidarExtrinsic(const QString& id, const ExtrinsicPose& pose);
    // -1, leaving pose as it was, for an id without a computer; else the worker's pose and 1.
    int GetLidarExtrinsic(const QString& id, ExtrinsicPose& pose) const;
    // Replaces poses with every worker's pose; empty when the manager lock is not obtained
    // within 50 ms.
    void GetAllLidarExtrinsics(QMap<QString, ExtrinsicPose>& poses);
    void ClearFrames();
    // Append the window's records that have a display point, or its display points, of every
    // shown sensor: oldest frame first, sensors in lidar id order within a frame. Nothing when
    // the manager lock is not obtained within 50 ms.
    void GetWindowPointDetails(std::vector<PclPointDetail>& records);
    void GetWindowCloud(FrameCloudPoints& cloud);
    // Empties cloud, then the sensor's calibrating cloud when the id is known.
    void GetCalibratingCloud(const QString& id, FrameCloudPoints& cloud);
    // Replaces ids with the shown sensors' ids, in lidar id order.
    void GetEnabledLidarIds(QStringList& ids) const;
    // -1 without computers; else hands every record of the window to the recorder and 1.
    int UpdatePointsToSaver();

    // The status text of t recorded frame cuts of 50 ms: "  Record time: hh:mm:ss".
    static QString RecordTimeText(uint32_t frames);

    // GUI thread. The cut also writes them to the log, at most every kDropLogCuts cuts and only
    // when they grew.
    LiveDropCounts DropCounts() const;

    // Gives the frame ring's slots room for points points each (see FrameCloudRing::PrepareRoom).
    // Any thread; the frame-timer thread on MsgFrameRoomNeeded.
    void PrepareFrameRoom(size_t points) { m_ring.PrepareRoom(points); }
    static constexpr uint32_t kDropLogCuts = 100;

signals:
    void MsgUpdatePointFrame();
    void MsgUpdateRecomputePoints(int index);
    void MsgUpdateCalibratingPoints(QString lidar_id, int index);
    // The sensors changed: the frame ring wants room for points points per frame. Meant for
    // the frame-timer thread (PrepareFrameRoom), where touching the room delays only cuts.
    void MsgFrameRoomNeeded(qulonglong points);

public slots:
    // Frees the frames the windows do not use (nothing while sampling). Every 50 ms.
    void MsgUpdateSlidingWindowTimeoutHandle();

private slots:
    void MsgLidarProxyChangedHandle();
    void MsgRecomputeFinishedHandle();
    void MsgGenerateCalibratingPointsFinishedHandle(QString lidar_id);
    void MsgLidarProxyExtrinsicChangedHandle();

private:
    PointComputer* Find(const QString& id) const;
    void GiveDeviceIndices();
    // Appends every computer's frame closed by the last cut.
    void FillFromLastFrames(FrameCloudPoints& cloud);
    // The shown points of every computer's frame closed by the last cut.
    uint64_t LastFramePointCount() const;
    void NotifyRecordTime(const QString& text);
    // Under the manager lock, or in the GUI thread.
    LiveDropCounts CollectDropCounts() const;
    void LogDropsWhenGrown();

    std::atomic<bool> m_sampling{false};
    std::atomic<bool> m_recording{false};
    bool m_calibrating = false;
    std::atomic<uint32_t> m_recordedFrameCount{0};
    int32_t m_rebuildExpected = 0;
    int32_t m_rebuildReceived = 0;
    int32_t m_calibratingExpected = 0;
    int32_t m_calibratingReceived = 0;
    std::atomic<int32_t> m_integralFrameCount{2};  // also read by the analysis threads
    int32_t m_rebuildFrameNumber = 0;
    float m_distanceMin = 0.0f;
    float m_distanceMax = 200.0f;
    float m_heightMin = -10.0f;
    float m_heightMax = 15.0f;
    ColorCodingMode m_colorMode = ColorCodingMode::Reflectivity;
    int32_t m_tagFilter = 0;
    std::vector<ColorRgb> m_lidarIdColors;  // empty until the operator's colours arrive
    // Guards the computer map (entries added or removed); see the class comment.
    QMutex m_managerMutex;
    FramePacketRecorder* m_recorder = nullptr;
    LidarProxyManager* m_proxyManager = nullptr;
    std::map<QString, std::unique_ptr<PointComputer>> m_computers;
    FrameCloudRing m_ring;
    // Packets dropped by computers that are gone, so that the count never goes back.
    uint64_t m_packetsDroppedByRemoved = 0;    // written under m_managerMutex in the GUI thread
    std::atomic<uint64_t> m_pointsLeftOut{0};  // of frames unpublished or partly filled
    uint32_t m_cutsSinceDropLog = 0;           // frame-timer thread only
    uint64_t m_loggedDropTotal = 0;            // frame-timer thread only
};
