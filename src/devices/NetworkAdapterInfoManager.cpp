/*
 * Keeps a mutex-guarded list of the PC's adapters that have a usable IPv4 address, plus an index
 * into it. ScanAdapters and Rescan take the mutex and call ScanLocked, which appends from the
 * source and picks a default. The getters and SelectAdapter take the same mutex, so no reader sees
 * a half-built list or index.
 */
#include "devices/NetworkAdapterInfoManager.h"

#include <utility>

#include <QDebug>
#include <QHostAddress>
#include <QMutexLocker>

namespace {

uint32_t ParseMask(const QString& text)
{
    bool ok = false;
    const quint32 mask = QHostAddress(text).toIPv4Address(&ok);
    return ok ? mask : 0;
}

}  // namespace

NetworkAdapterInfoManager::NetworkAdapterInfoManager(NetworkAdapterSource source)
    : m_source(std::move(source))
{
    ScanAdapters();
}

void NetworkAdapterInfoManager::ScanAdapters()
{
    QMutexLocker lock(&m_mutex);
    ScanLocked();
}

void NetworkAdapterInfoManager::Rescan()
{
    QMutexLocker lock(&m_mutex);
    // ScanLocked only appends, so the old list must go first; index 0 is the starting selection
    // the loopback rule compares against.
    m_adapters.clear();
    m_selected = 0;
    ScanLocked();
}

void NetworkAdapterInfoManager::ScanLocked()
{
    int firstLoopback = -1;
    int firstOther = -1;
    bool pciFound = false;
    for (const PlatformAdapter& a : m_source.List()) {
        qDebug().noquote() << "adapter info: " + a.description;
        qDebug().noquote() << "adapter name: " + a.name;
        qDebug().noquote() << "ip address" << a.address;
        if (a.address.isEmpty() || a.address == QLatin1String("0.0.0.0")) {
            continue;
        }
        const int index = static_cast<int>(m_adapters.size());
        m_adapters.push_back(AdapterAddress{a.address, ParseMask(a.mask), a.name});
        if (a.loopback) {
            if (firstLoopback < 0) {
                firstLoopback = index;
            }
        } else if (firstOther < 0) {
            firstOther = index;
        }
        // A later wired PCI adapter replaces an earlier one, so the last one wins.
        if (a.pci && !a.wireless && !a.loopback) {
            m_selected = index;
            pciFound = true;
        }
    }
    // Loopback is listed for work with simulated devices but never chosen by itself.
    if (!pciFound && m_selected == firstLoopback && firstOther >= 0) {
        m_selected = firstOther;
    }
}

std::vector<AdapterAddress> NetworkAdapterInfoManager::GetAdapters() const
{
    QMutexLocker lock(&m_mutex);
    return m_adapters;
}

int NetworkAdapterInfoManager::GetSelectedAdapter(AdapterAddress& out) const
{
    QMutexLocker lock(&m_mutex);
    if (m_selected < 0 || m_selected >= static_cast<int>(m_adapters.size())) {
        return -1;
    }
    out = m_adapters[static_cast<size_t>(m_selected)];
    return 1;
}

int NetworkAdapterInfoManager::SelectAdapter(int index)
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= static_cast<int>(m_adapters.size())) {
        return -1;
    }
    m_selected = index;
    return 1;
}

int NetworkAdapterInfoManager::GetSelectedIndex() const
{
    QMutexLocker lock(&m_mutex);
    return m_selected;
}
