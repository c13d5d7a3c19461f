#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "core/ExtrinsicPose.h"
#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class FramePacketRecorder;
class LidarProxy;
class PointComputerTaskStd;
class QThread;

// One sensor's decoding worker with the thread it runs in. Lives in the GUI thread; the worker
// lives in its own thread and gets requests as queued signals. The forwarders call the worker
// directly in the caller's thread and rely on its locks (the frame cut calls them from the frame
// timer's thread, the window collections also from analysis threads).
class PointComputer : public QObject {
    Q_OBJECT
public:
    // Makes the worker for proxy (not owned; it must outlive every pull) and starts its thread.
    explicit PointComputer(LidarProxy* proxy);
    // Quits the worker's thread and waits for it; the worker is deleted as the thread ends.
    ~PointComputer() override;

    const QString& GetLidarId() const { return m_lidarId; }
    // Null once the proxy is gone.
    LidarProxy* GetProxy() const;
    bool IsDisplayEnabled() const { return m_display; }
    int32_t GetDeviceIndex() const;
    bool IsExtrinsicEnabled() const;
    // The worker's colour coding, for its ranges, mode and sensor-id colours.
    LidarColorCoding* GetColorCoding() const;

    void ClearFrames();
    // Empties cloud, then appends the worker's calibrating cloud when the sensor is shown.
    void GetCalibratingCloud(FrameCloudPoints& cloud);
    void GetExtrinsic(ExtrinsicPose& pose) const;
    // False when a shown frame's points were left out because the worker's lock was busy.
    bool AppendLastFrameCloud(FrameCloudPoints& cloud);
    // The display points of the frame closed by the last cut.
    size_t LastClosedPointCount() const;
    // Packets the worker dropped whole on a full frame.
    uint64_t DroppedPackets() const;
    void AppendWindowRecords(int32_t k, std::vector<PclPointDetail>& records);
    void AppendWindowShownRecords(int32_t k, std::vector<PclPointDetail>& records);
    void AppendWindowCloud(int32_t k, FrameCloudPoints& cloud);
    // Off also clears the calibration-target flag.
    void SetCalibrating(bool on);
    void SetCalibrationTarget(bool on);
    void SetColorMode(ColorCodingMode mode);
    void SetExtrinsic(const ExtrinsicPose& pose);
    void ReloadExtrinsic();
    void SetTagFilter(int32_t value);
    void SetIntegralFrameCount(int32_t n);
    void SetHighlighted(bool on);
    // Also the colour coding's sensor index.
    void SetDeviceIndex(int32_t index);
    // The worker's display flag and this object's.
    void SetDisplayEnabled(bool on);
    // Queued to the worker: its 10 ms pulls start or stop.
    void StartSampling();
    void StopSampling();
    void AdvanceFrame(FramePacketRecorder* recorder);
    void TrimFramePool();

signals:
    void MsgSetSampleState(bool state);
    void MsgRecompute();
    void MsgGenerateCalibratingPoints();
    void MsgRecomputeFinished();
    void MsgGenerateCalibratingPointsFinished(QString lidar_id);

public slots:
    void MsgRecomputeFinishedHandle();

private:
    bool m_display = true;
    QString m_lidarId;
    QPointer<LidarProxy> m_proxy;
    QThread* m_thread = nullptr;
    PointComputerTaskStd* m_worker = nullptr;  // deleted in its thread as the thread ends
};
