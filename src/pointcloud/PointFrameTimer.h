#pragma once

#include <cstdint>

#include <QObject>

class PointComputerManager;
class QTimer;

// The 50 ms clock of the live points. Made in the GUI thread and moved into the live module's
// timer thread, where it makes its timer and, while sampling, runs the frame cut of the manager
// (not owned) on every tick. Use through queued signals only.
class PointFrameTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 50;

    explicit PointFrameTimer(PointComputerManager* manager);
    // Runs in the timer thread, as the thread ends; deletes the timer.
    ~PointFrameTimer() override;

signals:
    // After every frame cut.
    void MsgUpdateFrame();
    // Every 50 ms once the timer runs, sampling or not.
    void MsgTimeout();

public slots:
    // Makes and starts the timer when there is none.
    void MsgInitTimerHandle();
    // Connects the frame cut to the timer, or disconnects it.
    void MsgSetSampleStateHandle(bool is_sample);
    // Stored; nothing reads it.
    void MsgChangeIntegralTimeHandle(int msc);

private slots:
    void FrameTimeoutHandle();

private:
    QTimer* m_timer = nullptr;  // owned; lives in the timer thread
    PointComputerManager* m_manager = nullptr;
    bool m_connected = false;
    int32_t m_integralTime = 0;
};
