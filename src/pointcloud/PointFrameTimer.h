#pragma once

#include <atomic>
#include <cstdint>

#include <QObject>

class PointComputerManager;
class QTimer;

// The 50 ms clock of the live points. Made in the GUI thread and moved into the live module's
// timer thread, where it makes its timer and, while sampling, runs the frame cut of the manager
// (not owned) on every tick. Use through queued signals only.
//
// Each of its two signals has at most one emission waiting in its receiver's queue: until the
// receiver reports it handled (FrameAnnouncementHandled, TimeoutHandled, from any thread), later
// ticks emit none of that kind. A receiver that falls behind thus finds one announcement, and in
// the frame ring the newest frame, never a backlog that grows with the delay.
class PointFrameTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 50;
    // Sensors come up one after another; room is prepared once for all of them.
    static constexpr int kPrepareDelayMs = 200;

    explicit PointFrameTimer(PointComputerManager* manager);
    // Runs in the timer thread, as the thread ends; deletes the timer.
    ~PointFrameTimer() override;

    void FrameAnnouncementHandled() { m_framePending.store(false, std::memory_order_release); }
    void TimeoutHandled() { m_timeoutPending.store(false, std::memory_order_release); }
    // Ticks of the clock that came while the frame cut was connected, since the timer was made:
    // each runs one frame cut. Any thread.
    uint64_t FrameTicks() const { return m_frameTicks.load(std::memory_order_relaxed); }

signals:
    // After a frame cut, unless an earlier one was not handled yet.
    void MsgUpdateFrame();
    // Every 50 ms once the timer runs, sampling or not, unless an earlier one was not handled
    // yet.
    void MsgTimeout();

public slots:
    // Makes and starts the timer when there is none.
    void MsgInitTimerHandle();
    // Connects the frame cut to the timer, or disconnects it.
    void MsgSetSampleStateHandle(bool is_sample);
    // Has the manager prepare room for points points per frame, once the sensors stopped
    // changing for kPrepareDelayMs, or at once when sampling starts before that. Here, so that
    // touching the room delays at most a cut, never the GUI.
    void MsgPrepareFrameRoomHandle(qulonglong points);
    // Stored; nothing reads it.
    void MsgChangeIntegralTimeHandle(int msc);

private slots:
    void FrameTimeoutHandle();
    void ClockTimeoutHandle();
    void PrepareFrameRoom();

private:
    QTimer* m_timer = nullptr;         // owned; lives in the timer thread
    QTimer* m_prepareTimer = nullptr;  // owned; lives in the timer thread
    qulonglong m_roomWanted = 0;
    PointComputerManager* m_manager = nullptr;
    bool m_connected = false;
    int32_t m_integralTime = 0;
    std::atomic<bool> m_framePending{false};
    std::atomic<bool> m_timeoutPending{false};
    std::atomic<uint64_t> m_frameTicks{0};  // written in the timer thread only
};
