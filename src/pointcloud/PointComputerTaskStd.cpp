#include "PointComputerTaskStd.h"

#include <algorithm>
#include <vector>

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
    // A pull never decodes more than a frame can take.
    m_pullPoints.reserve(kFrameRecordLimit);
    m_pullRecords.reserve(kFrameRecordLimit);
    m_pullIndices.reserve(kFrameRecordLimit);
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
    // The frame cut waits for the frame lock. Were it held while decoding, a worker that falls
    // behind would pull again as soon as it let go and keep the cut out for as long as it stays
    // behind, while its frame grew without end; so the lock is held only to look at the room
    // and to merge, piece by piece.
    FrameRoom room;
    ExtrinsicTransform transform;
    {
        PassCutTurnstile();
        QMutexLocker lock(&m_frameMutex);
        room = RoomInCurrentFrame();
        transform = m_transform;
    }
    MergePull(DecodeInput(count, transform, room));
}

namespace {

// Appends count items, growing the room no further than limit unless the items need more.
template <typename T>
void AppendWithin(std::vector<T>& to, const T* from, size_t count, size_t limit)
{
    const size_t needed = to.size() + count;
    if (needed > to.capacity()) {
        to.reserve(std::max(needed, std::min(limit, 2 * to.capacity())));
    }
    to.insert(to.end(), from, from + count);
}

}  // namespace

size_t PointComputerTaskStd::DecodeInput(size_t count, const ExtrinsicTransform& transform,
                                         const FrameRoom& room)
{
    PointDecodeSettings settings;
    settings.transform = &transform;
    settings.colors = m_colorCoding->LoadSettings();
    settings.highlight = m_highlight.load(std::memory_order_relaxed);
    settings.tagFilter = m_tagFilter.load(std::memory_order_relaxed);
    settings.deviceIndex = static_cast<uint8_t>(m_deviceIndex.load(std::memory_order_relaxed));
    settings.extrinsicEnabled = m_extrinsicEnabled ? 1 : 0;
    const PointDecodeTarget pull{&m_pullRecords, &m_pullPoints, &m_pullIndices};
    ColorRgb colour = m_colorCoding->GetLastRgb();
    size_t accepted = 0;
    uint64_t rawBytes = 0;
    uint64_t dropped = 0;
    // Once a packet does not fit, neither do the ones behind it: the frame keeps its packets
    // in arrival order without gaps.
    WalkPointStream(m_input.get(), count, [&](const uint8_t* packet, size_t length) {
        const size_t records = PointPacketReturnCount(packet[kPacketDataTypeAt]);
        const uint64_t raw = kRawRecordIndexSize + length;
        if (dropped == 0 && m_pullRecords.size() + records <= room.records &&
            rawBytes + raw <= room.rawBytes) {
            DecodePointPacket(packet, length, settings, colour, pull);
            rawBytes += raw;
            accepted = static_cast<size_t>(packet - m_input.get()) + length;
        } else {
            ++dropped;
        }
    });
    m_colorCoding->SetLastRgb(colour, settings.highlight);
    if (dropped > 0) {
        CountDroppedPackets(dropped);
    }
    return accepted;
}

void PointComputerTaskStd::MergePull(size_t accepted)
{
    size_t offset = 0;
    size_t record = 0;
    size_t point = 0;
    while (offset < accepted) {
        // The next whole packets up to about kMergePieceRecords records, and their display
        // points: those whose record lies among them.
        size_t end = offset;
        size_t recordEnd = record;
        while (end < accepted && (end == offset || recordEnd - record < kMergePieceRecords)) {
            const uint8_t type = m_input[end + kPacketDataTypeAt];
            recordEnd += PointPacketReturnCount(type);
            end += PointPacketLength(type);
        }
        size_t pointEnd = point;
        while (pointEnd < m_pullIndices.size() &&
               static_cast<size_t>(m_pullIndices[pointEnd]) < recordEnd) {
            ++pointEnd;
        }
        PassCutTurnstile();
        QMutexLocker lock(&m_frameMutex);
        WalkPointStream(
            m_input.get() + offset, end - offset,
            [this](const uint8_t* packet, size_t length) { AppendRawRecord(packet, length); });
        // A cut between two pieces sends the later ones to the next frame, which has room for
        // them: a frame only gains room between the look at it and the merge.
        if (PointFrame* frame = m_ring.Current()) {
            PointFrameHalf& filling = frame->Filling();
            AppendWithin(filling.cloud, m_pullPoints.data() + point, pointEnd - point,
                         kFrameRecordLimit);
            const int32_t base =
                static_cast<int32_t>(filling.records.size()) - static_cast<int32_t>(record);
            for (size_t i = point; i < pointEnd; ++i) {
                m_pullIndices[i] += base;
            }
            AppendWithin(filling.indices, m_pullIndices.data() + point, pointEnd - point,
                         kFrameRecordLimit);
            AppendWithin(filling.records, m_pullRecords.data() + record, recordEnd - record,
                         kFrameRecordLimit);
        }
        offset = end;
        record = recordEnd;
        point = pointEnd;
    }
    m_pullPoints.clear();
    m_pullRecords.clear();
    m_pullIndices.clear();
}

bool PointComputerTaskStd::PullTimerActive() const
{
    return m_pullTimer != nullptr && m_pullTimer->isActive();
}
