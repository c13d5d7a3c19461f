/*
 * Puts one PointComputerManager and a PointFrameTimer driving it behind a single object; nearly
 * every public method forwards to the manager. Only the first module constructed becomes the
 * global instance, moves its timer onto a dedicated thread and wires the queued signals between
 * module, timer and manager. A later module keeps both objects on the creating thread with no
 * connections. The manager's frame signals are re-emitted directly as the module's own.
 */
#include "ComputePclModule.h"

#include <QThread>

#include "pointcloud/PointComputerManager.h"
#include "pointcloud/PointFrameTimer.h"

namespace {

// Set by the first constructed module and cleared only when that same module is destroyed.
ComputePclModule* s_instance = nullptr;

}  // namespace

ComputePclModule::ComputePclModule(LidarProxyManager* proxyManager, FramePacketRecorder* recorder)
    : QObject(nullptr)
{
    // Created before the instance check, so even a second module owns a manager and timer; only
    // the thread and the signal wiring are skipped.
    m_manager = new PointComputerManager(proxyManager, recorder);
    m_frameTimer = new PointFrameTimer(m_manager);
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    // No parent: the destructor deletes the thread itself once it has stopped.
    m_timerThread = new QThread();
    m_timerThread->setObjectName(QStringLiteral("PointFrameTimer"));
    m_frameTimer->moveToThread(m_timerThread);

    // The timer is deleted on its own thread as that thread finishes, which is why the destructor
    // does not delete it in this branch.
    connect(m_timerThread, &QThread::finished, m_frameTimer, &QObject::deleteLater);
    connect(this, &ComputePclModule::MsgInitFrameTimer, m_frameTimer,
            &PointFrameTimer::MsgInitTimerHandle, Qt::QueuedConnection);
    connect(this, &ComputePclModule::MsgSetSampleStatus, m_frameTimer,
            &PointFrameTimer::MsgSetSampleStateHandle, Qt::QueuedConnection);
    connect(this, &ComputePclModule::MsgChangeIntegralTime, m_frameTimer,
            &PointFrameTimer::MsgChangeIntegralTimeHandle, Qt::QueuedConnection);
    // Each handler tells the timer first, so a tick during the handling posts the next one.
    connect(
        m_frameTimer, &PointFrameTimer::MsgUpdateFrame, this,
        [this] {
            m_frameTimer->FrameAnnouncementHandled();
            emit MsgUpdatePointFrame();
        },
        Qt::QueuedConnection);
    connect(
        m_frameTimer, &PointFrameTimer::MsgTimeout, this,
        [this] {
            m_frameTimer->TimeoutHandled();
            m_manager->MsgUpdateSlidingWindowTimeoutHandle();
        },
        Qt::QueuedConnection);
    connect(m_manager, &PointComputerManager::MsgFrameRoomNeeded, m_frameTimer,
            &PointFrameTimer::MsgPrepareFrameRoomHandle, Qt::QueuedConnection);
    // Started after the timer connections are made; the queued MsgInitFrameTimer emitted below is
    // delivered once this thread's event loop runs.
    m_timerThread->start(QThread::InheritPriority);

    // Direct connections, so the manager's signals are re-emitted in whichever thread the manager
    // emits them.
    connect(m_manager, &PointComputerManager::MsgUpdateRecomputePoints, this,
            &ComputePclModule::MsgUpdateRecomputePoints, Qt::DirectConnection);
    connect(m_manager, &PointComputerManager::MsgUpdatePointFrame, this,
            &ComputePclModule::MsgUpdatePointFrame, Qt::DirectConnection);
    connect(m_manager, &PointComputerManager::MsgUpdateCalibratingPoints, this,
            &ComputePclModule::MsgUpdateCalibratingPoints, Qt::DirectConnection);
    // Queued, so the timer initialises itself on its own thread rather than inside this
    // constructor.
    emit MsgInitFrameTimer();
}

ComputePclModule::~ComputePclModule()
{
    if (m_timerThread != nullptr) {
        m_timerThread->quit();
        // Blocks until the timer thread has finished, so no timer slot is still running when the
        // thread object and then the manager are deleted.
        m_timerThread->wait();
        // The frame timer was deleted as its thread finished.
        delete m_timerThread;
    } else {
        // A second module never moved its timer to a thread, so it deletes it here.
        delete m_frameTimer;
    }
    // Nulled so FrameTicks returns 0 instead of reading a deleted timer.
    m_frameTimer = nullptr;
    delete m_manager;
    // Only the owning module clears the global, so destroying a second module leaves the first
    // reachable.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

ComputePclModule* ComputePclModule::GetInstance()
{
    return s_instance;
}

void ComputePclModule::StartSampling()
{
    m_manager->SetSampling(true);
    // The manager switches at once, while the timer hears of it through a queued call on its own
    // thread.
    emit MsgSetSampleStatus(true);
}

void ComputePclModule::StopSampling()
{
    m_manager->SetSampling(false);
    emit MsgSetSampleStatus(false);
}

void ComputePclModule::CutFrame()
{
    m_manager->OnFrameTick();
}

void ComputePclModule::SetRecordState(bool on)
{
    m_manager->SetRecordState(on);
}

void ComputePclModule::SetIntegralFrameCount(int n)
{
    m_manager->SetIntegralFrameCount(n);
}

int ComputePclModule::TakeFrameCloud(FrameCloud& cloud, int& index)
{
    return m_manager->TakeFrameCloud(cloud, index);
}

void ComputePclModule::ReleaseFrameCloud(int index)
{
    m_manager->ReleaseFrameCloud(index);
}

void ComputePclModule::ClearFrames()
{
    m_manager->ClearFrames();
}

void ComputePclModule::Recompute()
{
    m_manager->Recompute();
}

void ComputePclModule::SetColorMode(ColorCodingMode mode)
{
    m_manager->SetColorMode(mode);
}

void ComputePclModule::SetDistanceColorRange(float min, float max)
{
    m_manager->SetDistanceColorRange(min, max);
}

void ComputePclModule::SetHeightColorRange(float min, float max)
{
    m_manager->SetHeightColorRange(min, max);
}

void ComputePclModule::SetLidarIdColors(const std::vector<RgbColor>& colors)
{
    m_manager->SetLidarIdColors(colors);
}

void ComputePclModule::SetTagFilter(int value)
{
    m_manager->SetTagFilter(value);
}

void ComputePclModule::SetHighlightedLidars(const QStringList& ids)
{
    m_manager->SetHighlightedLidars(ids);
}

void ComputePclModule::SetLidarDisplayEnabled(const QString& id, bool on)
{
    m_manager->SetLidarDisplayEnabled(id, on);
}

void ComputePclModule::GetEnabledLidarIds(QStringList& ids)
{
    m_manager->GetEnabledLidarIds(ids);
}

void ComputePclModule::SetLidarExtrinsic(const QString& id, const ExtrinsicPose& pose)
{
    m_manager->SetLidarExtrinsic(id, pose);
}

int ComputePclModule::GetLidarExtrinsic(const QString& id, ExtrinsicPose& pose)
{
    return m_manager->GetLidarExtrinsic(id, pose);
}

void ComputePclModule::GetAllLidarExtrinsics(QMap<QString, ExtrinsicPose>& poses)
{
    m_manager->GetAllLidarExtrinsics(poses);
}

void ComputePclModule::SetCalibrating(bool on)
{
    m_manager->SetCalibrating(on);
}

bool ComputePclModule::IsCalibrating() const
{
    return m_manager->IsCalibrating();
}

void ComputePclModule::SetCalibratingLidars(const QStringList& ids, bool on)
{
    m_manager->SetCalibratingLidars(ids, on);
}

void ComputePclModule::GenerateCalibratingPoints()
{
    m_manager->GenerateCalibratingPoints();
}

void ComputePclModule::GetCalibratingCloud(const QString& id, const FrameCloud& cloud)
{
    // A null cloud is ignored; otherwise the manager fills the cloud it points to.
    if (cloud != nullptr) {
        m_manager->GetCalibratingCloud(id, *cloud);
    }
}

void ComputePclModule::GetWindowPointDetails(std::vector<PclPointDetail>& records)
{
    m_manager->GetWindowPointDetails(records);
}

void ComputePclModule::GetWindowCloud(const FrameCloud& cloud)
{
    if (cloud != nullptr) {
        m_manager->GetWindowCloud(*cloud);
    }
}

int ComputePclModule::UpdatePointsToSaver()
{
    return m_manager->UpdatePointsToSaver();
}

LiveDropCounts ComputePclModule::DropCounts() const
{
    return m_manager->DropCounts();
}

uint64_t ComputePclModule::FrameTicks() const
{
    return m_frameTimer != nullptr ? m_frameTimer->FrameTicks() : 0;
}
