#include "LidarProxyManager.h"

#include "devices/LidarProxy.h"

namespace {

LidarProxyManager* s_instance = nullptr;

}  // namespace

LidarProxyManager::LidarProxyManager(QObject* parent) : QObject(parent)
{
    if (s_instance == nullptr) {
        s_instance = this;
    }
}

LidarProxyManager::~LidarProxyManager()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

LidarProxyManager* LidarProxyManager::GetInstance()
{
    return s_instance;
}

LidarProxy* LidarProxyManager::GetProxy(QString code) const
{
    const auto it = m_proxies.find(code);
    return it != m_proxies.end() ? it->second.get() : nullptr;
}

QStringList LidarProxyManager::GetCodes() const
{
    QStringList codes;
    for (const auto& entry : m_proxies) {
        codes.append(entry.first);
    }
    return codes;
}

void LidarProxyManager::InsertProxy(std::unique_ptr<LidarProxy> proxy)
{
    if (proxy == nullptr) {
        return;
    }
    const QString code = proxy->GetCode();
    m_proxies[code] = std::move(proxy);
}

void LidarProxyManager::RemoveProxy(const QString& code)
{
    m_proxies.erase(code);
}
