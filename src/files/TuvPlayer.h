#pragma once

#include <vector>

#include <QObject>
#include <QString>

#include "core/lidar_id_colors.h"
#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class QThread;

// The recorded-file player, in the least form the rest of the program needs until recorded files
// are built: the player singleton with its tasker thread, the frame signals the view listens to,
// and the file checks the main window makes. It knows no recorded-file version yet, so every
// file is refused and nothing is ever played, so no frame or window is ever handed out. The
// transport and colour operations the tool bars call keep their values and report that no
// file is open.
// GUI thread. The first player built is the instance and owns the tasker thread.
class TuvPlayer : public QObject {
    Q_OBJECT

public:
    TuvPlayer();
    // Stops the tasker thread and waits for it.
    ~TuvPlayer() override;

    static TuvPlayer* GetInstance();

    // True between play and pause of a recorded file.
    bool IsPlaying() const { return m_isPlaying; }
    // 1 for a known recorded-file version, -1 for any other content, -2 when the file cannot be
    // opened.
    int CheckFileVersion(const QString& path);
    // Opens the file checked last; true on success.
    bool OpenFile(const QString& path);
    // Empties the played frames; nothing without an open file.
    void ClearFrames();

    // 1 with the played frame of the ring's read slot, which stays locked until
    // ReleaseFrameCloud; -1 without an open file or when the slot is busy.
    int TakeFrameCloud(FrameCloud& cloud, int& slot);
    void ReleaseFrameCloud(int slot);
    // The records and the points of the current window, frames oldest first, in the same order;
    // nothing without an open file. Safe from any thread.
    void GetWindowPointDetails(std::vector<PclPointDetail>& records);
    void GetWindowCloud(const FrameCloud& cloud);

    // Indexes the opened file on the tasker thread; reports through MsgInitFilePercent.
    void InitFile();
    void Play();
    void Pause();
    // The number of indexed frames, -1 without an open file.
    int GetFrameCount() const;
    // The first frame of the window shown, -1 without an open file.
    int GetCurrentFrameIndex() const;
    void SeekToFrame(int frame, bool force);
    void Recompute();
    // factor 0.5, 1, 2 or 4: one frame every 50 / factor ms.
    void SetPlaySpeed(float factor);
    void SetIntegralFrameCount(int frames);
    void SetColorMode(ColorCodingMode mode);
    void SetDistanceRange(float min, float max);
    void SetElevationRange(float min, float max);
    void SetLidarIdColors(const std::vector<RgbColor>& colors);
    void SetTagFilter(int mask);
    // true: re-records every played frame into the recorder; false: finishes that recording.
    void SetRecordState(bool on);
    // Hands the records of the frames in the current window to the recorder as its kept points.
    void UpdatePointsToSaver();

signals:
    // -1: the file cannot be read; 0 to 100 while frames are indexed; 101 when indexing ended.
    void MsgInitFilePercent(int percent);
    // A frame was played while the play timer runs.
    void MsgFrameChagned(int index);
    // Playback reached the last indexed frame.
    void MsgPlayFinished();
    // A played frame is ready in the player's frame ring.
    void MsgUpdatePointFrame();
    // Frame index (1 to the window size) of a recomputed window is ready in the ring.
    void MsgUpdateRecomputePoints(int index);

private:
    QThread* m_taskerThread = nullptr;
    bool m_isPlaying = false;
};
