/*
 * Wraps one device's decoder. The constructor picks the 1.0 or 1.1 decoder from the version and
 * moves it to a thread named after the device's broadcast code. It then connects the queued
 * start/stop signal and the finished report. Every other method forwards straight to the decoder
 * in the caller's thread. The destructor quits the thread and waits for it, and the thread's
 * finished signal deletes the decoder there.
 */
#include "files/FileLidar.h"

#include <cstring>

#include <QThread>

#include "files/FileLidarComputer.h"
#include "files/VrkVer10LidarComputer.h"
#include "files/VrkVer11LidarComputer.h"
#include "files/vrk_format.h"

FileLidar::FileLidar(const VrkDeviceInfo& info, int version)
    : QObject(nullptr), m_version(version), m_info(info)
{
    // strnlen stops at the array's end, so a code that fills the whole field without a terminator
    // is still read only within it.
    m_broadcastCode = QString::fromLatin1(
        m_info.lidarCode, static_cast<int>(strnlen(m_info.lidarCode, sizeof(m_info.lidarCode))));
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("FileLidar ") + m_broadcastCode);
    // Any version other than the 1.0 value gets the 1.1 decoder, and only that decoder takes the
    // record's extrinsic flag and pose.
    if (version == static_cast<int>(VrkFileVersion::V10)) {
        m_computer = new VrkVer10LidarComputer(info.deviceIndex);
    } else {
        m_computer = new VrkVer11LidarComputer(info.deviceIndex, info.extrinsicEnable == 1);
        m_computer->SetExtrinsic(info.pose);
    }
    // Moved before the thread starts, so the decoder's slots, and the timer it makes in one of
    // them, run in m_thread.
    m_computer->moveToThread(m_thread);
    // Once the destructor's quit ends the thread's loop, deleteLater deletes the decoder in its
    // own thread, so this object never deletes it directly.
    connect(m_thread, &QThread::finished, m_computer, &QObject::deleteLater);
    connect(this, &FileLidar::MsgSetComputeState, m_computer,
            &FileLidarComputer::MsgSetComputeStateHandle, Qt::QueuedConnection);
    connect(m_computer, &FileLidarComputer::MsgAllDataComputeFinished, this,
            &FileLidar::MsgAllDataComputeFinished, Qt::QueuedConnection);
    m_thread->start();
}

FileLidar::~FileLidar()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

int FileLidar::WriteRawData(const uint8_t* data, int length)
{
    return m_computer->WriteRawData(data, length);
}

void FileLidar::SetComputeState(bool is_compute)
{
    // Queued, so the decoder applies requests in its own thread in the order they were sent; a
    // stop there decodes the rest and then emits the finished report.
    emit MsgSetComputeState(is_compute);
}

void FileLidar::FinishFrame(FramePacketRecorder* recorder)
{
    m_computer->FinishFrame(recorder);
}

void FileLidar::AppendCurrentCloud(FrameCloudPoints& cloud)
{
    m_computer->AppendCurrentCloud(cloud);
}

void FileLidar::AppendCurrentPoints(std::vector<PclPointDetail>* records)
{
    // records is dereferenced without a check, so callers pass a non-null vector.
    m_computer->AppendCurrentPoints(*records);
}

void FileLidar::AppendWindowFrameCloud(int i, FrameCloudPoints& cloud)
{
    m_computer->AppendWindowFrameCloud(i, cloud);
}

void FileLidar::AppendWindowFrameDetails(int i, std::vector<PclPointDetail>* records)
{
    m_computer->AppendWindowFrameDetails(i, *records);
}

void FileLidar::AppendWindowFramePoints(int i, std::vector<PclPointDetail>* records)
{
    m_computer->AppendWindowFramePoints(i, *records);
}

void FileLidar::ClearFrames()
{
    m_computer->ClearFrames();
}

void FileLidar::SetIntegralFrameCount(int frames)
{
    m_computer->SetIntegralFrameCount(frames);
}

void FileLidar::SetExtrinsic(const ExtrinsicPose& pose)
{
    m_computer->SetExtrinsic(pose);
}

void FileLidar::SetColorMode(int mode)
{
    // The int is cast straight to ColorCodingMode, so callers pass one of its values.
    m_computer->GetColorCoding()->SetColorMode(static_cast<ColorCodingMode>(mode));
}

LidarColorCoding* FileLidar::GetColorCoding()
{
    return m_computer->GetColorCoding();
}

void FileLidar::SetTagFilter(int filter)
{
    m_computer->SetTagFilter(filter);
}

void FileLidar::SetDisplayEnabled(bool on)
{
    m_computer->SetDisplayEnabled(on);
}

bool FileLidar::IsDisplayEnabled() const
{
    return m_computer->IsDisplayEnabled();
}

void FileLidar::SetHighlighted(bool on)
{
    m_computer->SetHighlighted(on);
}

uint64_t FileLidar::GetDroppedRecordCount() const
{
    return m_computer->GetDroppedRecordCount();
}
