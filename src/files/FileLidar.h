#pragma once

#include <cstdint>
#include <vector>

#include <QObject>
#include <QString>

#include "core/ExtrinsicPose.h"
#include "points/FramePacketRecorder.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class FileLidarComputer;
class LidarColorCoding;
class QThread;

// One device of a played recorded file: its device record and its decoder, which runs in a
// thread of its own. Lives in the play tasker's thread; the tasker reaches the decoder only
// through it. The start and stop requests travel to the decoder queued, and its report of a
// finished frame comes back as MsgAllDataComputeFinished in the tasker's thread. Every other
// call goes straight to the decoder, which guards itself (see FileLidarComputer).
class FileLidar : public QObject {
    Q_OBJECT

public:
    // version: 1 for a 1.0 file, 2 for a 1.1 file. Starts the decoder thread. A 1.1 record's
    // pose applies only when its extrinsic flag is 1.
    FileLidar(const VrkDeviceInfo& info, int version);
    // Quits the decoder thread and waits for it; the decoder is deleted in its thread.
    ~FileLidar() override;

    const QString& GetBroadcastCode() const { return m_broadcastCode; }
    const VrkDeviceInfo& GetDeviceInfo() const { return m_info; }

    int WriteRawData(const uint8_t* data, int length);
    void SetComputeState(bool is_compute);
    void FinishFrame(FramePacketRecorder* recorder);
    void AppendCurrentCloud(FrameCloudPoints& cloud);
    void AppendCurrentPoints(std::vector<PclPointDetail>* records);
    void AppendWindowFrameCloud(int i, FrameCloudPoints& cloud);
    void AppendWindowFrameDetails(int i, std::vector<PclPointDetail>* records);
    void AppendWindowFramePoints(int i, std::vector<PclPointDetail>* records);
    void ClearFrames();
    void SetIntegralFrameCount(int frames);
    void SetExtrinsic(const ExtrinsicPose& pose);
    void SetColorMode(int mode);
    LidarColorCoding* GetColorCoding();
    void SetTagFilter(int filter);
    void SetDisplayEnabled(bool on);
    bool IsDisplayEnabled() const;
    void SetHighlighted(bool on);
    // Records this device lost (no room in the ring, a full frame, a busy lock).
    uint64_t GetDroppedRecordCount() const;

signals:
    void MsgSetComputeState(bool is_compute);
    void MsgAllDataComputeFinished();

private:
    QString m_broadcastCode;
    int m_version = 0;
    VrkDeviceInfo m_info;
    QThread* m_thread = nullptr;
    FileLidarComputer* m_computer = nullptr;  // lives in m_thread, deleted as it finishes
};
