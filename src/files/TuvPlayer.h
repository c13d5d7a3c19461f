#pragma once

#include <cstdint>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/lidar_id_colors.h"
#include "points/FrameCloudSource.h"
#include "points/FramePacketRecorder.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class PlayTasker;
class QThread;
struct VrkDeviceInfo;

// The one object through which the program plays recorded files. It checks a file's version,
// makes the play tasker of that version in its own tasker thread (a new tasker for every file),
// forwards every request to it, keeps the play state and the recompute sequence, remembers the
// display settings a new tasker starts with, and passes the tasker's results on as its own
// signals. Five requests travel to the tasker queued; the other operations call the tasker
// directly, which guards what it shares with its thread.
// GUI thread (the window queries also from the area analysis's threads). The first player built
// is the instance and owns the tasker thread.
class TuvPlayer : public QObject, public FrameCloudSource {
    Q_OBJECT

public:
    TuvPlayer();
    // Stops the tasker thread and waits for it; the tasker goes with it.
    ~TuvPlayer() override;

    static TuvPlayer* GetInstance();

    // 1 for a known recorded-file version (a tasker of that version now plays it), -1 for any
    // other content and -2 when the file cannot be opened; either failure keeps the current
    // tasker.
    int CheckFileVersion(const QString& path);
    // Opens the file checked last; false without a tasker or when it cannot be opened.
    bool OpenFile(const QString& path);
    // Indexes the opened file in the tasker thread; progress comes as MsgInitFilePercent.
    void InitFile();
    void Play();
    void Pause();
    // True between play and pause of a recorded file.
    bool IsPlaying() const { return m_isPlaying; }
    // The interval becomes 50 ms / speed.
    void SetPlaySpeed(float speed);
    // Ignored without a tasker and during a recompute sequence.
    void SetIntegralFrameCount(int frames);
    // Shows the window that starts at frame anew, frame by frame; ignored while a sequence runs
    // unless forced.
    void SeekToFrame(int frame, bool force);
    // SeekToFrame at the current window's first frame, not forced; nothing without a tasker.
    void Recompute();
    bool IsRecomputing() const { return m_isRecomputing; }
    // -1 without a tasker.
    int GetFrameCount() const;
    int GetCurrentFrameIndex() const;
    QString GetFileName() const { return m_fileName; }
    int GetFileVersion() const { return m_version; }

    // 1 with the newest played frame, whose slot stays locked until ReleaseFrameCloud; -1
    // without a tasker, without a new frame, or when the slot is busy.
    int TakeFrameCloud(FrameCloud& cloud, int& slot) override;
    void ReleaseFrameCloud(int slot) override;
    // The records and the points of the current window, frames oldest first, in the same order;
    // nothing without a tasker.
    void GetWindowPointDetails(std::vector<PclPointDetail>& records);
    void GetWindowCloud(const FrameCloud& cloud);
    void GetDeviceInfoList(std::vector<VrkDeviceInfo>& devices);
    bool IsLidarDisplayEnabled(int index);
    void SetLidarDisplayEnabled(int index, bool enabled);
    // An empty list highlights every device.
    void SetHighlightedLidars(const QStringList& codes);
    void SetRecordState(bool on);
    void UpdatePointsToSaver();
    void SetDistanceRange(float minimum, float maximum);
    void SetElevationRange(float minimum, float maximum);
    void SetColorMode(int mode);
    void SetTagFilter(uint8_t mask);
    void SetLidarIdColors(const std::vector<RgbColor>& colors);
    // Empties the played frames; nothing without a tasker.
    void ClearFrames();

    // The tasker playing the file, or null; for tests and counters.
    PlayTasker* GetTasker() const { return m_tasker; }

signals:
    void MsgSetPlayState(bool is_play);
    void MsgInitFile();
    void MsgChangePlaySpeed(float times);
    void MsgSetPlayTimerState(bool is_play);
    void MsgRecomputeFrame(int index);
    // A played frame is ready in the tasker's frame ring.
    void MsgUpdatePointFrame();
    // Frame index (1 to the window size) of a recomputed window is ready in the ring.
    void MsgUpdateRecomputePoints(int index);
    // -1 failed, 1 to 100 progress, 101 the devices and the frame index are ready.
    void MsgInitFilePercent(int percent);
    void MsgFrameChagned(int index);
    void MsgPlayFinished();
    void MsgVrkLidarChanged();

public slots:
    void MsgUpdatePclHandle();
    void MsgRecoputeFrameFinishedHandle(int frame_index);
    void MsgFrameChangedHandle(int frame);
    void MsgInitFilePercentHandle(int percent);

private:
    void MakeTasker(int version);

    QThread* m_taskerThread = nullptr;
    PlayTasker* m_tasker = nullptr;  // lives in m_taskerThread, deleted as it finishes
    bool m_isPlaying = false;
    bool m_isRecomputing = false;
    bool m_timerRunning = false;
    int m_integralFrameCount = 2;
    int m_recomputedCount = 0;
    int m_framesToRecompute = 0;
    int m_recomputeStartFrame = 0;
    int m_awaitedFrame = -1;
    float m_distanceMax = 200.0f;
    float m_distanceMin = 0.0f;
    float m_elevationMax = 15.0f;
    float m_elevationMin = -10.0f;
    int m_colorMode = 4;
    uint8_t m_tagFilter = 0;
    QString m_fileName;
    int m_version = 0;
};
