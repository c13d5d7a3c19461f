/*
 * Keeps the 50 ms live clock in the timer thread: one precise timer emits MsgTimeout on each tick
 * and, while sampling, also runs the manager's frame cut and announces the frame, each signal held
 * back by an atomic pending flag that the receiver clears; a single-shot timer gathers room
 * requests into one.
 */
#include "PointFrameTimer.h"

#include <QTimer>

#include "pointcloud/PointComputerManager.h"

PointFrameTimer::PointFrameTimer(PointComputerManager* manager)
    : QObject(nullptr), m_manager(manager)
{
}

PointFrameTimer::~PointFrameTimer()
{
    delete m_timer;
    delete m_prepareTimer;
}

void PointFrameTimer::MsgInitTimerHandle()
{
    if (m_timer != nullptr) {
        return;
    }
    m_timer = new QTimer();
    m_timer->setInterval(kFrameIntervalMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PointFrameTimer::ClockTimeoutHandle);
    m_timer->start();
}

void PointFrameTimer::MsgSetSampleStateHandle(bool is_sample)
{
    // Before MsgInitTimerHandle the sampling state is ignored and not kept.
    if (m_timer == nullptr) {
        return;
    }
    if (is_sample && m_prepareTimer != nullptr && m_prepareTimer->isActive()) {
        PrepareFrameRoom();
    }
    // m_connected keeps a repeated start from connecting the cut twice, which would run two cuts
    // per tick.
    if (is_sample && !m_connected) {
        connect(m_timer, &QTimer::timeout, this, &PointFrameTimer::FrameTimeoutHandle);
        m_connected = true;
    } else if (!is_sample && m_connected) {
        disconnect(m_timer, &QTimer::timeout, this, &PointFrameTimer::FrameTimeoutHandle);
        m_connected = false;
    }
}

void PointFrameTimer::MsgPrepareFrameRoomHandle(qulonglong points)
{
    m_roomWanted = points;
    if (m_prepareTimer == nullptr) {
        m_prepareTimer = new QTimer();
        m_prepareTimer->setSingleShot(true);
        m_prepareTimer->setInterval(kPrepareDelayMs);
        connect(m_prepareTimer, &QTimer::timeout, this, &PointFrameTimer::PrepareFrameRoom);
    }
    // Restarting a running single shot pushes it back: requests at 0, 100 and 150 ms prepare once,
    // at 350 ms, with the last count.
    m_prepareTimer->start();
}

void PointFrameTimer::PrepareFrameRoom()
{
    m_prepareTimer->stop();
    if (m_manager != nullptr) {
        m_manager->PrepareFrameRoom(static_cast<size_t>(m_roomWanted));
    }
}

void PointFrameTimer::MsgChangeIntegralTimeHandle(int msc)
{
    m_integralTime = msc;
}

void PointFrameTimer::FrameTimeoutHandle()
{
    if (m_manager != nullptr) {
        m_manager->OnFrameTick();
    }
    // Only a tick that finds the earlier announcement handled emits.
    if (!m_framePending.exchange(true, std::memory_order_acq_rel)) {
        emit MsgUpdateFrame();
    }
}

void PointFrameTimer::ClockTimeoutHandle()
{
    // Connected before the frame cut, so a tick is counted before its cut runs.
    if (m_connected) {
        m_frameTicks.fetch_add(1, std::memory_order_relaxed);
    }
    if (!m_timeoutPending.exchange(true, std::memory_order_acq_rel)) {
        emit MsgTimeout();
    }
}
