/*
 * Decodes one device's recorded packets. WriteRawData appends bytes to a ring from the writer's
 * thread. In the decoder thread, a timer made on the first compute request drains the whole ring
 * each interval into a scratch buffer and decodes it under the lock into the window's current
 * frame. A stop request drains once more and reports the frame, after which FinishFrame advances
 * the window and hands the collected packet bytes to a recorder. The append methods copy from
 * closed frames under the same time-bounded lock, and every locked operation skips its work when
 * the lock stays busy.
 */
#include "files/FileLidarComputer.h"

#include <algorithm>

#include <QTimer>

#include "core/TimedLock.h"
#include "points/FrameCloudSink.h"
#include "points/FramePacketRecorder.h"

FileLidarComputer::FileLidarComputer(uint8_t deviceIndex, bool extrinsicEnabled)
    : QObject(nullptr),
      m_scratch(new uint8_t[kRingSize]),
      m_deviceIndex(deviceIndex),
      m_extrinsicEnabled(extrinsicEnabled)
{
    m_ring.Allocate(kRingSize);
    m_colorCoding.SetColorMode(ColorCodingMode::Reflectivity);
    m_colorCoding.SetLidarIndex(deviceIndex);
    m_window.Resize(m_windowLength);
}

FileLidarComputer::~FileLidarComputer() = default;

int FileLidarComputer::WriteRawData(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0) {
        return -1;
    }
    // A failed write counts one dropped record per call, whatever length was passed.
    const int written = m_ring.Write(data, static_cast<uint32_t>(length));
    if (written < 0) {
        m_droppedRecords.fetch_add(1, std::memory_order_relaxed);
    }
    return written;
}

void FileLidarComputer::MsgSetComputeStateHandle(bool is_compute)
{
    // Made on the first request in the decoder thread, where this slot runs, so the timer is
    // started and fires in that thread; as a child it is deleted with the decoder.
    if (m_timer == nullptr) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kComputeIntervalMs);
        connect(m_timer, &QTimer::timeout, this, &FileLidarComputer::ComputeTimeoutHandle);
    }
    if (is_compute) {
        m_timer->start();
        return;
    }
    // The timer is stopped before the last drain, so no periodic decode follows the report.
    m_timer->stop();
    DrainRing();
    emit MsgAllDataComputeFinished();
}

void FileLidarComputer::ComputeTimeoutHandle()
{
    DrainRing();
}

void FileLidarComputer::DrainRing()
{
    // The scratch buffer is as large as the ring, so one read always empties it.
    const int count = m_ring.ReadAll(m_scratch.get(), kRingSize);
    // An empty ring gives 0, and then no lock is taken.
    if (count > 0) {
        DecodePackets(m_scratch.get(), count);
    }
}

void FileLidarComputer::DecodePackets(const uint8_t* data, int length)
{
    // On a busy lock, or with no current frame, the bytes already read from the ring are lost and
    // counted as one dropped batch, not as records.
    TimedLock lock(m_mutex, kLockMs);
    PointFrame* frame = lock ? m_window.Current() : nullptr;
    if (frame == nullptr) {
        m_droppedBatches.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    PointDecodeSettings settings;
    settings.transform = m_extrinsicEnabled ? &m_transform : nullptr;
    settings.colors = m_colorCoding.LoadSettings();
    settings.highlight = m_highlight.load(std::memory_order_relaxed);
    settings.tagFilter = m_tagFilter.load(std::memory_order_relaxed);
    settings.deviceIndex = m_deviceIndex;
    // The settings' own extrinsicEnabled field is 0 in every case; only the transform pointer
    // differs between decoders.
    settings.extrinsicEnabled = 0;
    // The last colour is read before the batch and stored back after it, with the highlight then
    // in force, so colour state carries from one batch to the next.
    ColorRgb colour = m_colorCoding.GetLastRgb();
    const RecordedBatchResult result = DecodeBatch(data, static_cast<size_t>(length), settings,
                                                   colour, frame->Filling(), m_packets);
    m_colorCoding.SetLastRgb(colour, settings.highlight);
    if (result.droppedRecords > 0) {
        m_droppedRecords.fetch_add(result.droppedRecords, std::memory_order_relaxed);
    }
}

void FileLidarComputer::FinishFrame(FramePacketRecorder* recorder)
{
    TimedLock lock(m_mutex, kLockMs);
    if (!lock) {
        return;
    }
    // The window advances even without a recorder, and the packets are cleared either way, so one
    // frame's bytes never pass to the next frame's recorder.
    m_window.Advance();
    if (recorder != nullptr && m_packets.GetLength() > 0) {
        recorder->AppendFramePackets(&m_packets);
    }
    m_packets.Clear();
}

namespace {

void AppendCloud(const PointFrameHalf& half, FrameCloudPoints& cloud)
{
    FrameCloudSink sink(cloud);
    sink.Append(half.cloud.data(), half.cloud.size());
}

void AppendKept(const PointFrameHalf& half, std::vector<PclPointDetail>& records)
{
    // Reserves room for every index, though out-of-range indices are then skipped.
    records.reserve(records.size() + half.indices.size());
    for (const int32_t index : half.indices) {
        if (index >= 0 && static_cast<size_t>(index) < half.records.size()) {
            records.push_back(half.records[static_cast<size_t>(index)]);
        }
    }
}

}  // namespace

void FileLidarComputer::AppendCurrentCloud(FrameCloudPoints& cloud)
{
    // The flag is checked before the lock, so a hidden device costs no lock wait.
    if (!IsDisplayEnabled()) {
        return;
    }
    TimedLock lock(m_mutex, kLockMs);
    // A busy lock or the lack of a closed frame leaves cloud unchanged.
    if (const PointFrame* frame = lock ? m_window.LastClosed() : nullptr) {
        AppendCloud(frame->Finished(), cloud);
    }
}

void FileLidarComputer::AppendCurrentPoints(std::vector<PclPointDetail>& records)
{
    if (!IsDisplayEnabled()) {
        return;
    }
    TimedLock lock(m_mutex, kLockMs);
    if (const PointFrame* frame = lock ? m_window.LastClosed() : nullptr) {
        AppendKept(frame->Finished(), records);
    }
}

void FileLidarComputer::AppendWindowFrameCloud(int i, FrameCloudPoints& cloud)
{
    if (!IsDisplayEnabled()) {
        return;
    }
    TimedLock lock(m_mutex, kLockMs);
    if (const PointFrame* frame = lock ? m_window.WindowFrame(i) : nullptr) {
        AppendCloud(frame->Finished(), cloud);
    }
}

void FileLidarComputer::AppendWindowFrameDetails(int i, std::vector<PclPointDetail>& records)
{
    if (!IsDisplayEnabled()) {
        return;
    }
    TimedLock lock(m_mutex, kLockMs);
    if (const PointFrame* frame = lock ? m_window.WindowFrame(i) : nullptr) {
        AppendKept(frame->Finished(), records);
    }
}

void FileLidarComputer::AppendWindowFramePoints(int i, std::vector<PclPointDetail>& records)
{
    if (!IsDisplayEnabled()) {
        return;
    }
    TimedLock lock(m_mutex, kLockMs);
    if (const PointFrame* frame = lock ? m_window.WindowFrame(i) : nullptr) {
        // Copies every record unfiltered, unlike AppendKept, which follows the kept indices.
        const std::vector<PclPointDetail>& all = frame->Finished().records;
        records.insert(records.end(), all.begin(), all.end());
    }
}

void FileLidarComputer::ClearFrames()
{
    TimedLock lock(m_mutex, kLockMs);
    if (lock) {
        m_window.ClearFrames();
    }
}

void FileLidarComputer::SetIntegralFrameCount(int frames)
{
    // Clamped before the lock, e.g. 0 becomes 1 and 100 becomes 60; on a busy lock the old length
    // stays and the request is lost.
    const int32_t length = std::clamp<int32_t>(frames, 1, kMaxWindowLength);
    TimedLock lock(m_mutex, kLockMs);
    if (!lock) {
        return;
    }
    m_windowLength = length;
    m_window.Resize(length);
    // Emptied after every resize, even when the length did not change.
    m_window.ClearFrames();
}

int FileLidarComputer::GetWindowLength() const
{
    TimedLock lock(m_mutex, kLockMs);
    // -1 marks a busy lock; real lengths are always 1 to 60.
    return lock ? m_windowLength : -1;
}

void FileLidarComputer::SetExtrinsic(const ExtrinsicPose& pose)
{
    TimedLock lock(m_mutex, kLockMs);
    if (!lock) {
        return;
    }
    // Pose and transform change together under the lock, so a batch is decoded with the whole old
    // transform or the whole new one.
    m_pose = pose;
    m_transform.Set(pose);
}
