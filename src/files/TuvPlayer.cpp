/*
 * Checking a file's version replaces the tasker. MakeTasker stops the tasker thread, whose finish
 * deletes the old tasker, and drops queued reports. It then makes the new version's tasker, wires
 * it, restarts the thread and pushes the remembered settings. A recompute sequence runs as a
 * request-and-answer chain: SeekToFrame asks for one frame, and each matching
 * MsgRecoputeFrameFinishedHandle asks for the next until the window's frames are done. The play
 * timer is paused for the chain and resumed after it. Only the first player built gets a tasker
 * thread; any later one returns -1 from CheckFileVersion and forwards nothing.
 */
#include "files/TuvPlayer.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QThread>

#include "files/FileLidarComputer.h"
#include "files/PlayTasker.h"
#include "files/VrkVer10Tasker.h"
#include "files/VrkVer11Tasker.h"
#include "files/vrk_format.h"

namespace {

// Set by the first player constructed and cleared only by that player's destructor; later players
// never replace it.
TuvPlayer* s_instance = nullptr;

}  // namespace

TuvPlayer::TuvPlayer() : QObject(nullptr)
{
    // A second player keeps no thread, so CheckFileVersion returns -1 for it and it never gets a
    // tasker.
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    // Created but not started; MakeTasker starts it once a tasker has been moved into it.
    m_taskerThread = new QThread();
    m_taskerThread->setObjectName(QStringLiteral("TuvPlayer tasker"));
}

TuvPlayer::~TuvPlayer()
{
    if (m_taskerThread != nullptr) {
        if (m_taskerThread->isRunning()) {
            // The tasker goes with the thread's finish.
            m_taskerThread->quit();
            m_taskerThread->wait();
        } else {
            // The thread is not running, so no finish will delete the tasker and it is deleted
            // here.
            delete m_tasker;
        }
        m_tasker = nullptr;
        delete m_taskerThread;
    }
    // Only the player that holds the instance clears it, so destroying a second player leaves the
    // first reachable.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

TuvPlayer* TuvPlayer::GetInstance()
{
    return s_instance;
}

int TuvPlayer::CheckFileVersion(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -2;
    }
    // Reads at most the signature's size; a shorter file gives a shorter head, which is passed on
    // with its real length.
    const QByteArray head = file.read(static_cast<qint64>(kVrkSignatureTextSize));
    file.close();
    // m_version is overwritten even for unknown content, while the current tasker stays.
    m_version = static_cast<int>(RecogniseVrkVersion(
        reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size())));
    if (m_version == static_cast<int>(VrkFileVersion::Unknown)) {
        return -1;
    }
    // Checked after the version, so a player without a thread still records the version but makes
    // no tasker.
    if (m_taskerThread == nullptr) {
        return -1;
    }
    // Every successful check makes a fresh tasker, even when the version is the same as before.
    MakeTasker(m_version);
    return 1;
}

void TuvPlayer::MakeTasker(int version)
{
    // Quitting the running thread lets its finish delete the old tasker; the thread is started
    // again below for the new one.
    if (m_taskerThread->isRunning()) {
        m_taskerThread->quit();
        m_taskerThread->wait();
    } else if (m_tasker != nullptr) {
        delete m_tasker;
    }
    m_tasker = nullptr;
    // Reports of the old tasker that still wait in the queue would be taken for the new one's;
    // the player's slots are reached from its tasker only.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // A sequence of the old tasker will never be answered.
    m_isRecomputing = false;
    m_recomputedCount = 0;
    m_framesToRecompute = 0;
    m_recomputeStartFrame = 0;
    m_awaitedFrame = -1;
    // With this flag off, MsgFrameChangedHandle drops frame changes until Play or the end of a
    // recompute sequence sets it again.
    m_timerRunning = false;

    // Any version other than V10 gets the version 1.1 tasker; CheckFileVersion calls this only for
    // a recognised version.
    if (version == static_cast<int>(VrkFileVersion::V10)) {
        m_tasker = new VrkVer10Tasker();
    } else {
        m_tasker = new VrkVer11Tasker();
    }
    // Moved before the thread starts, so its queued slots run in the tasker thread.
    m_tasker->moveToThread(m_taskerThread);
    // Ties the tasker's lifetime to the thread; every quit in this class relies on this to delete
    // it.
    connect(m_taskerThread, &QThread::finished, m_tasker, &QObject::deleteLater);

    // These five requests are queued so they run in the tasker thread; the tasker's five reports
    // below come back queued to this object's thread.
    connect(this, &TuvPlayer::MsgSetPlayState, m_tasker, &PlayTasker::MsgSetPlayStateHandle,
            Qt::QueuedConnection);
    connect(this, &TuvPlayer::MsgInitFile, m_tasker, &PlayTasker::MsgInitFileHandle,
            Qt::QueuedConnection);
    connect(this, &TuvPlayer::MsgChangePlaySpeed, m_tasker, &PlayTasker::MsgChangePlaySpeedHandle,
            Qt::QueuedConnection);
    connect(this, &TuvPlayer::MsgSetPlayTimerState, m_tasker,
            &PlayTasker::MsgSetPlayTimerStateHandle, Qt::QueuedConnection);
    connect(this, &TuvPlayer::MsgRecomputeFrame, m_tasker, &PlayTasker::MsgComputeFrameHandle,
            Qt::QueuedConnection);

    connect(m_tasker, &PlayTasker::MsgUpdatePoints, this, &TuvPlayer::MsgUpdatePclHandle,
            Qt::QueuedConnection);
    connect(m_tasker, &PlayTasker::MsgInitFilePercent, this, &TuvPlayer::MsgInitFilePercentHandle,
            Qt::QueuedConnection);
    connect(m_tasker, &PlayTasker::MsgFrameChanged, this, &TuvPlayer::MsgFrameChangedHandle,
            Qt::QueuedConnection);
    connect(m_tasker, &PlayTasker::MsgPlayFinished, this, &TuvPlayer::MsgPlayFinished,
            Qt::QueuedConnection);
    connect(m_tasker, &PlayTasker::MsgRecomputeFrameFinished, this,
            &TuvPlayer::MsgRecoputeFrameFinishedHandle, Qt::QueuedConnection);

    m_taskerThread->start(QThread::currentThread()->priority());

    // Settings are kept in members so a new tasker starts with the ones set before it; these are
    // direct calls from this thread.
    m_tasker->SetDistanceRange(m_distanceMin, m_distanceMax);
    m_tasker->SetElevationRange(m_elevationMin, m_elevationMax);
    m_tasker->SetColorMode(m_colorMode);
    m_tasker->SetTagFilter(m_tagFilter);
}

bool TuvPlayer::OpenFile(const QString& path)
{
    // Uses the tasker made by the last successful CheckFileVersion; the name is kept only when
    // opening succeeds.
    if (m_tasker == nullptr || !m_tasker->Open(path)) {
        return false;
    }
    m_fileName = path;
    return true;
}

void TuvPlayer::InitFile()
{
    emit MsgInitFile();
}

void TuvPlayer::Play()
{
    emit MsgSetPlayState(true);
    // m_isPlaying tells a recompute sequence whether to resume the play timer when it ends.
    m_isPlaying = true;
    m_timerRunning = true;
}

void TuvPlayer::Pause()
{
    emit MsgSetPlayState(false);
    m_isPlaying = false;
    m_timerRunning = false;
}

void TuvPlayer::SetPlaySpeed(float speed)
{
    emit MsgChangePlaySpeed(speed);
}

void TuvPlayer::SetIntegralFrameCount(int frames)
{
    // The tasker gets the raw count, while m_integralFrameCount keeps it clamped to
    // 1..kMaxWindowLength (0 is kept as 1); the clamped value sets how many frames a recompute
    // sequence asks for.
    if (m_tasker == nullptr || m_isRecomputing) {
        return;
    }
    m_tasker->SetIntegralFrameCount(frames);
    m_integralFrameCount = std::clamp(frames, 1, FileLidarComputer::kMaxWindowLength);
}

void TuvPlayer::SeekToFrame(int frame, bool force)
{
    // A forced seek restarts the sequence mid-chain; answers to the abandoned chain then fail the
    // m_awaitedFrame test.
    if (m_isRecomputing && !force) {
        return;
    }
    // The window's frames are asked for one after another: a window of 3 from frame 10 asks for
    // frames 10, 11 and 12.
    m_framesToRecompute = m_integralFrameCount;
    m_isRecomputing = true;
    m_recomputedCount = 0;
    m_recomputeStartFrame = frame;
    // Only the timer stops; m_isPlaying stays true so that the end of the sequence resumes play.
    if (m_isPlaying && m_tasker != nullptr) {
        m_timerRunning = false;
        m_tasker->SetPlaying(false);
        emit MsgSetPlayTimerState(false);
    }
    if (m_tasker == nullptr) {
        // Nobody would answer the sequence.
        m_isRecomputing = false;
        return;
    }
    // The chain continues only on an answer for exactly this frame.
    m_awaitedFrame = frame;
    emit MsgRecomputeFrame(frame);
}

void TuvPlayer::Recompute()
{
    if (m_tasker == nullptr || m_isRecomputing) {
        return;
    }
    // Rebuilds the window starting at the tasker's current frame.
    SeekToFrame(m_tasker->GetCurrentFrameIndex(), false);
}

void TuvPlayer::MsgRecoputeFrameFinishedHandle(int frame_index)
{
    // An answer to a sequence that a forced seek replaced is not this sequence's.
    if (!m_isRecomputing || frame_index != m_awaitedFrame) {
        return;
    }
    // An answer for the start frame counts as the first, so the counter restarts at 1 instead of
    // growing.
    if (frame_index == m_recomputeStartFrame) {
        m_recomputedCount = 1;
    } else {
        ++m_recomputedCount;
    }
    emit MsgUpdateRecomputePoints(m_recomputedCount);
    // With 3 frames from 10: answer 10 sets 1 and asks for 11, answer 11 sets 2 and asks for 12,
    // and answer 12 sets 3 and ends the sequence.
    if (m_recomputedCount < m_framesToRecompute) {
        m_awaitedFrame = frame_index + 1;
        emit MsgRecomputeFrame(m_awaitedFrame);
        return;
    }
    // The play timer comes back only if playback was on when the sequence paused it.
    m_isRecomputing = false;
    if (m_isPlaying && m_tasker != nullptr) {
        m_timerRunning = true;
        m_tasker->SetPlaying(true);
        emit MsgSetPlayTimerState(true);
    }
}

void TuvPlayer::MsgUpdatePclHandle()
{
    emit MsgUpdatePointFrame();
}

void TuvPlayer::MsgFrameChangedHandle(int frame)
{
    // Frame changes while paused or during a recompute sequence are dropped, so a window being
    // rebuilt is not reported as playback progress.
    if (m_timerRunning) {
        emit MsgFrameChagned(frame);
    }
}

void TuvPlayer::MsgInitFilePercentHandle(int percent)
{
    emit MsgInitFilePercent(percent);
    // Above 100 the devices are ready, so listeners of the lidar set are told too; -1 and 1 to 100
    // are only passed on.
    if (percent > 100) {
        emit MsgVrkLidarChanged();
    }
}

int TuvPlayer::GetFrameCount() const
{
    return m_tasker != nullptr ? m_tasker->GetFrameCount() : -1;
}

int TuvPlayer::GetCurrentFrameIndex() const
{
    return m_tasker != nullptr ? m_tasker->GetCurrentFrameIndex() : -1;
}

int TuvPlayer::TakeFrameCloud(FrameCloud& cloud, int& slot)
{
    return m_tasker != nullptr ? m_tasker->TakeFrameCloud(cloud, slot) : -1;
}

void TuvPlayer::ReleaseFrameCloud(int slot)
{
    if (m_tasker != nullptr) {
        m_tasker->ReleaseFrameCloud(slot);
    }
}

void TuvPlayer::GetWindowPointDetails(std::vector<PclPointDetail>& records)
{
    if (m_tasker != nullptr) {
        // The tasker takes pointers, and the caller's vectors are filled in place.
        m_tasker->GetWindowPointDetails(&records);
    }
}

void TuvPlayer::GetWindowCloud(const FrameCloud& cloud)
{
    if (m_tasker != nullptr) {
        m_tasker->GetWindowCloud(cloud);
    }
}

void TuvPlayer::GetDeviceInfoList(std::vector<VrkDeviceInfo>& devices)
{
    if (m_tasker != nullptr) {
        m_tasker->GetDeviceInfoList(&devices);
    }
}

bool TuvPlayer::IsLidarDisplayEnabled(int index)
{
    return m_tasker != nullptr && m_tasker->IsLidarDisplayEnabled(index);
}

void TuvPlayer::SetLidarDisplayEnabled(int index, bool enabled)
{
    if (m_tasker == nullptr) {
        return;
    }
    m_tasker->SetLidarDisplayEnabled(index, enabled);
    // Emitted after the tasker has changed the device's state, so listeners read the new state.
    emit MsgVrkLidarChanged();
}

void TuvPlayer::SetHighlightedLidars(const QStringList& codes)
{
    if (m_tasker != nullptr) {
        m_tasker->SetHighlightedLidars(codes);
    }
}

void TuvPlayer::SetRecordState(bool on)
{
    if (m_tasker != nullptr) {
        m_tasker->SetRecordState(on);
    }
}

void TuvPlayer::UpdatePointsToSaver()
{
    if (m_tasker != nullptr) {
        m_tasker->UpdatePointsToSaver();
    }
}

void TuvPlayer::SetDistanceRange(float minimum, float maximum)
{
    // Stored even without a tasker, so the next one MakeTasker builds starts with this range.
    m_distanceMin = minimum;
    m_distanceMax = maximum;
    if (m_tasker != nullptr) {
        m_tasker->SetDistanceRange(minimum, maximum);
    }
}

void TuvPlayer::SetElevationRange(float minimum, float maximum)
{
    m_elevationMin = minimum;
    m_elevationMax = maximum;
    if (m_tasker != nullptr) {
        m_tasker->SetElevationRange(minimum, maximum);
    }
}

void TuvPlayer::SetColorMode(int mode)
{
    if (m_tasker != nullptr) {
        m_tasker->SetColorMode(mode);
    }
    m_colorMode = mode;
}

void TuvPlayer::SetTagFilter(uint8_t mask)
{
    if (m_tasker != nullptr) {
        m_tasker->SetTagFilter(mask);
    }
    m_tagFilter = mask;
}

void TuvPlayer::SetLidarIdColors(const std::vector<RgbColor>& colors)
{
    if (m_tasker != nullptr) {
        m_tasker->SetLidarIdColors(colors);
    }
}

void TuvPlayer::ClearFrames()
{
    if (m_tasker != nullptr) {
        m_tasker->ClearFrames();
    }
}
