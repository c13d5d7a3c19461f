#include "PointComputerTaskStd.h"

#include <algorithm>

#include <QTimer>

#include "core/TimedLock.h"
#include "devices/LidarProxy.h"
#include "points/LidarColorCoding.h"
#include "points/point_decoding.h"
#include "points/point_packet.h"

PointComputerTaskStd::PointComputerTaskStd(LidarProxy* proxy)
    : m_input(new uint8_t[kInputCapacity]), m_proxy(proxy)
{
    if (proxy != nullptr) {
        m_lidarId = proxy->GetCode();
    }
    m_transform.Set(m_pose);
    m_colorCoding->SetColorMode(ColorCodingMode::Reflectivity);
    m_integralFrameCount = 2;
    m_ring.Resize(2);
    if (proxy != nullptr) {
        proxy->RegisterRawDataBuffer(m_input.get(), kInputCapacity, &m_inputCount);
        connect(this, &PointComputerTask::MsgUpdateRawData, proxy,
                &LidarProxy::MsgUpdateRawDataHandle, Qt::DirectConnection);
    }
}

PointComputerTaskStd::~PointComputerTaskStd()
{
    if (m_pullTimer != nullptr) {
        m_pullTimer->stop();
        disconnect(m_pullTimer, nullptr, this, nullptr);
        delete m_pullTimer;
    }
    m_ring.Clear();
}

void PointComputerTaskStd::SetExtrinsic(const ExtrinsicPose& pose)
{
    TimedLock lock(m_frameMutex, 50);
    if (!lock) {
        return;
    }
    m_pose = pose;
    m_transform.Set(pose);
}

void PointComputerTaskStd::ReloadExtrinsic()
{
    if (m_proxy == nullptr) {
        return;
    }
    TimedLock lock(m_frameMutex, 50);
    if (!lock) {
        return;
    }
    m_pose = m_proxy->GetExtrinsicPose();
    m_transform.Set(m_pose);
}

void PointComputerTaskStd::MsgSetSampleStateHandle(bool is_sample)
{
    if (m_pullTimer == nullptr) {
        m_pullTimer = new QTimer;
        m_pullTimer->setInterval(kPullIntervalMs);
        m_pullTimer->setTimerType(Qt::PreciseTimer);
        connect(m_pullTimer, &QTimer::timeout, this,
                &PointComputerTaskStd::UpdatePointsTimeoutHandle);
    }
    if (is_sample) {
        m_pullTimer->start();
    } else {
        m_pullTimer->stop();
    }
    m_sampling.store(is_sample, std::memory_order_relaxed);
}

void PointComputerTaskStd::MsgRecomputeHandle()
{
    if (PullTimerActive()) {
        return;
    }
    if (IsCalibrating()) {
        BuildCalibratingCloud();
        emit MsgGenerateCalibratingPointsFinished(m_lidarId);
        return;
    }
    RecomputeCurrentFrame();
    AdvanceFrame(nullptr);
    emit MsgRecomputeFinished();
}

void PointComputerTaskStd::MsgGenerateCalibratingPointHandle()
{
    if (PullTimerActive()) {
        return;
    }
    BuildCalibratingCloud();
    emit MsgGenerateCalibratingPointsFinished(m_lidarId);
}

void PointComputerTaskStd::UpdatePointsTimeoutHandle()
{
    if (m_proxy == nullptr) {
        return;
    }
    // Should the copy not run at all, an earlier pull's count must not be decoded again.
    m_inputCount = 0;
    emit MsgUpdateRawData();
    if (m_inputCount <= 0) {
        return;
    }
    const size_t count = static_cast<size_t>(std::min(m_inputCount, kInputCapacity));
    QMutexLocker lock(&m_frameMutex);
    DecodeInput(count);
}

void PointComputerTaskStd::DecodeInput(size_t count)
{
    PointDecodeSettings settings;
    settings.transform = &m_transform;
    settings.colors = m_colorCoding->LoadSettings();
    settings.highlight = m_highlight.load(std::memory_order_relaxed);
    settings.tagFilter = m_tagFilter.load(std::memory_order_relaxed);
    settings.deviceIndex = static_cast<uint8_t>(m_deviceIndex.load(std::memory_order_relaxed));
    settings.extrinsicEnabled = m_extrinsicEnabled ? 1 : 0;
    const PointDecodeTarget pull{&m_pullRecords, &m_pullPoints, &m_pullIndices};
    ColorRgb colour = m_colorCoding->GetLastRgb();
    WalkPointStream(m_input.get(), count, [&](const uint8_t* packet, size_t length) {
        AppendRawRecord(packet, length);
        DecodePointPacket(packet, length, settings, colour, pull);
    });
    m_colorCoding->SetLastRgb(colour, settings.highlight);

    if (PointFrame* frame = m_ring.Current()) {
        PointFrameHalf& filling = frame->Filling();
        filling.cloud.insert(filling.cloud.end(), m_pullPoints.begin(), m_pullPoints.end());
        const int32_t base = static_cast<int32_t>(filling.records.size());
        for (const int32_t index : m_pullIndices) {
            filling.indices.push_back(base + index);
        }
        filling.records.insert(filling.records.end(), m_pullRecords.begin(), m_pullRecords.end());
    }
    m_pullPoints.clear();
    m_pullRecords.clear();
    m_pullIndices.clear();
}

bool PointComputerTaskStd::PullTimerActive() const
{
    return m_pullTimer != nullptr && m_pullTimer->isActive();
}
