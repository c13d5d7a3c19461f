/*
 * Runs device discovery. The constructor moves both broadcast handlers into a worker thread, wires
 * the prober's init and refresh signals to them as queued calls, and starts a precise timer. On
 * each tick, under m_mutex, the prober publishes: it takes what each handler collected since the
 * previous tick, SDK first, keeps an unheard device only while it was heard recently enough, and
 * then emits MsgProbeUpdate. Refresh and Clear empty the published list, and Clear also drains the
 * handlers. Listener port failures arrive queued and are kept sorted.
 */
#include "devices/DeviceProber.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QThread>
#include <QTimer>

#include "devices/DeviceBroadcastHandler.h"
#include "devices/DeviceV1BroadcastHandler.h"

DeviceProber::DeviceProber(NetworkAdapterInfoManager* adapters, int publishIntervalMs)
{
    // The thread has no parent and is deleted by the destructor after wait; the handlers are
    // created here and then moved, so their slots run in the worker thread.
    m_thread = new QThread();
    m_sdkHandler = new DeviceBroadcastHandler(adapters);
    m_v1Handler = new DeviceV1BroadcastHandler(adapters);
    m_sdkHandler->moveToThread(m_thread);
    m_v1Handler->moveToThread(m_thread);
    // deleteLater on finished lets the handlers be destroyed in the worker thread as it ends,
    // which is why the destructor never deletes them itself.
    connect(m_thread, &QThread::finished, m_sdkHandler, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_v1Handler, &QObject::deleteLater);
    connect(this, &DeviceProber::MsgInitProbe, m_sdkHandler,
            &DeviceBroadcastHandler::MsgInitProbeHandle, Qt::QueuedConnection);
    connect(this, &DeviceProber::MsgInitProbe, m_v1Handler,
            &DeviceV1BroadcastHandler::MsgInitProbeHandle, Qt::QueuedConnection);
    connect(this, &DeviceProber::MsgRefreshProbe, m_sdkHandler,
            &DeviceBroadcastHandler::MsgRefreshProbeHandle, Qt::QueuedConnection);
    connect(this, &DeviceProber::MsgRefreshProbe, m_v1Handler,
            &DeviceV1BroadcastHandler::MsgRefreshProbeHandle, Qt::QueuedConnection);
    // Queued: the handlers report from the discovery thread.
    connect(m_sdkHandler, &BroadcastHandlerImpl::MsgListenStateChanged, this,
            &DeviceProber::ListenStateChangedHandle, Qt::QueuedConnection);
    connect(m_v1Handler, &BroadcastHandlerImpl::MsgListenStateChanged, this,
            &DeviceProber::ListenStateChangedHandle, Qt::QueuedConnection);
    m_thread->start();

    m_steadyClock.start();
    m_timer = new QTimer(this);
    // A precise timer keeps the ticks near the interval; the nine-tenths tolerance in the
    // publication absorbs what jitter remains.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(publishIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &DeviceProber::ProbeTimerTimeoutHandle);
    m_timer->start();

    // Emitted after every connection is made, so both handlers receive the queued request to bind.
    emit MsgInitProbe();
}

DeviceProber::~DeviceProber()
{
    // The timer is stopped and deleted before the thread quits, so no publication can touch the
    // handlers while they are being destroyed.
    m_timer->stop();
    m_timer->disconnect();
    delete m_timer;
    // wait blocks with no time-out until the worker's event loop has ended.
    m_thread->quit();
    m_thread->wait();
    // The handlers were deleted in the thread as it finished.
    delete m_thread;
}

void DeviceProber::SetClock(std::function<qint64()> clockMs)
{
    m_clockMs = std::move(clockMs);
}

void DeviceProber::Refresh()
{
    // The rebind request is sent before the lock is tried, so the listeners rebind even when the
    // lock is not obtained and the list stays as it was.
    emit MsgRefreshProbe();
    if (!m_mutex.tryLock(kLockTimeoutMs)) {
        return;
    }
    // m_heardAtMs is left alone here; the next publication erases its entries for codes that were
    // not heard again.
    m_devices.clear();
    m_mutex.unlock();
}

void DeviceProber::Clear()
{
    if (!m_mutex.tryLock(kLockTimeoutMs)) {
        return;
    }
    m_devices.clear();
    // The broadcasts collected for the next publication were heard before the clear too: a
    // device that restarts must not be found by a broadcast it sent before it went down.
    QMap<QString, DiscoveredDevice> before;
    // The drained records go into a throwaway map and are discarded; each handler's lock is taken
    // while m_mutex is held, the same order the publication uses.
    m_sdkHandler->TakeDevices(before);
    m_v1Handler->TakeDevices(before);
    m_mutex.unlock();
}

int DeviceProber::GetDevice(const QString& code, DiscoveredDevice& device)
{
    if (!m_mutex.tryLock(kLockTimeoutMs)) {
        return -1;
    }
    const auto it = m_devices.constFind(code);
    const bool found = it != m_devices.constEnd();
    if (found) {
        device = it.value();
    }
    m_mutex.unlock();
    return found ? 1 : -1;
}

int DeviceProber::GetDeviceCodes(QStringList& codes)
{
    if (!m_mutex.tryLock(kLockTimeoutMs)) {
        return -1;
    }
    // QMap returns its keys in ascending order.
    codes = m_devices.keys();
    m_mutex.unlock();
    return 1;
}

void DeviceProber::ProbeTimerTimeoutHandle()
{
    if (!m_mutex.tryLock(kLockTimeoutMs)) {
        // The listeners keep collecting; the next publication covers both windows.
        return;
    }
    // An injected clock, when set, replaces the steady clock for this publication.
    const qint64 nowMs = m_clockMs ? m_clockMs() : m_steadyClock.elapsed();
    QMap<QString, DiscoveredDevice> published;
    // The previous publication moves into published, and m_devices starts empty so it can be
    // rebuilt from this window.
    published.swap(m_devices);
    QMap<QString, DiscoveredDevice> heard;
    m_sdkHandler->TakeDevices(heard);
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
        // A code is inserted only if it is absent, so the first record taken for a code wins.
        if (!m_devices.contains(it.key())) {
            m_devices.insert(it.key(), it.value());
        }
    }
    // Second, so that a device heard by both generations keeps its SDK record.
    m_v1Handler->TakeDevices(heard);
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
        if (!m_devices.contains(it.key())) {
            m_devices.insert(it.key(), it.value());
        }
    }
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        // Every device heard in this window gets this publication's time as its last-heard time.
        m_heardAtMs.insert(it.key(), nowMs);
    }
    // A window counts as whole from nine tenths of the period on, so that the timer's own
    // jitter does not keep a silent device for one more publication.
    const int interval = m_timer->interval();
    // Example: with 1500 ms, wholeWindowMs is 1350. A device last heard at a publication 1500 ms
    // ago is dropped, while one heard 1200 ms ago (a late tick followed by an early one) is kept.
    const qint64 wholeWindowMs = interval - interval / 10;
    for (auto it = published.cbegin(); it != published.cend(); ++it) {
        const auto heardAt = m_heardAtMs.constFind(it.key());
        // A carried-over device keeps its old last-heard time, so consecutive silent windows add
        // up until the limit drops it.
        if (!m_devices.contains(it.key()) && heardAt != m_heardAtMs.cend() &&
            nowMs - heardAt.value() < wholeWindowMs) {
            m_devices.insert(it.key(), it.value());
        }
    }
    for (auto it = m_heardAtMs.begin(); it != m_heardAtMs.end();) {
        // Times of codes that are no longer published are erased, so a device that comes back
        // starts from a fresh time.
        it = m_devices.contains(it.key()) ? std::next(it) : m_heardAtMs.erase(it);
    }
    m_mutex.unlock();
    // Emitted after the unlock, so a slot can call GetDevice or GetDeviceCodes without contending
    // for the lock.
    emit MsgProbeUpdate();
}

void DeviceProber::ListenStateChangedHandle(int port, bool listening)
{
    const bool failed = m_failedPorts.contains(port);
    // This is true when the record already matches the report, so a repeated report of the same
    // state emits nothing.
    if (failed == !listening) {
        return;
    }
    if (listening) {
        m_failedPorts.removeAll(port);
    } else {
        m_failedPorts.append(port);
        // Kept sorted so that GetFailedListenPorts returns the ports in ascending order.
        std::sort(m_failedPorts.begin(), m_failedPorts.end());
    }
    emit MsgListenStateChanged();
}
