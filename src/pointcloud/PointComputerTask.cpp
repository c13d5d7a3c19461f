/*
 * Holds the shared half of one sensor's decoding worker: locked operations that clear, resize, cut
 * and trim its frame ring, readers that copy a window frame's display points or records into a
 * vector or a sink, a rebuild of the current frame with the present settings, the calibrating
 * cloud, and the bounded raw-record buffer. Filling halves change under the frame lock. Finished
 * halves change only under both locks, so a reader holding either lock sees them stable. Most
 * operations use timed locks and give up silently; the cut waits instead, behind the turnstile.
 */
#include "PointComputerTask.h"

#include <algorithm>

#include "core/TimedLock.h"
#include "points/FramePacketRecorder.h"
#include "points/LidarColorCoding.h"
#include "points/point_decoding.h"

namespace {

// Timeouts in milliseconds; an operation whose lock is not obtained in this time returns without
// effect.
constexpr int kSettingLockMs = 50;
constexpr int kLastFrameLockMs = 5;
constexpr int kCalibratingCopyLockMs = 20;
constexpr int kCalibratingBuildLockMs = 10;

template <typename T>
void AppendAll(std::vector<T>& to, const std::vector<T>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Adapts a DisplayCloud to the sink interface so that the vector overloads reuse the sink code.
class VectorSink final : public DisplayPointSink {
public:
    explicit VectorSink(DisplayCloud& cloud) : m_cloud(cloud) {}
    void Append(const DisplayPoint* points, size_t count) override
    {
        m_cloud.insert(m_cloud.end(), points, points + count);
    }

private:
    DisplayCloud& m_cloud;
};

// Empty clouds skip the call, so a sink is never asked to append zero points.
void AppendAll(DisplayPointSink& sink, const DisplayCloud& from)
{
    if (!from.empty()) {
        sink.Append(from.data(), from.size());
    }
}

}  // namespace

PointComputerTask::PointComputerTask(QObject* parent)
    : QObject(parent), m_colorCoding(std::make_unique<LidarColorCoding>())
{
}

PointComputerTask::~PointComputerTask() = default;

void PointComputerTask::ClearFrames()
{
    // The finished halves are read under the result lock alone, so emptying them takes it too.
    TimedLock frame(m_frameMutex, kSettingLockMs);
    if (!frame) {
        return;
    }
    TimedLock result(m_resultMutex, kSettingLockMs);
    if (!result) {
        return;
    }
    m_ring.ClearFrames();
}

void PointComputerTask::SetIntegralFrameCount(int32_t n)
{
    // Readers under the result lock alone walk the ring, so its shape changes under both locks.
    TimedLock frame(m_frameMutex, kSettingLockMs);
    if (!frame) {
        return;
    }
    TimedLock result(m_resultMutex, kSettingLockMs);
    if (!result) {
        return;
    }
    // The ring is resized only when the count changes, but the clear below runs either way, so
    // setting the present count still empties every frame.
    if (n != m_integralFrameCount) {
        m_integralFrameCount = n;
        m_ring.Resize(n);
    }
    m_ring.ClearFrames();
}

void PointComputerTask::AdvanceFrame(FramePacketRecorder* recorder)
{
    // The turnstile is held only until the frame lock is obtained; a pull calling PassCutTurnstile
    // in that span blocks behind this cut instead of retaking the frame lock first.
    QMutexLocker turnstile(&m_cutTurnstile);
    QMutexLocker frame(&m_frameMutex);
    turnstile.unlock();
    {
        QMutexLocker result(&m_resultMutex);
        m_ring.Advance();
        const PointFrame* closed = m_ring.LastClosed();
        // The count is stored under the result lock so that LastClosedPointCount can be read
        // without any lock; it is 0 when no frame is closed.
        m_lastClosedPoints.store(closed != nullptr ? closed->Finished().cloud.size() : 0,
                                 std::memory_order_relaxed);
    }
    // The raw records are handed over and emptied while the frame lock is still held, so no pull
    // appends between the two; with a null recorder they are just discarded.
    if (recorder != nullptr) {
        recorder->AppendFramePackets(&m_rawRecords);
    }
    m_rawRecords.Clear();
}

void PointComputerTask::TrimFramePool()
{
    if (IsSampling()) {
        return;
    }
    QMutexLocker frame(&m_frameMutex);
    QMutexLocker result(&m_resultMutex);
    m_ring.Trim();
}

void PointComputerTask::AppendLastFrameCloud(DisplayCloud& cloud)
{
    VectorSink sink(cloud);
    AppendLastFrameCloud(sink);
}

bool PointComputerTask::AppendLastFrameCloud(DisplayPointSink& sink)
{
    // A hidden sensor returns true because none of its points count as left out.
    if (!IsDisplayEnabled()) {
        return true;
    }
    TimedLock result(m_resultMutex, kLastFrameLockMs);
    if (!result) {
        return false;
    }
    if (const PointFrame* frame = m_ring.LastClosed()) {
        AppendAll(sink, frame->Finished().cloud);
    }
    return true;
}

void PointComputerTask::AppendWindowCloud(int32_t k, DisplayCloud& cloud)
{
    VectorSink sink(cloud);
    AppendWindowCloud(k, sink);
}

void PointComputerTask::AppendWindowCloud(int32_t k, DisplayPointSink& sink)
{
    TimedLock result(m_resultMutex, kSettingLockMs);
    if (!result || !IsDisplayEnabled()) {
        return;
    }
    if (const PointFrame* frame = m_ring.WindowFrame(k)) {
        AppendAll(sink, frame->Finished().cloud);
    }
}

void PointComputerTask::AppendWindowRecords(int32_t k, std::vector<PclPointDetail>& records)
{
    // The frame lock alone is enough here because finished halves change only under both locks.
    TimedLock lock(m_frameMutex, kSettingLockMs);
    if (!lock || !IsDisplayEnabled()) {
        return;
    }
    if (const PointFrame* frame = m_ring.WindowFrame(k)) {
        AppendAll(records, frame->Finished().records);
    }
}

void PointComputerTask::AppendWindowShownRecords(int32_t k, std::vector<PclPointDetail>& records)
{
    TimedLock result(m_resultMutex, kSettingLockMs);
    if (!result || !IsDisplayEnabled()) {
        return;
    }
    const PointFrame* frame = m_ring.WindowFrame(k);
    if (frame == nullptr) {
        return;
    }
    const PointFrameHalf& finished = frame->Finished();
    // Each index ties a display point to its record; out-of-range indices are skipped. For
    // example, indices {2, 0} over three records yield record 2, then record 0.
    for (const int32_t index : finished.indices) {
        if (index >= 0 && static_cast<size_t>(index) < finished.records.size()) {
            records.push_back(finished.records[static_cast<size_t>(index)]);
        }
    }
}

void PointComputerTask::GetCalibratingCloud(DisplayCloud& cloud)
{
    cloud.clear();
    VectorSink sink(cloud);
    AppendCalibratingCloud(sink);
}

void PointComputerTask::AppendCalibratingCloud(DisplayPointSink& sink)
{
    TimedLock lock(m_frameMutex, kCalibratingCopyLockMs);
    if (!lock || !IsDisplayEnabled()) {
        return;
    }
    AppendAll(sink, m_calibratingCloud);
}

void PointComputerTask::RecomputeCurrentFrame()
{
    TimedLock lock(m_frameMutex, kSettingLockMs);
    if (!lock) {
        return;
    }
    PointFrame* frame = m_ring.Current();
    if (frame == nullptr) {
        return;
    }
    PointFrameHalf& filling = frame->Filling();
    // The filling half is rebuilt from scratch out of the finished half's records, so repeated
    // calls do not accumulate.
    filling.Clear();
    PointDecodeSettings settings;
    settings.colors = m_colorCoding->LoadSettings();
    settings.highlight = m_highlight.load(std::memory_order_relaxed);
    settings.tagFilter = m_tagFilter.load(std::memory_order_relaxed);
    // The colour is threaded through every AppendDisplayPoint call and stored back afterwards, so
    // the colour coding carries on from the last colour it gave.
    ColorRgb rgb = m_colorCoding->GetLastRgb();
    for (const PclPointDetail& source : frame->Finished().records) {
        PclPointDetail record = source;
        // Points are re-placed from their local coordinates, so a changed pose moves already
        // recorded points.
        const Point3f p = m_transform.Apply({record.local_x, record.local_y, record.local_z});
        record.x = p.x;
        record.y = p.y;
        record.z = p.z;
        AppendDisplayPoint(settings, p, record.reflectivity, record.tag,
                           static_cast<int32_t>(filling.records.size()), rgb, filling.cloud,
                           filling.indices);
        filling.records.push_back(record);
    }
    m_colorCoding->SetLastRgb(rgb, settings.highlight);
}

void PointComputerTask::BuildCalibratingCloud()
{
    TimedLock lock(m_frameMutex, kCalibratingBuildLockMs);
    if (!lock) {
        return;
    }
    m_calibratingCloud.clear();
    const bool target = m_calibrationTarget.load(std::memory_order_relaxed);
    for (int32_t k = 0; k < m_ring.Size(); ++k) {
        const PointFrame* frame = m_ring.WindowFrame(k);
        for (const PclPointDetail& record : frame->Finished().records) {
            DisplayPoint d;
            d.x = record.local_x;
            d.y = record.local_y;
            d.z = record.local_z;
            // A target is drawn as (255, 0, 0) and any other sensor as (255, 255, 255).
            d.r = 255;
            d.g = target ? 0 : 255;
            d.b = target ? 0 : 255;
            d.a = 255;
            m_calibratingCloud.push_back(d);
        }
    }
}

void PointComputerTask::SetCalibrating(bool on)
{
    m_calibrating.store(on, std::memory_order_relaxed);
    if (!on) {
        m_calibrationTarget.store(false, std::memory_order_relaxed);
    }
}

void PointComputerTask::SetDeviceIndex(int32_t index)
{
    m_deviceIndex.store(index, std::memory_order_relaxed);
    m_colorCoding->SetLidarIndex(index);
}

void PointComputerTask::AppendRawRecord(const uint8_t* packet, size_t length)
{
    const uint64_t needed = m_rawRecords.GetLength() + kRawRecordIndexSize + length;
    // A record that would pass the frame's limit is dropped whole.
    if (needed > kFrameRawRecordLimit) {
        return;
    }
    // Both appends must fit without growing, or a device index could be left without its
    // packet and shift every record behind it. Growth stops at the frame's limit.
    if (needed >= m_rawRecords.GetCapacity() &&
        m_rawRecords.Reserve(std::min(2 * needed, kFrameRawRecordLimit + 1)) < 0) {
        return;
    }
    // Only the low byte of the device index is recorded.
    const uint8_t deviceIndex = static_cast<uint8_t>(m_deviceIndex.load(std::memory_order_relaxed));
    m_rawRecords.Append(&deviceIndex, kRawRecordIndexSize);
    m_rawRecords.Append(packet, length);
}

PointComputerTask::FrameRoom PointComputerTask::RoomInCurrentFrame() const
{
    FrameRoom room;
    const PointFrame* frame = m_ring.Current();
    if (frame == nullptr) {
        return room;
    }
    const size_t records = frame->Filling().records.size();
    // Each room is clamped at 0 once its limit is reached, so the unsigned subtraction cannot
    // wrap.
    room.records = records < kFrameRecordLimit ? kFrameRecordLimit - records : 0;
    const uint64_t raw = m_rawRecords.GetLength();
    room.rawBytes = raw < kFrameRawRecordLimit ? kFrameRawRecordLimit - raw : 0;
    return room;
}
