/*
 * Front for recording and for point-file saving. Recorded frames go to a writer living in a thread
 * of its own. CSV and LAS saves run in the caller's thread through their own savers, on either the
 * kept last-frame points or a given list. Frame saves and the finish request reach the writer
 * queued, while start, file size and rename run there synchronously through RunInSaverThread and
 * return its result. The injected clock supplies the time passed to a new recording, so tests can
 * fix it.
 */
#include "files/PclSaver.h"

#include <QThread>

#include "files/CsvSaverImpl.h"
#include "files/LasSaverImpl.h"
#include "files/PclSaverImpl.h"

PclSaver::PclSaver(QObject* parent)
    : QObject(parent),
      m_csvSaver(std::make_unique<CsvSaverImpl>()),
      m_lasSaver(std::make_unique<LasSaverImpl>()),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("PclSaver"));
    m_impl = new PclSaverImpl();
    m_impl->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_impl, &QObject::deleteLater);
    // Both requests are queued, so they run in the writer's thread in the order they were emitted.
    connect(this, &PclSaver::MsgSaveVrkFrame, m_impl, &PclSaverImpl::MsgSaveVrkHandle,
            Qt::QueuedConnection);
    connect(this, &PclSaver::MsgFinishVrkSaving, m_impl, &PclSaverImpl::MsgFinishVrkSavingHandle,
            Qt::QueuedConnection);
    // Default connections queue these reports across threads into this object's thread.
    connect(m_impl, &PclSaverImpl::MsgRecordFailed, this, &PclSaver::MsgRecordFailed);
    connect(m_impl, &PclSaverImpl::MsgRecordFileClosed, this, &PclSaver::MsgRecordFileClosed);
    m_thread->start(QThread::InheritPriority);
}

PclSaver::~PclSaver()
{
    // Frames are refused first, then the finish runs and completes before the thread is asked to
    // quit.
    m_impl->StopAcceptingFrames();
    RunInSaverThread([this] { m_impl->MsgFinishVrkSavingHandle(); });
    // The writer is deleted in its thread as the thread finishes; the thread itself here.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

template <typename Fn>
void PclSaver::RunInSaverThread(Fn&& fn)
{
    // A blocking queued call made from the writer thread itself would deadlock, so fn runs
    // directly instead.
    if (QThread::currentThread() == m_thread) {
        fn();
        return;
    }
    // The caller blocks until fn has run in the writer's thread, which keeps the references fn
    // captures valid.
    QMetaObject::invokeMethod(m_impl, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

int PclSaver::StartRecording()
{
    // Directory and time are taken here, in the caller's thread, before the blocking call.
    const QString directory = m_recordDirectory;
    const QDateTime now = m_clock();
    int result = -1;
    RunInSaverThread([&] { result = m_impl->StartRecordingHandle(directory, now); });
    return result;
}

void PclSaver::SetRecordDirectory(const QString& directory)
{
    m_recordDirectory = directory;
}

QString PclSaver::GetRecordFileName() const
{
    // Called directly in the caller's thread, not through the writer's thread.
    return m_impl->GetRecordFileName();
}

qint64 PclSaver::GetRecordFileSize()
{
    qint64 size = 0;
    RunInSaverThread([&] { size = m_impl->RecordFileSizeHandle(); });
    return size;
}

int PclSaver::RenameRecordFile(const QString& newPath)
{
    int result = -1;
    RunInSaverThread([&] { result = m_impl->RenameRecordFileHandle(newPath); });
    return result;
}

void PclSaver::NotifyRecordStatus(bool status)
{
    emit MsgRecordStatusChanged(status);
}

void PclSaver::ClearFramePackets()
{
    // Packet calls go straight to the writer in the caller's thread.
    m_impl->ClearFramePackets();
}

void PclSaver::AppendFramePackets(ByteBuffer* packets)
{
    m_impl->AppendFramePackets(packets);
}

void PclSaver::SaveFrame()
{
    // One wake-up stands for every frame queued behind it, so the saver thread's event queue
    // holds at most one frame request however far the disk falls behind.
    if (m_impl->QueueFrame()) {
        emit MsgSaveVrkFrame();
    }
}

void PclSaver::SetDeviceInfoList(const std::vector<VrkDeviceInfo>& devices)
{
    m_impl->SetDeviceInfoList(devices);
}

void PclSaver::FinishRecording()
{
    m_impl->StopAcceptingFrames();
    // The finish is queued behind any frame request already waiting, and this returns at once.
    emit MsgFinishVrkSaving();
}

void PclSaver::SetLastFramePoints(const std::vector<PclPointDetail>& points)
{
    // A copy is kept, so the last-frame saves do not depend on the caller's vector.
    m_lastPoints = points;
}

void PclSaver::SetCsvFileName(const QString& fileName)
{
    m_csvSaver->SetFileName(fileName);
}

QString PclSaver::GetCsvFileName() const
{
    return m_csvSaver->GetFileName();
}

int PclSaver::SaveCsv(const std::vector<PclPointDetail>& points)
{
    return m_csvSaver->Save(points);
}

int PclSaver::SaveLastFrameCsv()
{
    // With no points set, this returns -1 and makes no file.
    return SaveCsv(m_lastPoints);
}

void PclSaver::SetLasFileName(const QString& fileName)
{
    m_lasSaver->SetFileName(fileName);
}

QString PclSaver::GetLasFileName() const
{
    return m_lasSaver->GetFileName();
}

int PclSaver::SaveLas(const std::vector<PclPointDetail>& points)
{
    return m_lasSaver->Save(points);
}

int PclSaver::SaveLastFrameLas()
{
    // With no points set, this still writes a header-only LAS file and returns 1 on success.
    return SaveLas(m_lastPoints);
}

uint64_t PclSaver::GetDroppedFrameCount() const
{
    return m_impl->GetDroppedFrameCount();
}

uint64_t PclSaver::GetLockMissCount() const
{
    return m_impl->GetLockMissCount();
}

uint64_t PclSaver::GetDroppedRecordCount() const
{
    return m_impl->GetDroppedRecordCount();
}

void PclSaver::SetClock(std::function<QDateTime()> clock)
{
    // Affects only the time passed by later StartRecording calls.
    m_clock = std::move(clock);
}
