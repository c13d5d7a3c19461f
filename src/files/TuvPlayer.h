#pragma once

#include <vector>

#include <QObject>
#include <QString>

#include "points/frame_cloud.h"
#include "points/point_records.h"

class QThread;
struct VrkDeviceInfo;

// The recorded-file player, in the least form the rest of the program needs until recorded files
// are built: the player singleton with its tasker thread, the frame signals the view listens to,
// and the file checks the main window makes. It knows no recorded-file version yet, so every
// file is refused and nothing is ever played, so no frame or window is ever handed out.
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

    // Replaces *devices with the open file's device records, in file order; leaves it untouched
    // without an open file.
    void GetDeviceInfoList(std::vector<VrkDeviceInfo>* devices) const;
    // Whether the points of the device at that position of the list are shown; false for an
    // index out of range or without an open file.
    bool IsLidarDisplayEnabled(int index) const;

signals:
    // A played frame is ready in the player's frame ring.
    void MsgUpdatePointFrame();
    // Frame index (1 to the window size) of a recomputed window is ready in the ring.
    void MsgUpdateRecomputePoints(int index);
    // A recorded file finished opening, or the display flag of one of its devices changed.
    void MsgVrkLidarChanged();

private:
    QThread* m_taskerThread = nullptr;
    bool m_isPlaying = false;
};
