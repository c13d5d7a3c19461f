#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "core/ByteBuffer.h"
#include "core/ExtrinsicPose.h"
#include "points/FramePacketRecorder.h"
#include "points/point_records.h"

class CsvSaverImpl;
class LasSaverImpl;
class PclSaverImpl;
class QThread;

// The recorder and point saver, reached through the application core. GUI thread, except the
// frame hand-over (ClearFramePackets, AppendFramePackets, SaveFrame, SetDeviceInfoList,
// FinishRecording), which the frame source calls from its own thread.
//
// Owns the saver thread and its writer (PclSaverImpl), which does all work on the record file:
// start, frames, finish, size and rename reach it in the order they were asked for, the first
// and the last three as blocking calls that return its answer. The frame source only copies
// bytes and never waits on the disk. CSV and LAS files are written in the caller's thread.
//
// A recording that cannot go on (a full disk, more than 27 devices) ends by itself with
// MsgRecordFailed; its file stays readable up to the last whole frame. MsgRecordFileClosed
// tells the final size once the file is closed, so a stop offers the rename only for a file
// that exists.
class PclSaver : public QObject, public FramePacketRecorder {
    Q_OBJECT
public:
    explicit PclSaver(QObject* parent = nullptr);
    // Finishes a recording still open, then stops the saver thread and waits for it.
    ~PclSaver() override;

    // 1 with a new empty record file "<directory>/yyyy-MM-dd hh-mm-ss.tmp" (a name already taken
    // gets "_2", "_3" ... behind the time: no earlier file is truncated), -1 when it cannot be
    // created, -2 when the record directory is empty or does not exist. A recording still open
    // is finished first.
    int StartRecording();
    void SetRecordDirectory(const QString& directory);
    QString GetRecordDirectory() const { return m_recordDirectory; }
    // The record file's path: the ".tmp" path until a rename succeeds.
    QString GetRecordFileName() const;
    // The record file's size once every earlier request is done (after FinishRecording: the
    // final size), 0 when no file of that path exists. Blocks until the saver thread has
    // carried out those requests.
    qint64 GetRecordFileSize();
    // Finishes a recording still open, then renames the file without replacing an existing one:
    // 1 done (the new path becomes the record file's), -1 failed (the path stays).
    int RenameRecordFile(const QString& newPath);
    // Tells the windows that a recording started (true) or stopped (false): emits
    // MsgRecordStatusChanged with status.
    void NotifyRecordStatus(bool status);

    // Empties the frame payload; nothing (counted) when the lock is not obtained within 50 ms.
    void ClearFramePackets() override;
    // Appends all of packets' bytes to the frame payload and empties packets; when the lock is
    // not obtained within 50 ms or the payload cannot grow, nothing is appended, packets keeps
    // its bytes and the loss is counted.
    void AppendFramePackets(ByteBuffer* packets) override;
    // Hands the frame payload to the writer's bounded queue and returns at once; a frame that
    // finds the queue full is dropped whole and counted.
    void SaveFrame() override;
    // Replaces the device list with a copy of devices. The file header takes the list as it is
    // when the first frame is written; later lists do not change it.
    void SetDeviceInfoList(const std::vector<VrkDeviceInfo>& devices) override;
    // Asks the writer to write the frames already saved and close the file (removed when
    // empty); returns at once. Frames saved after it are not written.
    void FinishRecording() override;

    // Keeps a copy for the next save as CSV or LAS.
    void SetLastFramePoints(const std::vector<PclPointDetail>& points) override;
    int GetLastFramePointCount() const { return static_cast<int>(m_lastPoints.size()); }

    void SetCsvFileName(const QString& fileName);
    QString GetCsvFileName() const;
    // 1 when written, -1 when points is empty (no file is made) or the file cannot be written
    // whole. Virtual, as is SaveLas, so that the windows that save picked points can be tested
    // without files.
    virtual int SaveCsv(const std::vector<PclPointDetail>& points);
    int SaveLastFrameCsv();
    void SetLasFileName(const QString& fileName);
    QString GetLasFileName() const;
    // 1 when written (also for no points: a header-only file), -1 when the file cannot be
    // written whole.
    virtual int SaveLas(const std::vector<PclPointDetail>& points);
    int SaveLastFrameLas();

    // Frames and device hand-overs lost since the start, and packet records written without
    // their device's block.
    uint64_t GetDroppedFrameCount() const;
    uint64_t GetLockMissCount() const;
    uint64_t GetDroppedRecordCount() const;

    // The clock that names record files; the local time unless a test replaces it.
    void SetClock(std::function<QDateTime()> clock);

signals:
    void MsgSaveVrkFrame();
    void MsgFinishVrkSaving();
    void MsgRecordStatusChanged(bool status);
    // Relayed from the saver thread; reason is a RecordFailure.
    void MsgRecordFailed(int reason);
    void MsgRecordFileClosed(const QString& path, qint64 size);

private:
    // Runs fn in the saver thread after every request sent before, and waits for it.
    template <typename Fn>
    void RunInSaverThread(Fn&& fn);

    QThread* m_thread = nullptr;
    PclSaverImpl* m_impl = nullptr;  // lives in m_thread, deleted as it finishes
    std::unique_ptr<CsvSaverImpl> m_csvSaver;
    std::unique_ptr<LasSaverImpl> m_lasSaver;
    std::function<QDateTime()> m_clock;
    QString m_recordDirectory;
    std::vector<PclPointDetail> m_lastPoints;
};
