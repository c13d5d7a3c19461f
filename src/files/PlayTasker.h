#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/lidar_id_colors.h"
#include "files/vrk_format.h"
#include "points/FrameCloudRing.h"
#include "points/FramePacketRecorder.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class FileLidar;
class PointCloudFile;
class QTimer;

// Plays one recorded file: the reader indexes it, one decoder per device record decodes it,
// and one frame per tick of a precise timer goes to the decoders, into their display windows,
// to the recorder while recording, and into a five-slot ring for the view. Recomputes single
// frames on request, so that a seek or a change of colours, filter or shown devices shows the
// window anew. The version classes choose the reader and the frame layout.
//
// Created in the GUI thread and moved into the player's tasker thread: the queued request slots,
// the ticks, the parse and the decoders' reports run there. The player calls the other public
// operations directly in the GUI thread (the area analysis also from its pool threads): they
// reach the device table under its lock (kTableLockMs, skipped when busy) and each decoder under
// the decoder's own lock; the values they share with the tasker thread are atomic.
//
// Bounded: at most one frame is in flight; a tick that finds one in flight is dropped and
// counted; the output ring has five slots and the view takes the newest frame.
class PlayTasker : public QObject {
    Q_OBJECT

public:
    static constexpr int kTableLockMs = 50;
    static constexpr int kDefaultIntervalMs = 50;

    ~PlayTasker() override;

    // Opens the file read-only in the reader and drops the previous file's devices; false, with
    // nothing changed, when it cannot be opened. Sets the two status texts.
    bool Open(const QString& path);
    // Clamped to at least 1; every decoder resizes and empties its window.
    void SetIntegralFrameCount(int frames);
    void ClearFrames();
    void SetColorMode(int mode);
    void SetTagFilter(int mask);
    void AppendCurrentPoints(std::vector<PclPointDetail>* records);
    void AppendCurrentClouds(const FrameCloud& cloud);
    // Empties cloud or records and fills them with the window's display points, or the records
    // of those points, frame by frame (oldest first) and device by device: the k-th point and
    // the k-th record describe the same point.
    void GetWindowCloud(const FrameCloud& cloud);
    void GetWindowPointDetails(std::vector<PclPointDetail>* records);
    void GetDeviceInfoList(std::vector<VrkDeviceInfo>* devices);
    void SetRecordState(bool on);
    void SetLidarDisplayEnabled(int index, bool on);
    // Every decoded record of the shown devices' window frames, also those the tag filter hides.
    void UpdatePointsToSaver();
    int GetFrameCount() const { return m_frameCount.load(); }
    int GetCurrentFrameIndex() const { return m_windowStart.load(); }
    void SetDistanceRange(float minimum, float maximum);
    void SetElevationRange(float minimum, float maximum);
    void SetLidarIdColors(const std::vector<RgbColor>& colors);
    void SetPlaying(bool on) { m_playing.store(on); }

    // 1 with the newest published frame (shared) and its slot, which stays locked until
    // ReleaseFrameCloud; -1 when there is none or its slot stays busy for 5 ms.
    int TakeFrameCloud(FrameCloud& cloud, int& slot);
    void ReleaseFrameCloud(int slot);
    // Tasker thread: publishes the decoders' newest frames (fill), or an empty frame.
    void PublishFrame(bool fill);
    bool IsLidarDisplayEnabled(int index);
    // An empty list highlights every device; otherwise exactly the listed codes.
    void SetHighlightedLidars(const QStringList& codes);

    // Ticks dropped because a frame was still in flight; frames the ring could not publish or
    // the view never took; packet records the decoders lost.
    uint64_t GetDroppedTickCount() const { return m_droppedTicks.load(); }
    uint64_t GetUnpublishedFrameCount() const { return m_ring.UnpublishedCount(); }
    uint64_t GetSkippedFrameCount() const { return m_ring.SkippedCount(); }
    uint64_t GetDroppedRecordCount();
    int GetPlayInterval() const { return m_playInterval.load(); }

signals:
    void MsgUpdatePoints();
    void MsgInitFilePercent(int percent);
    // The last frame was played, or the next one can no longer be read whole.
    void MsgPlayFinished();
    void MsgFrameChanged(int index);
    void MsgRecomputeFrameFinished(int frame_index);

public slots:
    void MsgSetPlayStateHandle(bool is_play);
    void MsgInitFileHandle();
    void MsgChangePlaySpeedHandle(float times);
    void MsgSetPlayTimerStateHandle(bool is_play);
    void MsgComputeFrameHandle(int frame_index);

protected:
    // Takes reader over as a child and the recorder of the application core, if any.
    PlayTasker(PointCloudFile* reader, VrkFileVersion version);

private slots:
    void PlayTimeoutHandle();
    void MsgInitFilePercentHandle(int percent);
    void MsgAllDataComputeFinishedHandle();

private:
    // Applies fn to every device of the table under the table lock tried for kTableLockMs;
    // nothing when the lock stays busy.
    template <typename Fn>
    void ForEachLidar(Fn fn);
    using DeviceTable = std::vector<std::unique_ptr<FileLidar>>;

    // Reads frame next frame and hands its records to the decoders: 1, or -1 when it cannot be
    // read. With no decoder at all the frame completes at once.
    int DispatchFrame();
    void CompleteFrame();
    void BuildDevices();
    // Replaces the device table and list; the old table is deleted in the calling thread.
    void ReplaceDevices(DeviceTable table, std::vector<VrkDeviceInfo> devices);
    QString VersionText() const;
    // The second status-bar label while a file is open: its name and version, or why playback
    // stopped before the end.
    QString PlaybackLabelText() const;
    void PrintRecordTime();
    // Tasker thread: writes the decoders' lost records to the log when their count has grown
    // since the last time, as the live module does for its frames.
    void LogDropsWhenGrown();

    PointCloudFile* m_reader = nullptr;  // child
    const VrkFileVersion m_version;
    const VrkLayout m_layout;
    FramePacketRecorder* m_recorder = nullptr;

    std::atomic<bool> m_recording{false};
    bool m_frameInFlight = false;  // tasker thread
    std::atomic<bool> m_playing{false};
    bool m_recomputeMode = false;  // tasker thread
    std::atomic<int32_t> m_integralFrameCount{0};
    std::atomic<int32_t> m_playInterval{kDefaultIntervalMs};
    std::atomic<int32_t> m_recordedFrames{0};
    std::atomic<int32_t> m_frameCount{0};
    std::atomic<int32_t> m_nextFrame{0};
    std::atomic<int32_t> m_windowStart{0};
    int32_t m_recomputeLength = 0;  // tasker thread
    int32_t m_finishedDevices = 0;  // tasker thread
    int32_t m_decoderCount = 0;     // tasker thread
    std::atomic<float> m_distanceMax{200.0f};
    std::atomic<float> m_distanceMin{0.0f};
    std::atomic<float> m_elevationMax{15.0f};
    std::atomic<float> m_elevationMin{-10.0f};
    std::atomic<int32_t> m_colorMode{4};
    std::atomic<int32_t> m_tagFilter{0};

    // Guards m_table and m_devices against the GUI thread while the tasker thread replaces
    // them; the tasker thread, their only writer, reads them without it.
    QMutex m_tableMutex;
    DeviceTable m_table;
    std::vector<VrkDeviceInfo> m_devices;

    FrameCloudRing m_ring;
    QTimer* m_playTimer = nullptr;  // child, made on the first play request
    std::atomic<uint64_t> m_droppedTicks{0};
    QByteArray m_frameBytes;  // tasker thread

    // The frame that could not be read whole when playback stopped on it; -1 otherwise.
    std::atomic<int32_t> m_unreadableFrame{-1};
    // Completed frames between two looks at the lost records, and what the log last said.
    static constexpr int32_t kDropLogFrames = 100;
    int32_t m_framesSinceDropLog = 0;     // tasker thread
    uint64_t m_loggedDroppedRecords = 0;  // tasker thread
};
