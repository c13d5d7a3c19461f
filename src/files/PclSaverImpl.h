#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>

#include "core/ByteBuffer.h"
#include "files/vrk_format.h"

// Why a recording ended early; carried by PclSaverImpl::MsgRecordFailed as an int.
enum class RecordFailure : int32_t {
    WriteFailed = 1,     // a write failed or was short (a full disk): the file ends at the last
                         // whole frame
    TooManyDevices = 2,  // more devices than can be played back; nothing was written
    FileLost = 3,        // the file was gone from its path when the recording was closed
};

// The recorded-file writer. Lives in the recorder's saver thread: the slots run there, reached
// by queued or blocking queued calls from PclSaver, and all file work happens in them. The
// frame hand-over (clear, append, queue, device list) is called directly from the frame
// source's thread and only copies bytes under m_frameMutex.
//
// A saved frame's payload moves into a bounded queue of whole frames that the saver thread
// drains; a frame is never cleared while it waits. A frame that finds the queue full, a lock
// that is not obtained within 50 ms and records of devices without a device block are dropped
// whole and counted.
class PclSaverImpl : public QObject {
    Q_OBJECT

public:
    static constexpr int kFrameLockMs = 50;
    // Two seconds of frames at 50 ms, and at most this many bytes, wait for the disk.
    static constexpr size_t kMaxQueuedFrames = 40;
    static constexpr uint64_t kMaxQueuedBytes = uint64_t{128} << 20;

    PclSaverImpl();
    ~PclSaverImpl() override;

    // Frame source's thread.
    void ClearFramePackets();
    void AppendFramePackets(ByteBuffer* packets);
    // Moves the payload into the write queue; true when the saver thread has to be woken.
    bool QueueFrame();
    void SetDeviceInfoList(const std::vector<VrkDeviceInfo>& devices);
    // Any thread: no frame saved from now on is queued, until the next start.
    void StopAcceptingFrames();

    // Any thread.
    QString GetRecordFileName() const;
    uint64_t GetLockMissCount() const { return m_lockMisses.load(std::memory_order_relaxed); }
    uint64_t GetDroppedFrameCount() const
    {
        return m_droppedFrames.load(std::memory_order_relaxed);
    }
    uint64_t GetDroppedRecordCount() const
    {
        return m_droppedRecords.load(std::memory_order_relaxed);
    }
    uint64_t GetWrittenFrameCount() const
    {
        return m_writtenFrames.load(std::memory_order_relaxed);
    }

public slots:
    // Closes an open recording first. 1 with a new empty file "<directory>/<now>.tmp" (now as
    // "yyyy-MM-dd hh-mm-ss"; when that name is taken, "_2" ... "_99" are appended to the time,
    // so no earlier file is ever truncated); -2 when the directory is empty or does not exist;
    // -1 when no file can be created.
    int StartRecordingHandle(const QString& directory, const QDateTime& now);
    // Writes every queued frame, the file header in front of the first.
    void MsgSaveVrkHandle();
    // Writes the file header; false when the recording failed instead.
    bool MsgInitVrkHeaderHandle();
    // Writes every frame queued before it, closes the file, removes it when empty and emits
    // MsgRecordFileClosed. Nothing without a recording.
    void MsgFinishVrkSavingHandle();
    // Finishes an open recording first; 1 when the file was renamed, -1 when not (a file of the
    // new name exists, or the file system refused).
    int RenameRecordFileHandle(const QString& newPath);
    // The record file's size after every earlier request; 0 when no file of that path exists.
    qint64 RecordFileSizeHandle() const;

signals:
    // The recording ended early (a RecordFailure); the file stays readable up to its last
    // whole frame. MsgRecordFileClosed follows with the finish.
    void MsgRecordFailed(int reason);
    // The record file is closed at path with size bytes (0: it was empty and is removed).
    void MsgRecordFileClosed(const QString& path, qint64 size);

private:
    enum class State : uint8_t { Idle, Open, Writing, Failed };

    void WriteFrame(ByteBuffer& frame);
    void Fail(RecordFailure reason);
    void CloseRecording();
    void SetRecordFileName(const QString& path);
    bool WriteAll(const uint8_t* data, uint64_t size);

    // Guards everything up to m_devices.
    mutable QMutex m_frameMutex;
    ByteBuffer m_framePayload;
    std::deque<ByteBuffer> m_queuedFrames;
    uint64_t m_queuedBytes = 0;
    std::vector<ByteBuffer> m_spareFrames;  // emptied buffers kept for their storage
    bool m_accepting = false;
    bool m_writerIdle = true;  // the saver thread found the queue empty and waits for a wake
    std::vector<VrkDeviceInfo> m_devices;

    // Guards m_recordFilePath.
    mutable QMutex m_pathMutex;
    QString m_recordFilePath;

    // Saver thread only.
    QFile m_file;
    State m_state = State::Idle;
    VrkIndexMap m_indexMap{};
    int64_t m_writeOffset = 0;
    int64_t m_frameCounter = 0;

    std::atomic<uint64_t> m_lockMisses{0};
    std::atomic<uint64_t> m_droppedFrames{0};
    std::atomic<uint64_t> m_droppedRecords{0};
    std::atomic<uint64_t> m_writtenFrames{0};
};
