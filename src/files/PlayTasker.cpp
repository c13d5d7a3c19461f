/*
 * Plays a recorded point file. The PointCloudFile reader indexes the file, and BuildDevices makes
 * one FileLidar decoder per device in its list. A timer in the tasker thread reads one frame per
 * tick, hands its packet records to the decoders by device index, and completes the frame once
 * every decoder has reported, so only one frame is in flight at a time. A completed frame is
 * published to m_ring for the windows; while recording, the same pass feeds its packets to the
 * recorder. GUI setters store their value in atomics for decoders built later, and apply it to the
 * existing decoders under a timed m_tableMutex lock.
 */
#include "files/PlayTasker.h"

#include <algorithm>
#include <cmath>

#include <QDebug>
#include <QThread>
#include <QTimer>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "core/StatusBarPrinter.h"
#include "core/TimedLock.h"
#include "core/ViewerCore.h"
#include "files/FileLidar.h"
#include "files/FileLidarComputer.h"
#include "files/PclSaver.h"
#include "files/PointCloudFile.h"
#include "points/LidarColorCoding.h"

namespace {

// A frame duration outside this range is damage; such a file plays at the recorder's 50 ms.
constexpr int32_t kMaxFrameDurationMs = 1000;

// Height 1 with width 0 leaves an unordered cloud of zero points.
void EmptyCloud(FrameCloudPoints& cloud)
{
    cloud.clear();
    cloud.width = 0;
    cloud.height = 1;
}

}  // namespace

// V10 files get their own layout; every other version is read with the V11 layout.
PlayTasker::PlayTasker(PointCloudFile* reader, VrkFileVersion version)
    : QObject(nullptr),
      m_reader(reader),
      m_version(version),
      m_layout(version == VrkFileVersion::V10 ? VrkLayout::V10 : VrkLayout::V11)
{
    // As a child, the reader is deleted with the tasker and moves threads with it.
    m_reader->setParent(this);
    connect(m_reader, &PointCloudFile::MsgInitFilePercent, this,
            &PlayTasker::MsgInitFilePercentHandle);
    // The recorder is taken only when a core exists; the recording and point-saving paths check
    // m_recorder before every use.
    if (ViewerCore* core = ViewerCore::GetInstance()) {
        m_recorder = core->GetPclSaver();
    }
}

PlayTasker::~PlayTasker()
{
    // The decoders quit and wait for their threads as they go.
    ReplaceDevices({}, {});
}

QString PlayTasker::VersionText() const
{
    return m_version == VrkFileVersion::V10 ? QStringLiteral("Ver:1.0.0.0")
                                            : QStringLiteral("Ver:1.1.0.0");
}

template <typename Fn>
void PlayTasker::ForEachLidar(Fn fn)
{
    // On a lock miss, fn reaches no decoder. The setters stored their atomics first, so decoders
    // built later get the new value, but the existing ones keep the old value.
    TimedLock lock(m_tableMutex, kTableLockMs);
    if (!lock) {
        return;
    }
    for (const std::unique_ptr<FileLidar>& lidar : m_table) {
        if (lidar != nullptr) {
            fn(*lidar);
        }
    }
}

bool PlayTasker::Open(const QString& path)
{
    m_reader->SetFileName(path);
    m_reader->CloseFile();
    if (!m_reader->OpenFile()) {
        return false;
    }
    // Playback restarts at frame 0, and -1 means no frame is marked unreadable.
    m_nextFrame.store(0);
    m_unreadableFrame.store(-1);
    // In the tasker's own thread the old decoders can be destroyed right away.
    if (QThread::currentThread() == thread()) {
        ReplaceDevices({}, {});
    } else {
        // The decoders live in the tasker thread and are deleted there, after any report of
        // theirs that is still on its way.
        DeviceTable old;
        {
            QMutexLocker lock(&m_tableMutex);
            old.swap(m_table);
            m_devices.clear();
        }
        // The queued lambda holds the old table, so the decoders are destroyed when the lambda
        // runs in the tasker thread.
        auto doomed = std::make_shared<DeviceTable>(std::move(old));
        QMetaObject::invokeMethod(
            this,
            [this, doomed]() {
                // These are the same resets that ReplaceDevices does, made in the thread that owns
                // this state.
                doomed->clear();
                m_loggedDroppedRecords = 0;
                m_decoderCount = 0;
                m_frameInFlight = false;
                m_finishedDevices = 0;
            },
            Qt::QueuedConnection);
    }
    StatusBarPrinter::PrintLabel1(QStringLiteral("points: 0"));
    StatusBarPrinter::PrintLabel2(QStringLiteral("  ") + path + QStringLiteral("  ") +
                                  VersionText());
    return true;
}

void PlayTasker::ReplaceDevices(DeviceTable table, std::vector<VrkDeviceInfo> devices)
{
    // m_decoderCount is the number of reports CompleteFrame waits for, so only filled slots count.
    // A table of 3 slots with one slot empty gives 2.
    int32_t count = 0;
    for (const std::unique_ptr<FileLidar>& lidar : table) {
        count += lidar != nullptr ? 1 : 0;
    }
    {
        // The lock is held only for the swap; the old decoders are destroyed after it is released.
        QMutexLocker lock(&m_tableMutex);
        m_table.swap(table);
        m_devices.swap(devices);
    }
    m_decoderCount = count;
    m_frameInFlight = false;
    m_finishedDevices = 0;
    m_loggedDroppedRecords = 0;
    // table now holds the old decoders, which go here, outside the lock.
}

void PlayTasker::MsgInitFileHandle()
{
    m_reader->Parse();
}

void PlayTasker::MsgInitFilePercentHandle(int percent)
{
    // Values up to 100 are progress. A larger value marks the end of parsing: the devices are
    // built, then the value is passed on unchanged.
    if (percent <= 100) {
        emit MsgInitFilePercent(percent);
        return;
    }
    BuildDevices();
    // The frame count and interval are taken only when the file has devices. For example, a
    // duration of 100 plays at 100 ms, while 0 or 1500 plays at kDefaultIntervalMs.
    if (m_decoderCount > 0 || !m_devices.empty()) {
        m_frameCount.store(m_reader->GetFrameCount());
        const int32_t duration = m_reader->GetFrameDuration();
        m_playInterval.store(duration > 0 && duration <= kMaxFrameDurationMs ? duration
                                                                             : kDefaultIntervalMs);
    }
    emit MsgInitFilePercent(percent);
}

void PlayTasker::BuildDevices()
{
    std::vector<VrkDeviceInfo> devices = m_reader->GetDeviceList();
    // The table has one slot per listed device. A device whose index is out of range, or whose
    // slot is already filled, gets no decoder: the indices 0 and 5 in a list of two fill only slot
    // 0.
    DeviceTable table(devices.size());
    for (const VrkDeviceInfo& info : devices) {
        const size_t index = info.deviceIndex;
        if (index >= table.size() || table[index] != nullptr) {
            continue;
        }
        // Each new decoder starts from the latest stored settings, with a window of at least 1
        // frame.
        auto lidar = std::make_unique<FileLidar>(info, static_cast<int>(m_version));
        connect(lidar.get(), &FileLidar::MsgAllDataComputeFinished, this,
                &PlayTasker::MsgAllDataComputeFinishedHandle);
        lidar->SetColorMode(m_colorMode.load());
        lidar->GetColorCoding()->SetDistanceColorRange(m_distanceMin.load(), m_distanceMax.load());
        lidar->GetColorCoding()->SetHeightColorRange(m_elevationMin.load(), m_elevationMax.load());
        lidar->SetIntegralFrameCount(std::max(1, m_integralFrameCount.load()));
        lidar->SetTagFilter(m_tagFilter.load());
        table[index] = std::move(lidar);
    }
    ReplaceDevices(std::move(table), std::move(devices));
}

void PlayTasker::MsgSetPlayStateHandle(bool is_play)
{
    // The timer is made lazily on the first play state change and takes the interval stored at
    // that moment. Later speed changes set its interval directly.
    if (m_playTimer == nullptr) {
        m_playTimer = new QTimer(this);
        m_playTimer->setTimerType(Qt::PreciseTimer);
        m_playTimer->setInterval(m_playInterval.load());
        connect(m_playTimer, &QTimer::timeout, this, &PlayTasker::PlayTimeoutHandle);
    }
    if (is_play) {
        m_playTimer->start();
        if (m_recorder != nullptr) {
            // The recorder gets the device list at every play start.
            m_recorder->SetDeviceInfoList(m_devices);
        }
    } else {
        m_playTimer->stop();
        LogDropsWhenGrown();
    }
    m_playing.store(is_play);
}

void PlayTasker::MsgChangePlaySpeedHandle(float times)
{
    // The numerator is the recorder's frame time whatever the file says; a speed that gives no
    // positive interval is refused.
    const float quotient = static_cast<float>(kDefaultIntervalMs) / times;
    // With the recorder's 50 ms, a speed of 2 gives 25 ms and 0.5 gives 100 ms. A speed of 100
    // gives 0.5 and is refused, as are zero, negative and NaN speeds, and any speed giving more
    // than 60000 ms.
    if (!(times > 0.0f) || !(quotient >= 1.0f && quotient <= 60000.0f)) {
        return;
    }
    // The quotient is truncated, so a speed of 3 gives 16 ms.
    const int32_t interval = static_cast<int32_t>(quotient);
    m_playInterval.store(interval);
    if (m_playTimer == nullptr) {
        return;
    }
    if (m_playTimer->isActive()) {
        m_playTimer->stop();
        m_playTimer->setInterval(interval);
        m_playTimer->start();
    } else {
        m_playTimer->setInterval(interval);
    }
}

// This pauses or resumes only the timer; m_playing is left as it is.
void PlayTasker::MsgSetPlayTimerStateHandle(bool is_play)
{
    if (m_playTimer == nullptr) {
        return;
    }
    if (is_play && !m_playTimer->isActive()) {
        m_playTimer->start();
    } else if (!is_play && m_playTimer->isActive()) {
        m_playTimer->stop();
    }
}

void PlayTasker::PlayTimeoutHandle()
{
    if (!m_playing.load()) {
        return;
    }
    // A tick that arrives while the decoders still work on the previous frame is counted and
    // skipped. No frame is skipped, so playback runs slower instead.
    if (m_frameInFlight) {
        m_droppedTicks.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // At the end, the timer stops and MsgPlayFinished is emitted once.
    if (m_nextFrame.load() >= m_frameCount.load()) {
        m_playTimer->stop();
        LogDropsWhenGrown();
        emit MsgPlayFinished();
        return;
    }
    // A tick always plays forward and never recomputes.
    m_recomputeMode = false;
    if (DispatchFrame() == 1) {
        // A good read after an unreadable frame brings back the normal label.
        if (m_unreadableFrame.exchange(-1) >= 0) {
            StatusBarPrinter::PrintLabel2(PlaybackLabelText());
        }
        return;
    }
    // The file no longer holds this frame whole (it was cut after it was indexed): every tick
    // would read it again and the view would stand still. Playback ends as at the last frame.
    m_playTimer->stop();
    // The frame that failed is kept for the label.
    m_unreadableFrame.store(m_nextFrame.load());
    StatusBarPrinter::PrintLabel2(PlaybackLabelText());
    LogDropsWhenGrown();
    emit MsgPlayFinished();
}

void PlayTasker::MsgComputeFrameHandle(int frame_index)
{
    // An out-of-range index, or a frame already in flight, is answered at once with a publish that
    // adds no points, so the caller still gets its finish signal.
    if (frame_index < 0 || frame_index >= m_frameCount.load() || m_frameInFlight) {
        PublishFrame(false);
        emit MsgRecomputeFrameFinished(frame_index);
        return;
    }
    const int32_t previousNext = m_nextFrame.load();
    // The recompute window length later sets m_windowStart in CompleteFrame.
    m_recomputeLength = std::max(1, m_integralFrameCount.load());
    m_nextFrame.store(frame_index);
    m_recomputeMode = true;
    if (DispatchFrame() != 1) {
        // Answered at once, so that the player's sequence goes on.
        m_nextFrame.store(previousNext);
        m_recomputeMode = false;
        PublishFrame(false);
        emit MsgRecomputeFrameFinished(frame_index);
    }
}

// Returns 1 once the frame is read and handed to the decoders, or -1 for a negative index or a
// failed read. On -1 no in-flight state has changed.
int PlayTasker::DispatchFrame()
{
    const int32_t frame = m_nextFrame.load();
    if (frame < 0 || m_reader->ReadFrame(static_cast<uint32_t>(frame), &m_frameBytes) != 1) {
        return -1;
    }
    // This is set before any record is handed over, because a decoder report that finds no frame
    // in flight is ignored.
    m_frameInFlight = true;
    m_finishedDevices = 0;
    for (const std::unique_ptr<FileLidar>& lidar : m_table) {
        if (lidar != nullptr) {
            lidar->SetComputeState(true);
        }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_frameBytes.constData());
    WalkVrkPacketRecords(bytes, static_cast<size_t>(m_frameBytes.size()), m_layout,
                         [this](const uint8_t* record, size_t size, uint8_t index) {
                             // A record whose index is past the table, or whose slot has no
                             // decoder, is skipped.
                             if (index < m_table.size() && m_table[index] != nullptr) {
                                 m_table[index]->WriteRawData(record, static_cast<int>(size));
                             }
                         });
    for (const std::unique_ptr<FileLidar>& lidar : m_table) {
        if (lidar != nullptr) {
            lidar->SetComputeState(false);
        }
    }
    if (m_decoderCount == 0) {
        // Nobody will report this frame.
        CompleteFrame();
    }
    return 1;
}

void PlayTasker::MsgAllDataComputeFinishedHandle()
{
    // Reports that arrive outside a frame in flight are ignored, for example ones still on their
    // way after the devices were replaced.
    if (!m_frameInFlight) {
        return;
    }
    ++m_finishedDevices;
    // With 3 decoders, the third report completes the frame.
    if (m_finishedDevices >= m_decoderCount) {
        CompleteFrame();
    }
}

void PlayTasker::CompleteFrame()
{
    const int32_t frame = m_nextFrame.load();
    const bool recompute = m_recomputeMode;
    bool publish = false;
    // A recompute finishes the decoders without the recorder and always advances, even while
    // paused; it never touches a recording.
    if (recompute) {
        for (const std::unique_ptr<FileLidar>& lidar : m_table) {
            if (lidar != nullptr) {
                lidar->FinishFrame(nullptr);
            }
        }
        m_nextFrame.store(frame + 1);
        publish = true;
    } else {
        // The payload is cleared first, the decoders add this frame's packets, and SaveFrame comes
        // last, so exactly one frame's packets are saved.
        FramePacketRecorder* recorder = m_recording.load() ? m_recorder : nullptr;
        if (recorder != nullptr) {
            recorder->ClearFramePackets();
        }
        for (const std::unique_ptr<FileLidar>& lidar : m_table) {
            if (lidar != nullptr) {
                lidar->FinishFrame(recorder);
            }
        }
        if (recorder != nullptr) {
            recorder->SaveFrame();
            ++m_recordedFrames;
            PrintRecordTime();
        }
        // A frame that was in flight when play stopped has entered the windows but is not
        // shown; it is read again when play resumes.
        if (m_playing.load()) {
            m_nextFrame.store(frame + 1);
            publish = true;
        }
    }
    // This uses the length from the last recompute and never goes below 0: a next frame of 3 with
    // a length of 5 gives 0.
    m_windowStart.store(std::max(0, m_nextFrame.load() - m_recomputeLength));
    // Drops are checked once every kDropLogFrames completed frames.
    if (++m_framesSinceDropLog >= kDropLogFrames) {
        m_framesSinceDropLog = 0;
        LogDropsWhenGrown();
    }
    // The in-flight flag is cleared before the signals, so a handler that asks for another frame
    // at once is not refused as busy.
    m_frameInFlight = false;
    m_finishedDevices = 0;
    m_recomputeMode = false;
    // A paused play frame is not published.
    if (!publish) {
        return;
    }
    PublishFrame(true);
    if (recompute) {
        emit MsgRecomputeFrameFinished(frame);
    } else {
        emit MsgFrameChanged(frame);
        emit MsgUpdatePoints();
    }
}

void PlayTasker::LogDropsWhenGrown()
{
    uint64_t records = 0;
    for (const std::unique_ptr<FileLidar>& lidar : m_table) {
        if (lidar != nullptr) {
            records += lidar->GetDroppedRecordCount();
        }
    }
    // A log line is written only when the summed count has changed since the last one;
    // ReplaceDevices sets the baseline back to 0.
    if (records == m_loggedDroppedRecords) {
        return;
    }
    m_loggedDroppedRecords = records;
    qWarning().nospace() << "recorded points: dropped so far " << records
                         << " packet records on full frames of " << m_reader->GetFileName()
                         << " (neither shown nor recorded again)";
}

QString PlayTasker::PlaybackLabelText() const
{
    const int32_t frame = m_unreadableFrame.load();
    if (frame >= 0) {
        return QStringLiteral("  Playback stopped: frame %1 of %2 can no longer be read whole")
            .arg(frame + 1)
            .arg(m_reader->GetFileName());
    }
    return QStringLiteral("  ") + m_reader->GetFileName() + QStringLiteral("  ") + VersionText();
}

void PlayTasker::PrintRecordTime()
{
    // The record time assumes 50 ms per recorded frame whatever the play speed: 75000 frames give
    // 3750 s, shown as "01:02:30".
    const int64_t s = static_cast<int64_t>(m_recordedFrames.load()) * 50 / 1000;
    StatusBarPrinter::PrintLabel2(QStringLiteral("  Record time: %1:%2:%3")
                                      .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                                      .arg(s % 60, 2, 10, QLatin1Char('0')));
}

void PlayTasker::PublishFrame(bool fill)
{
    m_ring.Publish([this, fill](FrameCloudPoints& cloud) {
        // With fill false the slot is published without points from the decoders.
        if (!fill) {
            return;
        }
        for (const std::unique_ptr<FileLidar>& lidar : m_table) {
            if (lidar != nullptr) {
                lidar->AppendCurrentCloud(cloud);
            }
        }
    });
}

int PlayTasker::TakeFrameCloud(FrameCloud& cloud, int& slot)
{
    return m_ring.TakeFrameCloud(cloud, slot);
}

void PlayTasker::ReleaseFrameCloud(int slot)
{
    m_ring.ReleaseFrameCloud(slot);
}

void PlayTasker::SetIntegralFrameCount(int frames)
{
    // The value is clamped, so 0 gives a window of 1 frame.
    const int32_t length = std::clamp<int32_t>(frames, 1, FileLidarComputer::kMaxWindowLength);
    m_integralFrameCount.store(length);
    ForEachLidar([&](FileLidar& lidar) { lidar.SetIntegralFrameCount(length); });
}

void PlayTasker::ClearFrames()
{
    ForEachLidar([&](FileLidar& lidar) { lidar.ClearFrames(); });
}

void PlayTasker::SetColorMode(int mode)
{
    m_colorMode.store(mode);
    ForEachLidar([&](FileLidar& lidar) { lidar.SetColorMode(mode); });
}

void PlayTasker::SetTagFilter(int mask)
{
    m_tagFilter.store(mask);
    ForEachLidar([&](FileLidar& lidar) { lidar.SetTagFilter(mask); });
}

void PlayTasker::SetDistanceRange(float minimum, float maximum)
{
    m_distanceMin.store(minimum);
    m_distanceMax.store(maximum);
    ForEachLidar(
        [&](FileLidar& lidar) { lidar.GetColorCoding()->SetDistanceColorRange(minimum, maximum); });
}

void PlayTasker::SetElevationRange(float minimum, float maximum)
{
    m_elevationMin.store(minimum);
    m_elevationMax.store(maximum);
    ForEachLidar(
        [&](FileLidar& lidar) { lidar.GetColorCoding()->SetHeightColorRange(minimum, maximum); });
}

void PlayTasker::SetLidarIdColors(const std::vector<RgbColor>& colors)
{
    std::vector<ColorRgb> table;
    table.reserve(colors.size());
    // The colors are converted one entry at a time, in order.
    for (const RgbColor& c : colors) {
        table.push_back({c.r, c.g, c.b});
    }
    ForEachLidar([&](FileLidar& lidar) { lidar.GetColorCoding()->SetLidarIdColors(table); });
}

void PlayTasker::SetLidarDisplayEnabled(int index, bool on)
{
    TimedLock lock(m_tableMutex, kTableLockMs);
    // A lock miss, a negative or too large index, or an empty slot leaves every decoder unchanged.
    if (!lock || index < 0 || static_cast<size_t>(index) >= m_table.size() ||
        m_table[static_cast<size_t>(index)] == nullptr) {
        return;
    }
    m_table[static_cast<size_t>(index)]->SetDisplayEnabled(on);
}

bool PlayTasker::IsLidarDisplayEnabled(int index)
{
    TimedLock lock(m_tableMutex, kTableLockMs);
    // A lock miss also answers false.
    if (!lock || index < 0 || static_cast<size_t>(index) >= m_table.size() ||
        m_table[static_cast<size_t>(index)] == nullptr) {
        return false;
    }
    return m_table[static_cast<size_t>(index)]->IsDisplayEnabled();
}

void PlayTasker::SetHighlightedLidars(const QStringList& codes)
{
    ForEachLidar([&](FileLidar& lidar) {
        // An empty list highlights every decoder; otherwise a decoder is highlighted only when its
        // broadcast code is listed.
        lidar.SetHighlighted(codes.isEmpty() || codes.contains(lidar.GetBroadcastCode()));
    });
}

void PlayTasker::AppendCurrentPoints(std::vector<PclPointDetail>* records)
{
    TimedLock lock(m_tableMutex, kTableLockMs);
    if (!lock || records == nullptr) {
        return;
    }
    for (const std::unique_ptr<FileLidar>& lidar : m_table) {
        if (lidar != nullptr) {
            lidar->AppendCurrentPoints(records);
        }
    }
}

void PlayTasker::AppendCurrentClouds(const FrameCloud& cloud)
{
    TimedLock lock(m_tableMutex, kTableLockMs);
    if (!lock || cloud == nullptr) {
        return;
    }
    for (const std::unique_ptr<FileLidar>& lidar : m_table) {
        if (lidar != nullptr) {
            lidar->AppendCurrentCloud(*cloud);
        }
    }
}

void PlayTasker::GetWindowCloud(const FrameCloud& cloud)
{
    if (cloud == nullptr) {
        return;
    }
    // The cloud is emptied before the lock is tried, so a lock miss gives an empty cloud, never
    // stale points.
    EmptyCloud(*cloud);
    TimedLock lock(m_tableMutex, kTableLockMs);
    if (!lock) {
        return;
    }
    const int32_t length = std::max(1, m_integralFrameCount.load());
    // Points are gathered window position by window position: with decoders A and B and a length
    // of 2, the order is A0, B0, A1, B1.
    for (int32_t i = 0; i < length; ++i) {
        for (const std::unique_ptr<FileLidar>& lidar : m_table) {
            if (lidar != nullptr) {
                lidar->AppendWindowFrameCloud(i, *cloud);
            }
        }
    }
}

void PlayTasker::GetWindowPointDetails(std::vector<PclPointDetail>* records)
{
    if (records == nullptr) {
        return;
    }
    // The records are cleared before the lock is tried, so a lock miss gives an empty list.
    records->clear();
    TimedLock lock(m_tableMutex, kTableLockMs);
    if (!lock) {
        return;
    }
    const int32_t length = std::max(1, m_integralFrameCount.load());
    for (int32_t i = 0; i < length; ++i) {
        for (const std::unique_ptr<FileLidar>& lidar : m_table) {
            if (lidar != nullptr) {
                lidar->AppendWindowFrameDetails(i, records);
            }
        }
    }
}

void PlayTasker::UpdatePointsToSaver()
{
    std::vector<PclPointDetail> records;
    {
        TimedLock lock(m_tableMutex, kTableLockMs);
        if (!lock) {
            return;
        }
        const int32_t length = std::max(1, m_integralFrameCount.load());
        for (int32_t i = 0; i < length; ++i) {
            for (const std::unique_ptr<FileLidar>& lidar : m_table) {
                if (lidar != nullptr) {
                    lidar->AppendWindowFramePoints(i, &records);
                }
            }
        }
    }
    // The points are handed over after the lock is released. A lock miss returns early, and the
    // recorder keeps its previous points.
    if (m_recorder != nullptr) {
        m_recorder->SetLastFramePoints(records);
    }
}

void PlayTasker::GetDeviceInfoList(std::vector<VrkDeviceInfo>* devices)
{
    if (devices == nullptr) {
        return;
    }
    TimedLock lock(m_tableMutex, kTableLockMs);
    // On a lock miss, *devices is left as it was.
    if (lock) {
        *devices = m_devices;
    }
}

void PlayTasker::SetRecordState(bool on)
{
    // The recorder gets the current device list before m_recording turns on, so the first recorded
    // frame's header uses this list. When stopping, m_recording goes off before FinishRecording,
    // so CompleteFrame hands over no further frames.
    if (on) {
        m_recordedFrames.store(0);
        StatusBarPrinter::PrintLabel2(QStringLiteral("  Record time: 00:00:00"));
        std::vector<VrkDeviceInfo> devices;
        GetDeviceInfoList(&devices);
        if (m_recorder != nullptr) {
            m_recorder->SetDeviceInfoList(devices);
        }
        m_recording.store(true);
        return;
    }
    m_recording.store(false);
    StatusBarPrinter::PrintLabel2(PlaybackLabelText());
    if (m_recorder != nullptr) {
        m_recorder->FinishRecording();
    }
}

uint64_t PlayTasker::GetDroppedRecordCount()
{
    uint64_t count = 0;
    TimedLock lock(m_tableMutex, kTableLockMs);
    // A lock miss answers 0.
    if (!lock) {
        return count;
    }
    for (const std::unique_ptr<FileLidar>& lidar : m_table) {
        if (lidar != nullptr) {
            count += lidar->GetDroppedRecordCount();
        }
    }
    return count;
}
