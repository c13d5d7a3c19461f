#include "LidarProxyManager.h"

#include <QVector>

#include "devices/DeviceBase.h"
#include "devices/DeviceManager.h"
#include "devices/LidarProxy.h"
#include "devices/LidarProxyLidar.h"

namespace {

LidarProxyManager* g_instance = nullptr;

}  // namespace

LidarProxyManager::LidarProxyManager(DeviceManager* deviceManager) : m_deviceManager(deviceManager)
{
    if (g_instance != nullptr) {
        return;
    }
    g_instance = this;
    if (m_deviceManager != nullptr) {
        connect(m_deviceManager, &DeviceManager::MsgLidarChanged, this,
                &LidarProxyManager::MsgLidarChangedHandle);
        connect(m_deviceManager, &DeviceManager::MsgLidarExtrinsicChanged, this,
                &LidarProxyManager::MsgLidarExtrinisChangedHandle);
    }
}

LidarProxyManager::~LidarProxyManager()
{
    for (LidarProxy* proxy : qAsConst(m_proxies)) {
        proxy->Detach();
        proxy->DisposeWhenIdle();
    }
    m_proxies.clear();
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

LidarProxyManager* LidarProxyManager::GetInstance()
{
    return g_instance;
}

LidarProxy* LidarProxyManager::GetProxy(const QString& code) const
{
    return m_proxies.value(code, nullptr);
}

QStringList LidarProxyManager::GetCodes() const
{
    return m_proxies.keys();
}

void LidarProxyManager::Rebuild()
{
    QStringList sensors;
    QStringList behindHubs;
    if (m_deviceManager != nullptr) {
        QStringList codes;
        m_deviceManager->GetDeviceCodes(codes);
        for (const QString& code : qAsConst(codes)) {
            const DeviceBase* device = m_deviceManager->GetDevice(code);
            if (device != nullptr && device->GetKind() == DeviceKind::kSensor) {
                sensors.append(code);
            }
        }
    }

    QVector<LidarProxy*> retired;
    const auto retire = [&](int32_t behindHub, const QStringList& keep) {
        for (auto it = m_proxies.begin(); it != m_proxies.end();) {
            if (it.value()->GetBehindHub() == behindHub && !keep.contains(it.key())) {
                it.value()->Detach();
                retired.append(it.value());
                it = m_proxies.erase(it);
            } else {
                ++it;
            }
        }
    };
    retire(LidarProxy::kDirect, sensors);
    for (const QString& code : qAsConst(sensors)) {
        if (!m_proxies.contains(code)) {
            m_proxies.insert(code, new LidarProxyLidar(code, m_deviceManager));
        }
    }
    retire(LidarProxy::kBehindHub, behindHubs);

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
    for (LidarProxy* proxy : qAsConst(m_proxies)) {
        proxy->RefreshExtrinsic();
    }
    emit MsgLidarProxyExtrinsicChanged();
}
