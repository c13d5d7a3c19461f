#pragma once

#include <atomic>
#include <vector>

#include <QObject>
#include <QString>

#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

// A point file load in the loader's worker thread: the file's points as records for the area
// analysis and as one coloured display cloud for the view. Loads and recolourings arrive as
// queued requests; GetCloud and GetPoints run in their caller's thread and skip their work
// when the task's lock is not free within 50 ms.
//
// Lives in the point loader's worker thread; parentless, deleted when that thread finishes.
class PointLoaderTask : public QObject {
    Q_OBJECT

public:
    // Outcome of the last load, readable once its report arrived.
    static constexpr int kResultDone = 100;
    static constexpr int kResultBadFormat = -1;
    static constexpr int kResultTooBig = -2;
    static constexpr int kResultCannotOpen = -3;
    static constexpr int kResultLockBusy = -4;
    // The load's storage could not be had (an allocation failed); the task is left empty.
    static constexpr int kResultNoMemory = -5;

    ~PointLoaderTask() override;

    // Replaces the caller's cloud points by a copy of the display cloud.
    virtual void GetCloud(const FrameCloud& cloud) = 0;
    // Replaces the vector's content by every loaded record, in file order.
    virtual void GetPoints(std::vector<PclPointDetail>& points) = 0;

    bool IsBusy() const { return m_busy.load(std::memory_order_acquire); }
    int GetResultCode() const { return m_resultCode.load(std::memory_order_acquire); }
    LidarColorCoding& GetColorCoding() { return m_coder; }

public slots:
    virtual void MsgLoadFileHandle(const QString& fileName) = 0;
    virtual void MsgRecomputePointsHandle() = 0;

signals:
    // 1 to 99 as the file is read, 100 when done, -1 after a failure (GetResultCode says which).
    void MsgLoadPercent(int percent);
    void MsgRecomputeFinished();

protected:
    PointLoaderTask();

    std::atomic<bool> m_busy{false};
    std::atomic<int> m_resultCode{0};
    LidarColorCoding m_coder;
};
