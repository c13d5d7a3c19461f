#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include "devices/device_types.h"

class DeviceBroadcastHandler;
class DeviceV1BroadcastHandler;
class NetworkAdapterInfoManager;
class QThread;
class QTimer;

// Device discovery: two listeners (SDK and first generation) collect broadcasts in a worker
// thread of their own, and every publication period this object replaces its published list
// by the devices heard in the window since the previous publication, a device heard by both
// generations keeping its SDK record. A published device not heard in a window stays as long as
// less than a whole period passed since the window it was last heard in: a publication late
// after a stall of the GUI thread is followed by one early by as much (the timer keeps its
// schedule), and that short window need not hold every device's broadcast.
//
// GUI thread. Every operation and the publication try the lock for 50 ms and, without it,
// change nothing (GetDevice then returns -1). The handlers live in the worker thread and are
// reached by queued signals; the publication takes each handler's lock while it holds its own,
// never the other way round.
class DeviceProber : public QObject {
    Q_OBJECT

public:
    static constexpr int kPublishIntervalMs = 1500;
    static constexpr int kLockTimeoutMs = 50;

    // adapters names the adapter to listen on (null: every adapter); it must outlive this
    // object. publishIntervalMs is shortened by tests only.
    explicit DeviceProber(NetworkAdapterInfoManager* adapters,
                          int publishIntervalMs = kPublishIntervalMs);
    // Stops the timer and the worker thread; waits for the thread without a time-out.
    ~DeviceProber() override;

    // Makes the listeners rebind to the adapter selected now and empties the published list,
    // without MsgProbeUpdate. Broadcasts already heard in the current window still count.
    void Refresh();
    // Empties the published list and drops the broadcasts heard in the current window, so
    // that only broadcasts heard from now on are published.
    void Clear();
    // 1 with the published record of code copied to device; -1, device untouched, otherwise.
    int GetDevice(const QString& code, DiscoveredDevice& device);
    // The steady clock, in milliseconds, that measures the windows; tests replace it.
    void SetClock(std::function<qint64()> clockMs);
    // The discovery ports whose listener could not be opened at its last (re)bind, ascending;
    // no device announcing itself there can be found.
    QList<int> GetFailedListenPorts() const { return m_failedPorts; }
    // Replaces codes' content by the published codes in ascending order and returns 1; -1,
    // codes untouched, when the lock is not obtained (which says nothing about the devices).
    int GetDeviceCodes(QStringList& codes);

signals:
    void MsgInitProbe();
    void MsgRefreshProbe();
    // After every publication, also when nothing changed.
    void MsgProbeUpdate();
    // A listener opened or failed to open its port; see GetFailedListenPorts.
    void MsgListenStateChanged();

public slots:
    void ProbeTimerTimeoutHandle();

private slots:
    void ListenStateChangedHandle(int port, bool listening);

private:
    QThread* m_thread = nullptr;
    DeviceBroadcastHandler* m_sdkHandler = nullptr;   // lives in m_thread, deleted as it ends
    DeviceV1BroadcastHandler* m_v1Handler = nullptr;  // the same
    QTimer* m_timer = nullptr;
    QList<int> m_failedPorts;  // GUI thread
    QElapsedTimer m_steadyClock;
    std::function<qint64()> m_clockMs;  // empty: m_steadyClock

    // Guards m_devices.
    QMutex m_mutex;
    QMap<QString, DiscoveredDevice> m_devices;
    // For each published device, the clock's time at the publication of the last window that
    // heard it.
    QMap<QString, qint64> m_heardAtMs;
};
