#include "PclSaver.h"

#include "core/TimedLock.h"

PclSaver::PclSaver(QObject* parent) : QObject(parent) {}

PclSaver::~PclSaver() = default;

void PclSaver::ClearFramePackets()
{
    TimedLock lock(m_payloadMutex, kPayloadLockMs);
    if (!lock) {
        return;
    }
    m_framePayload.Clear();
}

void PclSaver::AppendFramePackets(ByteBuffer* packets)
{
    if (packets == nullptr) {
        return;
    }
    TimedLock lock(m_payloadMutex, kPayloadLockMs);
    if (!lock) {
        return;
    }
    m_framePayload.AppendFrom(*packets);
}

void PclSaver::SaveFrame()
{
    emit MsgSaveVrkFrame();
}

void PclSaver::SetDeviceInfoList(const std::vector<VrkDeviceInfo>& devices)
{
    QMutexLocker lock(&m_payloadMutex);
    m_deviceInfos = devices;
}

void PclSaver::FinishRecording()
{
    emit MsgFinishVrkSaving();
}

void PclSaver::SetLastFramePoints(const std::vector<PclPointDetail>& points)
{
    m_lastPoints = points;
}

void PclSaver::SetCsvFileName(const QString& fileName)
{
    m_csvFileName = fileName;
}

int PclSaver::SaveCsv(const std::vector<PclPointDetail>& points)
{
    return -1;
}

void PclSaver::SetLasFileName(const QString& fileName)
{
    m_lasFileName = fileName;
}

int PclSaver::SaveLas(const std::vector<PclPointDetail>& points)
{
    return -1;
}
