#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QMutex>
#include <QObject>

#include "core/ByteBuffer.h"
#include "core/ByteRingBuffer.h"
#include "core/ExtrinsicPose.h"
#include "core/ExtrinsicTransform.h"
#include "files/vrk_packet_decoding.h"
#include "points/LidarColorCoding.h"
#include "points/PointFrameRing.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class FramePacketRecorder;
class QTimer;

// The decoder of one recorded device. The play tasker's thread writes the device's packet
// records of a frame into the ring between a start and a stop request; the decoder, in its own
// thread, decodes what has arrived every 10 ms and, on the stop, the rest, and then reports the
// frame with MsgAllDataComputeFinished. The decoded points fill the current frame of a window
// of the device's last frames; the tasker closes the frame when every device has reported it.
//
// Lives in its decoder thread; the two slots run there. Every other operation is called in the
// caller's thread (the tasker's, or the GUI thread through the player) and takes the lock for
// at most kLockMs, doing nothing when it is not obtained. The flags, the tag filter and the
// colour settings are single atomic values, read point by point without the lock.
class FileLidarComputer : public QObject {
    Q_OBJECT

public:
    static constexpr uint32_t kRingSize = 1024 * 1024;
    static constexpr int kLockMs = 50;
    static constexpr int kComputeIntervalMs = 10;
    // A window holds 1 to kMaxWindowLength frames: each frame keeps room for a full frame's
    // points, so the length bounds the decoder's memory.
    static constexpr int32_t kMaxWindowLength = 60;

    ~FileLidarComputer() override;

    // Writes whole records into the ring without the lock: the length, or -1 (nothing written,
    // counted) when the ring has no room.
    int WriteRawData(const uint8_t* data, int length);

    // Closes the current frame into the window; with a recorder, hands it the frame's kept
    // records. The kept records are emptied in every case. When the lock is not obtained the
    // frame stays open and joins the next one.
    void FinishFrame(FramePacketRecorder* recorder);
    // The appends add nothing while the display flag is off. Current = the newest closed frame;
    // window frame i: 0 the oldest, window length - 1 the newest. Details are the records of the
    // points the tag filter kept, in cloud order; Points are every record of the frame.
    void AppendCurrentCloud(FrameCloudPoints& cloud);
    void AppendCurrentPoints(std::vector<PclPointDetail>& records);
    void AppendWindowFrameCloud(int i, FrameCloudPoints& cloud);
    void AppendWindowFrameDetails(int i, std::vector<PclPointDetail>& records);
    void AppendWindowFramePoints(int i, std::vector<PclPointDetail>& records);
    void ClearFrames();
    // Clamped to 1 .. kMaxWindowLength; the window is emptied and its first frame made current.
    void SetIntegralFrameCount(int frames);
    void SetExtrinsic(const ExtrinsicPose& pose);

    LidarColorCoding* GetColorCoding() { return &m_colorCoding; }
    void SetTagFilter(int filter) { m_tagFilter.store(filter, std::memory_order_relaxed); }
    void SetDisplayEnabled(bool on) { m_display.store(on, std::memory_order_relaxed); }
    bool IsDisplayEnabled() const { return m_display.load(std::memory_order_relaxed); }
    void SetHighlighted(bool on) { m_highlight.store(on, std::memory_order_relaxed); }
    int GetWindowLength() const;

    // Records lost: no room in the ring, a full frame, or a batch dropped on a busy lock.
    uint64_t GetDroppedRecordCount() const { return m_droppedRecords.load(); }
    uint64_t GetDroppedBatchCount() const { return m_droppedBatches.load(); }

signals:
    void MsgAllDataComputeFinished();

public slots:
    // True starts the 10 ms decoding; false stops it, decodes the rest and reports the frame.
    void MsgSetComputeStateHandle(bool is_compute);

protected:
    FileLidarComputer(uint8_t deviceIndex, bool extrinsicEnabled);

    // Decodes the batch into the current frame and the kept records; the caller holds the lock.
    virtual RecordedBatchResult DecodeBatch(const uint8_t* data, size_t size,
                                            const PointDecodeSettings& settings, ColorRgb& colour,
                                            PointFrameHalf& frame, ByteBuffer& packets) = 0;
    // Takes the lock for the whole batch and decodes it; a batch that finds the lock busy is
    // dropped whole.
    void DecodePackets(const uint8_t* data, int length);

private slots:
    void ComputeTimeoutHandle();

private:
    // Everything the ring holds, decoded.
    void DrainRing();

    ByteRingBuffer m_ring;
    std::unique_ptr<uint8_t[]> m_scratch;
    std::atomic<bool> m_display{true};
    std::atomic<bool> m_highlight{true};
    const uint8_t m_deviceIndex;
    const bool m_extrinsicEnabled;
    std::atomic<int32_t> m_tagFilter{0};
    // Guards m_window, m_windowLength, m_packets, m_pose and m_transform.
    mutable QMutex m_mutex;
    PointFrameRing m_window;
    int32_t m_windowLength = 2;
    ExtrinsicPose m_pose;
    ByteBuffer m_packets;
    ExtrinsicTransform m_transform;
    LidarColorCoding m_colorCoding;
    QTimer* m_timer = nullptr;  // made in the decoder thread on the first request, a child
    std::atomic<uint64_t> m_droppedRecords{0};
    std::atomic<uint64_t> m_droppedBatches{0};
};
