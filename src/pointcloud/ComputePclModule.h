#pragma once

#include <cstdint>
#include <vector>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/ExtrinsicPose.h"
#include "core/lidar_id_colors.h"
#include "pointcloud/live_drop_counts.h"
#include "points/FrameCloudSource.h"
#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class FramePacketRecorder;
class LidarProxyManager;
class PointComputerManager;
class PointFrameTimer;
class QThread;

// The single door to the live point pipeline: every window that starts or stops sampling,
// changes colours, filters, poses or the window length, or fetches frames and point records
// goes through it. It owns the point computer manager and the frame timer with the timer's
// thread, keeps no state of its own, and relays the manager's results as its signals.
//
// GUI thread, except GetWindowPointDetails and GetWindowCloud, which the area analysis also
// calls from its threads. The first module made is the instance; a later one starts no thread.
class ComputePclModule : public QObject, public FrameCloudSource {
    Q_OBJECT
public:
    // Neither is owned; both must outlive the module.
    ComputePclModule(LidarProxyManager* proxyManager, FramePacketRecorder* recorder);
    // Quits the timer thread and waits for it, then deletes the manager, which waits for every
    // worker's thread.
    ~ComputePclModule() override;

    static ComputePclModule* GetInstance();

    void StartSampling();
    void StopSampling();
    // The frame cut the frame timer runs on every tick while sampling, without the
    // MsgUpdatePointFrame that follows it there. For tests that decide themselves when frames
    // close.
    void CutFrame();
    void SetRecordState(bool on);
    void SetIntegralFrameCount(int n);
    // 1 with the newest frame and its ring slot, which stays locked until ReleaseFrameCloud;
    // -1 when there is no new frame or its slot is busy.
    int TakeFrameCloud(FrameCloud& cloud, int& index) override;
    void ReleaseFrameCloud(int index) override;
    void ClearFrames();
    void Recompute();
    void SetColorMode(ColorCodingMode mode);
    void SetDistanceColorRange(float min, float max);
    void SetHeightColorRange(float min, float max);
    // The operator's sensor-id colours, for every worker and the ones made later; frames
    // already built change through Recompute.
    void SetLidarIdColors(const std::vector<RgbColor>& colors);
    void SetTagFilter(int value);
    void SetHighlightedLidars(const QStringList& ids);
    void SetLidarDisplayEnabled(const QString& id, bool on);
    void GetEnabledLidarIds(QStringList& ids);
    void SetLidarExtrinsic(const QString& id, const ExtrinsicPose& pose);
    // 1, or -1 with pose untouched for an id without a point computer.
    int GetLidarExtrinsic(const QString& id, ExtrinsicPose& pose);
    void GetAllLidarExtrinsics(QMap<QString, ExtrinsicPose>& poses);
    void SetCalibrating(bool on);
    bool IsCalibrating() const;
    void SetCalibratingLidars(const QStringList& ids, bool on);
    void GenerateCalibratingPoints();
    // Empties cloud and fills it with the sensor's calibrating points.
    void GetCalibratingCloud(const QString& id, const FrameCloud& cloud);
    // Append the window's records, or its display points, of every shown sensor.
    void GetWindowPointDetails(std::vector<PclPointDetail>& records);
    void GetWindowCloud(const FrameCloud& cloud);
    // 1, or -1 without sensors (the recorder's points stay as they were).
    int UpdatePointsToSaver();
    // What the pipeline dropped under load so far.
    LiveDropCounts DropCounts() const;
    // Ticks of the frame timer that came while sampling, since the module was made: each runs
    // one frame cut. Any thread.
    uint64_t FrameTicks() const;

signals:
    void MsgUpdateVtkWidget();
    void MsgShowText(QString str);
    void MsgInitFrameTimer();
    void MsgSetSampleStatus(bool status);
    void MsgChangeIntegralTime(int msc);
    void MsgUpdatePointFrame();
    void MsgUpdateRecomputePoints(int index);
    void MsgUpdateCalibratingPoints(QString lidar_id, int index);

private:
    QThread* m_timerThread = nullptr;
    PointFrameTimer* m_frameTimer = nullptr;  // deleted in its thread as the thread ends
    PointComputerManager* m_manager = nullptr;
};
