#pragma once

#include <cstdint>
#include <vector>

#include <QMutex>
#include <QObject>
#include <QString>

#include "core/ByteBuffer.h"
#include "core/ExtrinsicPose.h"
#include "points/FramePacketRecorder.h"
#include "points/point_records.h"

// The recorder and point saver, reached through the application core. The frame payload is
// filled by the frame source's thread (the live frame timer or the play tasker) under its own
// lock; SaveFrame and FinishRecording go to the recorder's writer as queued signals.
//
// This form keeps the frame hand-over, the device list and the last points; it writes no files
// yet, so SaveCsv and SaveLas report -1.
class PclSaver : public QObject, public FramePacketRecorder {
    Q_OBJECT
public:
    static constexpr int kPayloadLockMs = 50;

    explicit PclSaver(QObject* parent = nullptr);
    ~PclSaver() override;

    // Empties the frame payload; nothing when the lock is not obtained within 50 ms.
    void ClearFramePackets() override;
    // Appends all of packets' bytes to the frame payload and empties packets; when the lock is
    // not obtained within 50 ms or the payload cannot grow, nothing is appended and packets
    // keeps its bytes.
    void AppendFramePackets(ByteBuffer* packets) override;
    // Hands the frame payload to the writer; returns at once.
    void SaveFrame() override;
    // Replaces the device list with a copy of devices.
    void SetDeviceInfoList(const std::vector<VrkDeviceInfo>& devices) override;
    // Asks the writer to close the file; returns at once.
    void FinishRecording() override;

    // Keeps a copy for the next save as CSV or LAS.
    void SetLastFramePoints(const std::vector<PclPointDetail>& points) override;

    void SetCsvFileName(const QString& fileName);
    QString GetCsvFileName() const { return m_csvFileName; }
    // 1 when written, -1 when the file cannot be written or points is empty. Virtual, as is
    // SaveLas, so that the windows that save picked points can be tested without files.
    virtual int SaveCsv(const std::vector<PclPointDetail>& points);
    void SetLasFileName(const QString& fileName);
    QString GetLasFileName() const { return m_lasFileName; }
    // 1 when written, -1 when the file cannot be written.
    virtual int SaveLas(const std::vector<PclPointDetail>& points);

    // Tells the windows that a recording started (true) or stopped (false).
    void NotifyRecordStatus(bool status) { emit MsgRecordStatusChanged(status); }

signals:
    void MsgRecordStatusChanged(bool status);
    void MsgSaveVrkFrame();
    void MsgFinishVrkSaving();

private:
    // Guards m_framePayload and m_deviceInfos.
    QMutex m_payloadMutex;
    ByteBuffer m_framePayload;
    std::vector<VrkDeviceInfo> m_deviceInfos;

    std::vector<PclPointDetail> m_lastPoints;  // GUI thread
    QString m_csvFileName;
    QString m_lasFileName;
};
