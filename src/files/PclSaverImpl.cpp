/*
 * Records frames into a file. The frame source's thread fills a payload under m_frameMutex, and
 * QueueFrame moves it whole into a bounded deque. The saver thread drains that deque in
 * MsgSaveVrkHandle, writing the file header in front of the first frame and a frame header in
 * front of each payload. The state goes from Idle to Open when the file is created, to Writing
 * once the header is written, and to Failed on a write error or too many devices; CloseRecording
 * brings every state back to Idle. Emptied buffers are kept in m_spareFrames for reuse, and the
 * atomic counters are reset at each start and may be read from any thread.
 */
#include "files/PclSaverImpl.h"

#include <utility>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include "core/TimedLock.h"

namespace {

// This is the last suffix tried. When "_2" through "_99" are all taken, the loop stops at "_99"
// and the NewOnly open fails with -1.
constexpr int kMaxNameSuffix = 99;
// A payload never grows past what a reader accepts as one frame.
constexpr uint64_t kMaxPayloadLength = kVrkMaxFrameLength - kVrkFrameHeaderSize;

}  // namespace

PclSaverImpl::PclSaverImpl() : QObject(nullptr) {}

PclSaverImpl::~PclSaverImpl()
{
    // Destruction closes a recording that is still open, so MsgRecordFileClosed is still emitted
    // and an empty file is still removed.
    CloseRecording();
}

void PclSaverImpl::ClearFramePackets()
{
    // The frame source never waits longer than kFrameLockMs here; on a miss the old payload bytes
    // stay.
    TimedLock lock(m_frameMutex, kFrameLockMs);
    if (!lock) {
        m_lockMisses.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_framePayload.Clear();
}

void PclSaverImpl::AppendFramePackets(ByteBuffer* packets)
{
    // Having nothing to append is not a loss and is not counted.
    if (packets == nullptr || packets->GetLength() == 0) {
        return;
    }
    TimedLock lock(m_frameMutex, kFrameLockMs);
    if (!lock) {
        m_lockMisses.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The size check short-circuits, so AppendFrom is never asked to grow a payload past
    // kMaxPayloadLength. Either rejection counts one dropped record, not a lock miss.
    if (m_framePayload.GetLength() + packets->GetLength() > kMaxPayloadLength ||
        m_framePayload.AppendFrom(*packets) < 0) {
        m_droppedRecords.fetch_add(1, std::memory_order_relaxed);
    }
}

bool PclSaverImpl::QueueFrame()
{
    // A missed lock returns false, so no wake is sent for a frame that was not queued.
    TimedLock lock(m_frameMutex, kFrameLockMs);
    if (!lock) {
        m_lockMisses.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // After a stop or a failure the payload is thrown away instead of queued, so a frame saved
    // after FinishRecording never reaches the file.
    if (!m_accepting) {
        m_framePayload.Clear();
        return false;
    }
    const uint64_t length = m_framePayload.GetLength();
    // Either limit drops the frame whole. For example, with 39 frames holding 127 MiB queued, a 2
    // MiB frame is dropped, while a 1 MiB frame would still fit.
    if (m_queuedFrames.size() >= kMaxQueuedFrames || m_queuedBytes + length > kMaxQueuedBytes) {
        m_droppedFrames.fetch_add(1, std::memory_order_relaxed);
        m_framePayload.Clear();
        return false;
    }
    // The swap hands the filled payload to the queue and leaves the spare buffer, or a new empty
    // one, as the next payload.
    ByteBuffer next;
    if (!m_spareFrames.empty()) {
        next = std::move(m_spareFrames.back());
        m_spareFrames.pop_back();
    }
    std::swap(next, m_framePayload);
    m_queuedFrames.push_back(std::move(next));
    m_queuedBytes += length;
    // Only the first frame after the writer went idle asks for a wake. m_writerIdle is set under
    // this same mutex when the writer finds the queue empty, so no queued frame is left waiting
    // without a wake.
    const bool wake = m_writerIdle;
    m_writerIdle = false;
    return wake;
}

void PclSaverImpl::SetDeviceInfoList(const std::vector<VrkDeviceInfo>& devices)
{
    // Unlike the other hand-over calls, this one waits for the lock without a time limit.
    QMutexLocker lock(&m_frameMutex);
    m_devices = devices;
}

void PclSaverImpl::StopAcceptingFrames()
{
    QMutexLocker lock(&m_frameMutex);
    m_accepting = false;
}

QString PclSaverImpl::GetRecordFileName() const
{
    QMutexLocker lock(&m_pathMutex);
    return m_recordFilePath;
}

void PclSaverImpl::SetRecordFileName(const QString& path)
{
    QMutexLocker lock(&m_pathMutex);
    m_recordFilePath = path;
}

int PclSaverImpl::StartRecordingHandle(const QString& directory, const QDateTime& now)
{
    // A recording still open is drained and closed first, which emits MsgRecordFileClosed for it.
    if (m_state != State::Idle) {
        MsgFinishVrkSavingHandle();
    }
    // An empty directory would put the file into the file-system root.
    if (directory.isEmpty() || !QDir(directory + QLatin1Char('/')).exists()) {
        return -2;
    }
    // Two starts within the same second give "<time>.tmp" and then "<time>_2.tmp".
    const QString stem = directory + QLatin1Char('/') + now.toString("yyyy-MM-dd hh-mm-ss");
    QString path = stem + QStringLiteral(".tmp");
    for (int suffix = 2; QFileInfo::exists(path) && suffix <= kMaxNameSuffix; ++suffix) {
        path = stem + QStringLiteral("_%1.tmp").arg(suffix);
    }
    m_file.setFileName(path);
    // NewOnly: a name taken since the check above fails instead of being emptied.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        return -1;
    }
    // The path is published only after the file exists. A failed open keeps the earlier path.
    SetRecordFileName(path);
    // Offsets, frame numbers and counters restart per file. The counters are reset only after the
    // previous recording's CloseRecording has logged them.
    m_writeOffset = 0;
    m_frameCounter = 0;
    m_state = State::Open;
    m_writtenFrames.store(0, std::memory_order_relaxed);
    m_droppedFrames.store(0, std::memory_order_relaxed);
    m_lockMisses.store(0, std::memory_order_relaxed);
    m_droppedRecords.store(0, std::memory_order_relaxed);
    // Bytes appended while frames were not accepted are cleared together with turning acceptance
    // on, so they cannot lead the first frame.
    QMutexLocker lock(&m_frameMutex);
    m_framePayload.Clear();
    m_accepting = true;
    return 1;
}

void PclSaverImpl::MsgSaveVrkHandle()
{
    // The lock is held only while a frame is taken off the queue, so the frame source can keep
    // queuing while a disk write runs.
    for (;;) {
        ByteBuffer frame;
        {
            QMutexLocker lock(&m_frameMutex);
            if (m_queuedFrames.empty()) {
                m_writerIdle = true;
                return;
            }
            frame = std::move(m_queuedFrames.front());
            m_queuedFrames.pop_front();
            m_queuedBytes -= frame.GetLength();
        }
        // Once WriteFrame has failed the recording, the remaining queued frames still pass through
        // it and are counted as dropped, because the state is no longer Writing.
        WriteFrame(frame);
        frame.Clear();
        QMutexLocker lock(&m_frameMutex);
        // At most kMaxQueuedFrames spares are kept; any further emptied buffer is destroyed at the
        // end of the iteration.
        if (m_spareFrames.size() < kMaxQueuedFrames) {
            m_spareFrames.push_back(std::move(frame));
        }
    }
}

bool PclSaverImpl::MsgInitVrkHeaderHandle()
{
    // The header uses one copy of the list taken under the lock, while the frame source may
    // replace m_devices at any time.
    std::vector<VrkDeviceInfo> devices;
    {
        QMutexLocker lock(&m_frameMutex);
        devices = m_devices;
    }
    // The recording ends before anything is written, so the still empty file is removed when it is
    // closed.
    if (devices.size() > kVrkMaxDevices) {
        qWarning() << "Recorder: refusing" << devices.size() << "devices, at most" << kVrkMaxDevices
                   << "can be played back";
        Fail(RecordFailure::TooManyDevices);
        return false;
    }
    m_indexMap = MakeDenseVrkIndices(devices);
    const std::vector<uint8_t> header = EncodeVrkFileHeader(devices, kVrkFrameDurationMs);
    if (!WriteAll(header.data(), header.size())) {
        Fail(RecordFailure::WriteFailed);
        return false;
    }
    // Frame offsets count from the start of the file, so the first frame's current offset is the
    // header size.
    m_writeOffset = static_cast<int64_t>(header.size());
    m_frameCounter = 0;
    m_state = State::Writing;
    return true;
}

void PclSaverImpl::WriteFrame(ByteBuffer& frame)
{
    // The header is written lazily with the first frame; if that fails, the recording is already
    // Failed and nothing more happens.
    if (m_state == State::Open && !MsgInitVrkHeaderHandle()) {
        return;
    }
    if (m_state != State::Writing) {
        m_droppedFrames.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const VrkPayloadFilter kept = FilterVrkPayload(frame.Data(), frame.GetLength(), m_indexMap);
    // Any damaged bytes count as one dropped record, so 3 dropped records plus damaged bytes add
    // 4.
    const uint64_t dropped = kept.droppedRecords + (kept.damagedBytes > 0 ? 1 : 0);
    if (dropped > 0) {
        m_droppedRecords.fetch_add(dropped, std::memory_order_relaxed);
    }
    VrkFrameHeader h;
    h.currentOffset = m_writeOffset;
    // For example, at offset 1000 with 5000 kept bytes, the next frame starts at 1000 +
    // kVrkFrameHeaderSize + 5000.
    h.nextOffset = m_writeOffset + static_cast<int64_t>(kVrkFrameHeaderSize + kept.length);
    h.frameIndex = m_frameCounter;
    uint8_t header[kVrkFrameHeaderSize];
    EncodeVrkFrameHeader(h, header);
    // Only the first kept.length bytes of the buffer are written, which is the length the frame
    // header announces.
    if (!WriteAll(header, sizeof header) || !WriteAll(frame.Data(), kept.length)) {
        Fail(RecordFailure::WriteFailed);
        return;
    }
    // The offset advances only after both writes succeed, so Fail can cut the file back to the end
    // of the last whole frame.
    m_writeOffset = h.nextOffset;
    ++m_frameCounter;
    m_writtenFrames.fetch_add(1, std::memory_order_relaxed);
}

bool PclSaverImpl::WriteAll(const uint8_t* data, uint64_t size)
{
    // A short write counts as a failure. An empty write succeeds without touching the file.
    return size == 0 || m_file.write(reinterpret_cast<const char*>(data),
                                     static_cast<qint64>(size)) == static_cast<qint64>(size);
}

void PclSaverImpl::Fail(RecordFailure reason)
{
    qWarning() << "Recorder: recording of" << m_file.fileName() << "ended early, reason"
               << static_cast<int>(reason) << m_file.errorString();
    // Cut a partly written frame off, so the file ends with its last whole frame; should the
    // cut fail too, the frame walk still stops before the partial frame, whose next offset lies
    // past the end.
    m_file.resize(m_writeOffset);
    m_file.close();
    // The state is Failed rather than Idle, so the later finish still runs CloseRecording and
    // reports the file's final size.
    m_state = State::Failed;
    {
        QMutexLocker lock(&m_frameMutex);
        m_accepting = false;
    }
    emit MsgRecordFailed(static_cast<int>(reason));
}

void PclSaverImpl::MsgFinishVrkSavingHandle()
{
    if (m_state == State::Idle) {
        return;
    }
    // Acceptance stops before the drain, so no frame can join the queue after the drain; the file
    // is closed only once the queue is written.
    StopAcceptingFrames();
    MsgSaveVrkHandle();
    CloseRecording();
}

void PclSaverImpl::CloseRecording()
{
    if (m_state == State::Idle) {
        return;
    }
    // The file is closed before QFileInfo reads its size, so the size read is the final one.
    m_file.close();
    m_state = State::Idle;
    const QString path = m_file.fileName();
    const QFileInfo info(path);
    qint64 size = 0;
    // When the file is gone, FileLost is emitted and MsgRecordFileClosed still follows, with size
    // 0.
    if (!info.exists()) {
        emit MsgRecordFailed(static_cast<int>(RecordFailure::FileLost));
    } else if (info.size() == 0) {
        QFile::remove(path);
    } else {
        size = info.size();
    }
    const uint64_t drops = GetDroppedFrameCount() + GetLockMissCount();
    const uint64_t records = GetDroppedRecordCount();
    if (drops > 0 || records > 0) {
        qWarning() << "Recorder:" << path << "lost" << drops << "frames or device hand-overs and"
                   << records << "packet records without a device";
    }
    emit MsgRecordFileClosed(path, size);
}

int PclSaverImpl::RenameRecordFileHandle(const QString& newPath)
{
    // Finishing first closes the file before the rename. An empty path means no recording was ever
    // started. QFile::rename does not overwrite an existing file.
    MsgFinishVrkSavingHandle();
    const QString path = GetRecordFileName();
    if (path.isEmpty() || !QFile::rename(path, newPath)) {
        return -1;
    }
    SetRecordFileName(newPath);
    return 1;
}

qint64 PclSaverImpl::RecordFileSizeHandle() const
{
    const QFileInfo info(GetRecordFileName());
    return info.exists() ? info.size() : 0;
}
