/*
 * Keeps the proxies keyed by sensor code and rebuilds them from the device manager's current
 * sensors and hub records. It also makes every proxy copy its device's pose when poses change. A
 * proxy that leaves the map is detached at once but deleted only when idle, so a call still
 * running in it finishes first. Only the first manager constructed becomes the instance and
 * connects to the device manager's signals.
 */
#include "LidarProxyManager.h"

#include <QVector>

#include "devices/DeviceBase.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/LidarProxy.h"
#include "devices/LidarProxyLidar.h"
#include "devices/LidarProxySubLidar.h"
#include "devices/device_types.h"

namespace {

// Set by the first constructor, cleared by that manager's destructor.
LidarProxyManager* s_instance = nullptr;

// Cuts proxy off at once and deletes it as soon as nothing waits in it.
void Retire(LidarProxy* proxy)
{
    // Detach sets the detached flag under the pull mutex, so it is ordered with any pull in
    // progress; deletion then waits for idleness.
    proxy->Detach();
    proxy->DisposeWhenIdle();
}

}  // namespace

LidarProxyManager::LidarProxyManager(DeviceManager* deviceManager) : m_deviceManager(deviceManager)
{
    // A later manager leaves the instance unchanged and connects to nothing.
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    if (m_deviceManager != nullptr) {
        connect(m_deviceManager, &DeviceManager::MsgLidarChanged, this,
                &LidarProxyManager::MsgLidarChangedHandle);
        connect(m_deviceManager, &DeviceManager::MsgLidarExtrinsicChanged, this,
                &LidarProxyManager::MsgLidarExtrinisChangedHandle);
        // Direct connection: Rebuild runs inside the emit, before the device manager's code after
        // the emit continues.
        connect(m_deviceManager, &DeviceManager::MsgRebuildProxies, this,
                &LidarProxyManager::Rebuild, Qt::DirectConnection);
    }
}

LidarProxyManager::~LidarProxyManager()
{
    // The manager lives for the whole run; its end is the program's, and nothing pulls then.
    qDeleteAll(m_proxies);
    m_proxies.clear();
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

LidarProxyManager* LidarProxyManager::GetInstance()
{
    return s_instance;
}

LidarProxy* LidarProxyManager::GetProxy(const QString& code) const
{
    return m_proxies.value(code, nullptr);
}

QStringList LidarProxyManager::GetCodes() const
{
    return m_proxies.keys();
}

void LidarProxyManager::InsertProxy(std::unique_ptr<LidarProxy> proxy)
{
    if (proxy == nullptr) {
        return;
    }
    const QString code = proxy->GetCode();
    // The previous proxy under the same code is looked up before the insert replaces it, then
    // retired rather than deleted at once.
    LidarProxy* old = m_proxies.value(code, nullptr);
    m_proxies.insert(code, proxy.release());
    if (old != nullptr) {
        Retire(old);
    }
}

void LidarProxyManager::RemoveProxy(const QString& code)
{
    // Taken out of the map first, so lookups miss it immediately even while it waits to be
    // disposed.
    if (LidarProxy* proxy = m_proxies.take(code)) {
        Retire(proxy);
    }
}

void LidarProxyManager::Rebuild()
{
    QStringList sensors;
    QStringList behindHubs;
    QMap<QString, QStringList> hubSensors;  // hub code to the codes behind it, in record order
    if (m_deviceManager != nullptr) {
        QStringList codes;
        m_deviceManager->GetDeviceCodes(codes);
        for (const QString& code : qAsConst(codes)) {
            const DeviceBase* device = m_deviceManager->GetDevice(code);
            // Devices of sensor kind get direct proxies; otherwise a hub contributes the codes of
            // its sub-lidar records, and any other device is skipped.
            if (device != nullptr && device->GetKind() == DeviceKind::kSensor) {
                sensors.append(code);
            } else if (DeviceHub* hub = m_deviceManager->GetHub(code)) {
                QMap<QString, HubSubLidarInfo> records;
                hub->GetSubLidarInfos(records);
                hubSensors.insert(code, records.keys());
                behindHubs.append(records.keys());
            }
        }
    }

    QVector<LidarProxy*> retired;
    // Removes only proxies of the given kind whose code is not staying. If code X was direct and
    // is now behind a hub, takeGone(false, sensors) removes it, and the hub loop below creates its
    // sub-lidar proxy.
    const auto takeGone = [&](bool behindHub, const QStringList& staying) {
        for (auto it = m_proxies.begin(); it != m_proxies.end();) {
            if (it.value()->IsBehindHub() == behindHub && !staying.contains(it.key())) {
                it.value()->Detach();
                retired.append(it.value());
                // erase returns the next position, so the loop continues without touching the
                // erased entry.
                it = m_proxies.erase(it);
            } else {
                ++it;
            }
        }
    };
    takeGone(false, sensors);
    for (const QString& code : qAsConst(sensors)) {
        // An existing proxy is kept as it is, with whatever it captured when it was made.
        if (!m_proxies.contains(code)) {
            m_proxies.insert(code, new LidarProxyLidar(code, m_deviceManager));
        }
    }
    takeGone(true, behindHubs);
    for (auto hub = hubSensors.cbegin(); hub != hubSensors.cend(); ++hub) {
        for (const QString& code : hub.value()) {
            if (!m_proxies.contains(code)) {
                m_proxies.insert(code, new LidarProxySubLidar(code, hub.key(), m_deviceManager));
            }
        }
    }

    // The live point module drops the point workers of the proxies that went; each proxy is
    // deleted once its worker has given its slot back.
    emit MsgLidarProxyChanged();
    for (LidarProxy* proxy : qAsConst(retired)) {
        proxy->DisposeWhenIdle();
    }
}

void LidarProxyManager::MsgLidarChangedHandle()
{
    Rebuild();
}

void LidarProxyManager::MsgLidarExtrinisChangedHandle()
{
    // Every proxy refreshes first, then one signal covers them all.
    for (LidarProxy* proxy : qAsConst(m_proxies)) {
        proxy->RefreshExtrinsic();
    }
    emit MsgLidarProxyExtrinsicChanged();
}
