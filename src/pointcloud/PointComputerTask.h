#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QMutex>
#include <QObject>
#include <QString>

#include "core/ByteBuffer.h"
#include "core/ExtrinsicPose.h"
#include "core/ExtrinsicTransform.h"
#include "points/DisplayPointSink.h"
#include "points/PointFrameRing.h"
#include "points/point_records.h"

class FramePacketRecorder;
class LidarColorCoding;

// The decoding worker of one sensor: turns the sensor's point packets into records and coloured
// display points in a ring of 50 ms frames, and keeps each packet as a raw record for recording.
//
// Lives in its worker thread: the slots arrive queued from its owner. The frame cut and the
// window operations are called directly from the frame-timer thread, the GUI thread and the
// analysis threads; each takes the lock it names and does nothing when a timed attempt fails.
// The frame lock comes before the result lock on every path. The plain settings are single
// atomic values that the GUI thread writes while the worker reads them; a change takes effect
// from the next pull or rebuild.
//
// A frame is bounded: it takes at most kFrameRecordLimit records, the room it was made with, and
// kFrameRawRecordLimit bytes of raw records. Once it is full, the packets that would not fit are
// dropped whole, neither decoded nor recorded, and counted, until the next cut opens a new frame;
// so a cut that comes late costs points, never memory.
class PointComputerTask : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kFrameRecordLimit = PointFrame::kReservedEntries;
    static constexpr uint64_t kFrameRawRecordLimit = 2 * 1024 * 1024;

    explicit PointComputerTask(QObject* parent = nullptr);
    ~PointComputerTask() override;

    // Frame lock, tried for 50 ms: store the pose and rebuild the transform from it.
    virtual void SetExtrinsic(const ExtrinsicPose& pose) = 0;
    // Frame lock, tried for 50 ms: take the proxy's cached pose and rebuild the transform.
    virtual void ReloadExtrinsic() = 0;

    // Frame and result locks, each tried for 50 ms: empties both halves of every frame.
    void ClearFrames();
    // Frame and result locks, each tried for 50 ms: a window of n frames (n <= 0: none), then
    // empties every frame, also when n is the present count.
    void SetIntegralFrameCount(int32_t n);
    // The frame cut. Frame lock, then result lock, both waited for: closes the current frame and
    // moves on by one; with a recorder, hands it the raw records of the frame. The raw records
    // are emptied in every case.
    void AdvanceFrame(FramePacketRecorder* recorder);
    // Frame and result locks, waited for; nothing while sampling: frees the frames the window
    // does not use.
    void TrimFramePool();
    // Result lock, tried for 5 ms; when the points are shown: appends the display points of the
    // frame closed by the last cut. False when the lock was not obtained and a shown frame's
    // points were therefore left out.
    void AppendLastFrameCloud(DisplayCloud& cloud);
    bool AppendLastFrameCloud(DisplayPointSink& sink);
    // The display points of the frame closed by the last cut, counted by that cut.
    size_t LastClosedPointCount() const
    {
        return m_lastClosedPoints.load(std::memory_order_relaxed);
    }
    // Packets dropped whole because their frame was full, since construction.
    uint64_t DroppedPackets() const { return m_droppedPackets.load(std::memory_order_relaxed); }
    // Result lock, tried for 50 ms; when shown: appends the display points of window frame k
    // (0 the oldest).
    void AppendWindowCloud(int32_t k, DisplayCloud& cloud);
    void AppendWindowCloud(int32_t k, DisplayPointSink& sink);
    // Frame lock, tried for 50 ms; when shown: appends every record of window frame k.
    void AppendWindowRecords(int32_t k, std::vector<PclPointDetail>& records);
    // Result lock, tried for 50 ms; when shown: appends the records of window frame k that have
    // a display point, in display-point order.
    void AppendWindowShownRecords(int32_t k, std::vector<PclPointDetail>& records);
    // Empties cloud, then under the frame lock tried for 20 ms, when shown, appends the
    // calibrating cloud.
    void GetCalibratingCloud(DisplayCloud& cloud);
    // The same without emptying: the caller empties its cloud first.
    void AppendCalibratingCloud(DisplayPointSink& sink);

    // Frame lock, tried for 50 ms: recolours and re-places the records of the current frame's
    // finished half into its filling half with the present transform, colours and tag filter.
    // Followed by a frame cut, once per window frame, it rebuilds the whole window oldest first.
    void RecomputeCurrentFrame();
    // Frame lock, tried for 10 ms: the calibrating cloud from every record of the window at its
    // untransformed position, red for a calibration target and white otherwise.
    void BuildCalibratingCloud();

    void SetDisplayEnabled(bool on) { m_display.store(on, std::memory_order_relaxed); }
    bool IsDisplayEnabled() const { return m_display.load(std::memory_order_relaxed); }
    // Clearing it also clears the calibration-target flag.
    void SetCalibrating(bool on);
    bool IsCalibrating() const { return m_calibrating.load(std::memory_order_relaxed); }
    void SetCalibrationTarget(bool on) { m_calibrationTarget.store(on, std::memory_order_relaxed); }
    void SetHighlighted(bool on) { m_highlight.store(on, std::memory_order_relaxed); }
    // Also the colour coding's sensor index.
    void SetDeviceIndex(int32_t index);
    int32_t GetDeviceIndex() const { return m_deviceIndex.load(std::memory_order_relaxed); }
    void SetTagFilter(int32_t filter) { m_tagFilter.store(filter, std::memory_order_relaxed); }
    bool IsSampling() const { return m_sampling.load(std::memory_order_relaxed); }
    bool IsExtrinsicEnabled() const { return m_extrinsicEnabled; }
    // The pose the transform was built from. The pose is written only by the GUI thread's
    // SetExtrinsic and ReloadExtrinsic, so the GUI thread reads it without a lock.
    ExtrinsicPose GetExtrinsic() const { return m_pose; }
    // Mode and ranges are set on it directly.
    LidarColorCoding* GetColorCoding() const { return m_colorCoding.get(); }
    const QString& GetLidarId() const { return m_lidarId; }

public slots:
    virtual void MsgSetSampleStateHandle(bool is_sample) = 0;
    virtual void MsgRecomputeHandle() = 0;
    virtual void MsgGenerateCalibratingPointHandle() = 0;

signals:
    void MsgRecomputeFinished();
    void MsgReduceFinished();
    void MsgGenerateCalibratingPointsFinished(QString lidar_id);
    void MsgUpdateRawData();

protected:
    // What the current frame can still take.
    struct FrameRoom {
        size_t records = 0;
        uint64_t rawBytes = 0;
    };

    // Appends one raw record (the device index, then the packet) whole or not at all, and never
    // beyond kFrameRawRecordLimit. The caller holds the frame lock.
    void AppendRawRecord(const uint8_t* packet, size_t length);
    // The room left in the current frame; none without one. The caller holds the frame lock.
    FrameRoom RoomInCurrentFrame() const;
    // Waits while a frame cut waits for the frame lock. Call before taking that lock in the
    // worker's thread.
    void PassCutTurnstile() { QMutexLocker turnstile(&m_cutTurnstile); }
    void CountDroppedPackets(uint64_t count)
    {
        m_droppedPackets.fetch_add(count, std::memory_order_relaxed);
    }

    std::atomic<bool> m_sampling{false};
    std::atomic<bool> m_display{true};
    const bool m_extrinsicEnabled = true;
    std::atomic<bool> m_calibrating{false};
    std::atomic<bool> m_calibrationTarget{false};
    std::atomic<bool> m_highlight{true};
    std::atomic<int32_t> m_deviceIndex{0};
    int32_t m_integralFrameCount = 2;  // guarded by m_frameMutex
    QString m_lidarId;

    // Guards the current frame and the filling halves, the ring's shape, the raw records, the
    // pose and the transform, and the calibrating cloud.
    QMutex m_frameMutex;
    // Guards the finished halves that consumers read.
    QMutex m_resultMutex;
    // Held by the frame cut while it waits for the frame lock; the pull passes through it
    // before it takes that lock. A mutex does not hand itself to the thread that waits longest,
    // so a worker that is behind and takes the frame lock again as soon as it let go could keep
    // a waiting cut out for as long as it stays behind; through the turnstile it waits for the
    // cut instead.
    QMutex m_cutTurnstile;

    ExtrinsicPose m_pose;
    ExtrinsicTransform m_transform;
    PointFrameRing m_ring;
    std::atomic<int32_t> m_tagFilter{0};
    std::unique_ptr<LidarColorCoding> m_colorCoding;
    ByteBuffer m_rawRecords;
    DisplayCloud m_calibratingCloud;
    std::atomic<uint64_t> m_droppedPackets{0};
    std::atomic<size_t> m_lastClosedPoints{0};
};
