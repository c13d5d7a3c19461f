/*
 * Keeps one PointComputer per sensor id, made and removed to follow the proxy manager's list, and
 * pushes each display setting to every computer while keeping its own copy for computers made
 * later. The frame timer's OnFrameTick, run under m_managerMutex, advances every worker's frame,
 * passes the recorder while recording, and publishes the shown sensors' last frames into the ring
 * the view takes frames from. Recompute and calibration requests go out as queued signals to every
 * worker, and their finishes are counted here until all have answered. Drop counters from the
 * workers, the ring and removed computers are summed for DropCounts and logged when they grow. The
 * map changes only under the mutex, which also guards the cut and the window reads from other
 * threads.
 */
#include "PointComputerManager.h"

#include <algorithm>
#include <cstring>

#include <QDebug>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "core/StatusBarPrinter.h"
#include "core/TimedLock.h"
#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "pointcloud/PointComputerTask.h"
#include "points/FramePacketRecorder.h"
#include "pointcloud/PointComputer.h"

namespace {

// Each recorded frame counts as this many milliseconds in the record time text.
constexpr uint32_t kFrameMs = 50;
// A proxy reporting this device type is left out of the recorder's device list.
constexpr int32_t kUnknownDeviceType = 255;
// Fifteen characters keep the sixteenth byte of the field as a terminating zero.
constexpr size_t kCodeFieldChars = 15;

// The window's frames oldest first and, within a frame, the sensors in id order: the records
// and the cloud of a window are both walked this way, so that they hold the same points in the
// same order.
template <typename Computers, typename Fn>
void WalkWindow(const Computers& computers, int32_t frames, Fn&& fn)
{
    // Example: a window of 2 frames and sensors A and B are visited as (A,0), (B,0), (A,1), (B,1).
    for (int32_t k = 0; k < frames; ++k) {
        for (const auto& entry : computers) {
            fn(*entry.second, k);
        }
    }
}

// The first 15 characters of code into a zeroed 16-byte field.
void CopyCode(const QString& code, char (&field)[16])
{
    // Zeroed first, so a shorter code is padded with zeros and the last byte stays zero.
    std::memset(field, 0, sizeof(field));
    const QByteArray bytes = code.toLatin1();
    // Example: a 20-character code copies only its first 15 bytes.
    const size_t n = std::min(static_cast<size_t>(bytes.size()), kCodeFieldChars);
    std::memcpy(field, bytes.constData(), n);
}

}  // namespace

PointComputerManager::PointComputerManager(LidarProxyManager* proxyManager,
                                           FramePacketRecorder* recorder)
    : QObject(nullptr), m_recorder(recorder), m_proxyManager(proxyManager)
{
    // Without a proxy manager nothing is ever connected, and the map stays empty, since only the
    // change handler adds computers.
    if (proxyManager != nullptr) {
        // Direct connections run the handlers in the emitting thread; the change handler takes the
        // mutex itself.
        connect(proxyManager, &LidarProxyManager::MsgLidarProxyChanged, this,
                &PointComputerManager::MsgLidarProxyChangedHandle, Qt::DirectConnection);
        connect(proxyManager, &LidarProxyManager::MsgLidarProxyExtrinsicChanged, this,
                &PointComputerManager::MsgLidarProxyExtrinsicChangedHandle, Qt::DirectConnection);
    }
    // The window starts at 2 frames; the map is still empty here, so this only sizes the ring and
    // stores the count.
    SetIntegralFrameCount(2);
}

PointComputerManager::~PointComputerManager()
{
    // Under the lock, a cut or window read from another thread cannot walk the map while the
    // computers are destroyed; each destruction waits for its worker's thread.
    QMutexLocker lock(&m_managerMutex);
    m_computers.clear();
}

PointComputer* PointComputerManager::Find(const QString& id) const
{
    const auto it = m_computers.find(id);
    return it != m_computers.end() ? it->second.get() : nullptr;
}

void PointComputerManager::OnFrameTick()
{
    // The frame timer learns of a stop through its own thread's queue: a tick that comes after
    // sampling stopped cuts nothing, so the frames sampled last stay in the window.
    if (!IsSampling()) {
        return;
    }
    // A cut that cannot get the lock within kManagerLockMs is skipped whole: no frame advances,
    // nothing is recorded or published.
    TimedLock lock(m_managerMutex, kManagerLockMs);
    if (!lock) {
        return;
    }
    if (m_recorder != nullptr) {
        // The recorder's frame packets are cleared on every cut, recording or not.
        m_recorder->ClearFramePackets();
    }
    // The acquire pairs with the release in SetRecordState: a cut that sees recording on also sees
    // the reset frame count and the device list already given.
    if (m_recording.load(std::memory_order_acquire) && m_recorder != nullptr) {
        for (auto& entry : m_computers) {
            entry.second->AdvanceFrame(m_recorder);
        }
        m_recorder->SaveFrame();
        // fetch_add returns the old count, so t counts this frame too; 20 recorded frames give
        // 1000 ms, shown as 00:00:01.
        const uint32_t t = m_recordedFrameCount.fetch_add(1, std::memory_order_relaxed) + 1;
        NotifyRecordTime(RecordTimeText(t));
    } else {
        for (auto& entry : m_computers) {
            entry.second->AdvanceFrame(nullptr);
        }
    }
    // Publish runs the fill into a free slot; when it returns false, the points every shown sensor
    // closed in this cut are counted as left out.
    if (!m_ring.Publish([this](FrameCloudPoints& cloud) { FillFromLastFrames(cloud); })) {
        m_pointsLeftOut.fetch_add(LastFramePointCount(), std::memory_order_relaxed);
    }
    // Every kDropLogCuts cuts the counters are checked; the cut counter is touched only here,
    // under the lock.
    if (++m_cutsSinceDropLog >= kDropLogCuts) {
        m_cutsSinceDropLog = 0;
        LogDropsWhenGrown();
    }
}

void PointComputerManager::FillFromLastFrames(FrameCloudPoints& cloud)
{
    for (auto& entry : m_computers) {
        // Each computer that could not add its shown frame adds that frame's point count to the
        // left-out total.
        if (!entry.second->AppendLastFrameCloud(cloud)) {
            m_pointsLeftOut.fetch_add(entry.second->LastClosedPointCount(),
                                      std::memory_order_relaxed);
        }
    }
}

uint64_t PointComputerManager::LastFramePointCount() const
{
    uint64_t points = 0;
    for (const auto& entry : m_computers) {
        // Only shown sensors count, matching the points the fill would have published.
        if (entry.second->IsDisplayEnabled()) {
            points += entry.second->LastClosedPointCount();
        }
    }
    return points;
}

LiveDropCounts PointComputerManager::CollectDropCounts() const
{
    LiveDropCounts counts;
    // Drops of removed computers are carried here, so the total does not shrink when a sensor goes
    // away.
    counts.packetsOnFullFrames = m_packetsDroppedByRemoved;
    for (const auto& entry : m_computers) {
        counts.packetsOnFullFrames += entry.second->DroppedPackets();
    }
    counts.framesUnpublished = m_ring.UnpublishedCount();
    counts.framesSkipped = m_ring.SkippedCount();
    counts.pointsInDroppedFrames =
        m_ring.SkippedPoints() + m_pointsLeftOut.load(std::memory_order_relaxed);
    return counts;
}

LiveDropCounts PointComputerManager::DropCounts() const
{
    // The map changes only in the GUI thread, so the GUI thread reads it without the lock.
    return CollectDropCounts();
}

void PointComputerManager::LogDropsWhenGrown()
{
    const LiveDropCounts counts = CollectDropCounts();
    // The point count is left out of the total, so a change only in points does not log again.
    const uint64_t total =
        counts.packetsOnFullFrames + counts.framesUnpublished + counts.framesSkipped;
    // An unchanged total since the last warning logs nothing.
    if (total == m_loggedDropTotal) {
        return;
    }
    m_loggedDropTotal = total;
    qWarning().nospace() << "live points: dropped so far " << counts.packetsOnFullFrames
                         << " packets on full frames, " << counts.framesUnpublished
                         << " frames without a free slot, " << counts.framesSkipped
                         << " frames the view did not take in time ("
                         << counts.pointsInDroppedFrames << " points in dropped frames)";
}

int PointComputerManager::TakeFrameCloud(FrameCloud& cloud, int& index)
{
    return m_ring.TakeFrameCloud(cloud, index);
}

void PointComputerManager::ReleaseFrameCloud(int index)
{
    m_ring.ReleaseFrameCloud(index);
}

void PointComputerManager::SetSampling(bool on)
{
    // Each worker gets a queued start or stop; the flag is stored after all of them were sent.
    for (auto& entry : m_computers) {
        if (on) {
            entry.second->StartSampling();
        } else {
            entry.second->StopSampling();
        }
    }
    m_sampling.store(on, std::memory_order_relaxed);
}

void PointComputerManager::SetRecordState(bool on)
{
    if (on) {
        // Indices 0, 1, 2 … in map order are given before the list is built, so each entry's
        // deviceIndex is the one just set.
        GiveDeviceIndices();
        std::vector<VrkDeviceInfo> devices;
        for (auto& entry : m_computers) {
            PointComputer* computer = entry.second.get();
            LidarProxy* proxy = computer->GetProxy();
            // A sensor of unknown type is left out of the list; its raw records are still
            // recorded.
            if (proxy == nullptr || proxy->GetDeviceType() == kUnknownDeviceType) {
                continue;
            }
            VrkDeviceInfo info;
            CopyCode(entry.first, info.lidarCode);
            if (proxy->IsBehindHub()) {
                CopyCode(proxy->GetHubCode(), info.hubCode);
            }
            info.deviceIndex = static_cast<uint8_t>(computer->GetDeviceIndex());
            info.deviceType = static_cast<uint8_t>(proxy->GetDeviceType());
            info.extrinsicEnable = computer->IsExtrinsicEnabled() ? 1 : 0;
            info.pose = proxy->GetExtrinsicPose();
            devices.push_back(info);
        }
        if (m_recorder != nullptr) {
            m_recorder->SetDeviceInfoList(devices);
        }
        // The count and the label are reset before the flag is raised, so the first cut that
        // records shows 00:00:00 just before.
        m_recordedFrameCount.store(0, std::memory_order_relaxed);
        NotifyRecordTime(RecordTimeText(0));
        m_recording.store(true, std::memory_order_release);
        return;
    }
    // No cut may hand the recorder a frame after it was told to finish: clear the flag, then
    // wait for a cut that may have read it before to end.
    m_recording.store(false, std::memory_order_release);
    // Locking once and releasing waits out a cut that read the flag before it was cleared.
    m_managerMutex.lock();
    m_managerMutex.unlock();
    if (m_recorder != nullptr) {
        m_recorder->FinishRecording();
    }
    // A single space replaces the record time text in the status bar.
    NotifyRecordTime(QStringLiteral(" "));
}

void PointComputerManager::NotifyRecordTime(const QString& text)
{
    StatusBarPrinter::PrintLabel2(text);
}

QString PointComputerManager::RecordTimeText(uint32_t frames)
{
    // Example: 1234 frames are 61700 ms, shown as "  Record time: 00:01:01"; hours are not wrapped
    // at 24.
    const uint64_t ms = static_cast<uint64_t>(frames) * kFrameMs;
    return QStringLiteral("  Record time: %1:%2:%3")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'));
}

void PointComputerManager::GiveDeviceIndices()
{
    int32_t index = 0;
    for (auto& entry : m_computers) {
        // Index order is map order, so the same set of ids always gets the same indices.
        entry.second->SetDeviceIndex(index++);
    }
}

void PointComputerManager::Recompute()
{
    // Ignored while sampling; rebuilding needs the workers idle.
    if (IsSampling()) {
        return;
    }
    // With no computers there is nothing to wait for: unless calibrating, the steps 1 to the
    // window length are emitted at once.
    if (m_computers.empty()) {
        if (m_calibrating) {
            return;
        }
        const int32_t n = m_integralFrameCount.load();
        for (int32_t k = 1; k <= n; ++k) {
            emit MsgUpdateRecomputePoints(k);
        }
        return;
    }
    if (m_calibrating) {
        // While calibrating, a recompute regenerates calibration points instead, counted as
        // GenerateCalibratingPoints does.
        for (auto& entry : m_computers) {
            emit entry.second->MsgGenerateCalibratingPoints();
        }
        m_calibratingExpected = static_cast<int32_t>(m_computers.size());
        m_calibratingReceived = 0;
        return;
    }
    // The counters are set before the signals go out; finishes arrive queued, after this returns.
    m_rebuildReceived = 0;
    m_rebuildExpected = static_cast<int32_t>(m_computers.size());
    m_rebuildFrameNumber = 0;
    for (auto& entry : m_computers) {
        emit entry.second->MsgRecompute();
    }
}

void PointComputerManager::MsgRecomputeFinishedHandle()
{
    // One call per computer for each rebuild step; only the last one of a step goes on.
    ++m_rebuildReceived;
    if (m_rebuildReceived < m_rebuildExpected) {
        return;
    }
    const int32_t k = ++m_rebuildFrameNumber;
    m_rebuildReceived = 0;
    // The publish result is not checked here, but left-out points from a busy worker are still
    // counted inside the fill.
    m_ring.Publish([this](FrameCloudPoints& cloud) { FillFromLastFrames(cloud); });
    emit MsgUpdateRecomputePoints(k);
    // Example: a window of 3 frames and 2 computers take 6 finishes; steps 1, 2 and 3 are emitted,
    // and after step 3 the step number returns to 0.
    if (k >= m_integralFrameCount.load()) {
        m_rebuildFrameNumber = 0;
        return;
    }
    for (auto& entry : m_computers) {
        emit entry.second->MsgRecompute();
    }
}

void PointComputerManager::GenerateCalibratingPoints()
{
    // Ignored while sampling.
    if (IsSampling()) {
        return;
    }
    for (auto& entry : m_computers) {
        emit entry.second->MsgGenerateCalibratingPoints();
    }
    // Set after the queued signals were sent; the finishes reach the handler only later.
    m_calibratingExpected = static_cast<int32_t>(m_computers.size());
    m_calibratingReceived = 0;
}

void PointComputerManager::MsgGenerateCalibratingPointsFinishedHandle(QString lidar_id)
{
    // Example: with 2 sensors the view gets (first id, 1) and then (second id, 2), after which the
    // count starts again at 0.
    const int32_t k = ++m_calibratingReceived;
    emit MsgUpdateCalibratingPoints(lidar_id, k);
    if (k >= m_calibratingExpected) {
        m_calibratingReceived = 0;
    }
}

void PointComputerManager::SetCalibrating(bool on)
{
    for (auto& entry : m_computers) {
        entry.second->SetCalibrating(on);
    }
    m_calibrating = on;
}

void PointComputerManager::SetCalibratingLidars(const QStringList& ids, bool on)
{
    for (auto& entry : m_computers) {
        // With on, the listed sensors become targets and the others not; with off, the listed ones
        // are cleared and the others become targets.
        entry.second->SetCalibrationTarget(on != !ids.contains(entry.first));
    }
}

void PointComputerManager::SetColorMode(ColorCodingMode mode)
{
    for (auto& entry : m_computers) {
        entry.second->SetColorMode(mode);
    }
    // The copy stored here is given to every computer made later.
    m_colorMode = mode;
}

void PointComputerManager::SetDistanceColorRange(float minimum, float maximum)
{
    for (auto& entry : m_computers) {
        entry.second->GetColorCoding()->SetDistanceColorRange(minimum, maximum);
    }
    m_distanceMin = minimum;
    m_distanceMax = maximum;
}

void PointComputerManager::SetHeightColorRange(float minimum, float maximum)
{
    for (auto& entry : m_computers) {
        entry.second->GetColorCoding()->SetHeightColorRange(minimum, maximum);
    }
    m_heightMin = minimum;
    m_heightMax = maximum;
}

void PointComputerManager::SetLidarIdColors(const std::vector<RgbColor>& colors)
{
    std::vector<ColorRgb> rows;
    rows.reserve(colors.size());
    for (const RgbColor& c : colors) {
        rows.push_back({c.r, c.g, c.b});
    }
    for (auto& entry : m_computers) {
        entry.second->GetColorCoding()->SetLidarIdColors(rows);
    }
    // A later list replaces only the rows it covers, as in each worker's table.
    if (rows.size() > m_lidarIdColors.size()) {
        m_lidarIdColors.resize(rows.size());
    }
    // Example: with 8 stored rows and a list of 3, rows 1 to 3 are replaced and rows 4 to 8 kept.
    std::copy(rows.begin(), rows.end(), m_lidarIdColors.begin());
}

void PointComputerManager::SetTagFilter(int32_t value)
{
    for (auto& entry : m_computers) {
        entry.second->SetTagFilter(value);
    }
    m_tagFilter = value;
}

void PointComputerManager::SetIntegralFrameCount(int32_t n)
{
    for (auto& entry : m_computers) {
        entry.second->SetIntegralFrameCount(n);
    }
    // The ring is resized to the window's frames times kSlotPointsPerFrame; a count of zero or
    // less gives it no room.
    m_ring.Reset(n > 0 ? static_cast<size_t>(n) * kSlotPointsPerFrame : 0);
    m_integralFrameCount.store(n);
}

void PointComputerManager::SetHighlightedLidars(const QStringList& ids)
{
    for (auto& entry : m_computers) {
        // An empty list highlights every sensor.
        entry.second->SetHighlighted(ids.isEmpty() || ids.contains(entry.first));
    }
}

void PointComputerManager::SetLidarDisplayEnabled(const QString& id, bool on)
{
    // An unknown id changes nothing and sends no signal.
    PointComputer* computer = Find(id);
    if (computer == nullptr) {
        return;
    }
    computer->SetDisplayEnabled(on);
    if (m_proxyManager == nullptr) {
        return;
    }
    if (LidarProxy* proxy = m_proxyManager->GetProxy(id)) {
        proxy->SetDisplayEnabled(on);
    }
    // The direct connection runs the change handler here; with the same ids in map order it
    // returns early, while any other listeners are told as well.
    emit m_proxyManager->MsgLidarProxyChanged();
}

void PointComputerManager::SetLidarExtrinsic(const QString& id, const ExtrinsicPose& pose)
{
    if (PointComputer* computer = Find(id)) {
        computer->SetExtrinsic(pose);
    }
}

int PointComputerManager::GetLidarExtrinsic(const QString& id, ExtrinsicPose& pose) const
{
    PointComputer* computer = Find(id);
    if (computer == nullptr) {
        return -1;
    }
    computer->GetExtrinsic(pose);
    return 1;
}

void PointComputerManager::GetAllLidarExtrinsics(QMap<QString, ExtrinsicPose>& poses)
{
    // Cleared first, so a busy lock returns an empty map.
    poses.clear();
    TimedLock lock(m_managerMutex, kManagerLockMs);
    if (!lock) {
        return;
    }
    for (auto& entry : m_computers) {
        ExtrinsicPose pose;
        entry.second->GetExtrinsic(pose);
        poses.insert(entry.first, pose);
    }
}

void PointComputerManager::ClearFrames()
{
    for (auto& entry : m_computers) {
        entry.second->ClearFrames();
    }
}

void PointComputerManager::GetWindowPointDetails(std::vector<PclPointDetail>& records)
{
    TimedLock lock(m_managerMutex, kManagerLockMs);
    // A busy lock returns with records as they were.
    if (!lock) {
        return;
    }
    WalkWindow(m_computers, m_integralFrameCount.load(),
               [&records](PointComputer& computer, int32_t k) {
                   computer.AppendWindowShownRecords(k, records);
               });
}

void PointComputerManager::GetWindowCloud(FrameCloudPoints& cloud)
{
    TimedLock lock(m_managerMutex, kManagerLockMs);
    if (!lock) {
        return;
    }
    WalkWindow(
        m_computers, m_integralFrameCount.load(),
        [&cloud](PointComputer& computer, int32_t k) { computer.AppendWindowCloud(k, cloud); });
}

void PointComputerManager::GetCalibratingCloud(const QString& id, FrameCloudPoints& cloud)
{
    // Cleared first, so an unknown id gives an empty cloud.
    cloud.clear();
    if (PointComputer* computer = Find(id)) {
        computer->GetCalibratingCloud(cloud);
    }
}

void PointComputerManager::GetEnabledLidarIds(QStringList& ids) const
{
    ids.clear();
    for (const auto& entry : m_computers) {
        if (entry.second->IsDisplayEnabled()) {
            ids.append(entry.first);
        }
    }
}

int PointComputerManager::UpdatePointsToSaver()
{
    if (m_computers.empty()) {
        // No sensors: nothing is handed to the recorder.
        return -1;
    }
    std::vector<PclPointDetail> records;
    const int32_t n = m_integralFrameCount.load();
    // Same frame-then-sensor order as WalkWindow, but with every record from AppendWindowRecords
    // and without taking the mutex.
    for (int32_t k = 0; k < n; ++k) {
        for (auto& entry : m_computers) {
            entry.second->AppendWindowRecords(k, records);
        }
    }
    if (m_recorder != nullptr) {
        m_recorder->SetLastFramePoints(records);
    }
    return 1;
}

void PointComputerManager::MsgUpdateSlidingWindowTimeoutHandle()
{
    for (auto& entry : m_computers) {
        // Each worker trims its own frame pool.
        entry.second->TrimFramePool();
    }
}

void PointComputerManager::MsgLidarProxyChangedHandle()
{
    if (m_proxyManager == nullptr) {
        return;
    }
    const QStringList ids = m_proxyManager->GetCodes();
    QStringList keys;
    for (const auto& entry : m_computers) {
        keys.append(entry.first);
    }
    // The same ids in the same order as the map's keys return early, with no ring reset and no
    // signal.
    if (ids == keys) {
        return;
    }
    {
        TimedLock lock(m_managerMutex, kManagerLockMs);
        // A busy lock returns with the map unchanged and without the ring reset or the room
        // signal.
        if (!lock) {
            return;
        }
        for (auto it = m_computers.begin(); it != m_computers.end();) {
            if (!ids.contains(it->first)) {
                // The removed computer's drops are kept before it is destroyed.
                m_packetsDroppedByRemoved += it->second->DroppedPackets();
                // Erasing destroys the computer, which waits for its worker's thread while the
                // lock is held.
                it = m_computers.erase(it);
            } else {
                ++it;
            }
        }
        for (const QString& id : ids) {
            if (m_computers.count(id) != 0) {
                continue;
            }
            auto computer = std::make_unique<PointComputer>(m_proxyManager->GetProxy(id));
            // Direct connections run the counting handlers in the thread where the computer emits
            // its relayed signals.
            connect(computer.get(), &PointComputer::MsgRecomputeFinished, this,
                    &PointComputerManager::MsgRecomputeFinishedHandle, Qt::DirectConnection);
            connect(computer.get(), &PointComputer::MsgGenerateCalibratingPointsFinished, this,
                    &PointComputerManager::MsgGenerateCalibratingPointsFinishedHandle,
                    Qt::DirectConnection);
            LidarColorCoding* coding = computer->GetColorCoding();
            // A new computer takes the stored ranges, mode, colours, window length and tag filter
            // before it joins the map.
            coding->SetDistanceColorRange(m_distanceMin, m_distanceMax);
            coding->SetHeightColorRange(m_heightMin, m_heightMax);
            coding->SetColorMode(m_colorMode);
            // An empty stored list is not pushed, so the worker keeps its own table.
            if (!m_lidarIdColors.empty()) {
                coding->SetLidarIdColors(m_lidarIdColors);
            }
            computer->SetIntegralFrameCount(m_integralFrameCount.load());
            computer->SetTagFilter(m_tagFilter);
            m_computers.emplace(id, std::move(computer));
        }
        // While sampling, the indices given at record start stay as they are.
        if (!IsSampling()) {
            GiveDeviceIndices();
        }
    }
    // The ring is reset after the lock is released.
    m_ring.Reset();
    // A frame holds at most kFrameRecordLimit records, and so points, of each sensor.
    emit MsgFrameRoomNeeded(static_cast<qulonglong>(ids.size()) *
                            PointComputerTask::kFrameRecordLimit);
}

void PointComputerManager::MsgLidarProxyExtrinsicChangedHandle()
{
    for (auto& entry : m_computers) {
        // Each worker rereads its pose.
        entry.second->ReloadExtrinsic();
    }
}
