#include "platform/NetworkAdapterSource.h"

#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

namespace {

const QString kNoAddress = QStringLiteral("0.0.0.0");

}  // namespace

NetworkAdapterSource::NetworkAdapterSource(Lister lister, QString sysfsNetRoot)
    : m_lister(std::move(lister)), m_sysfsNetRoot(std::move(sysfsNetRoot))
{
}

std::vector<PlatformAdapter> NetworkAdapterSource::List() const
{
    const std::vector<ListedInterface> listed = m_lister ? m_lister() : ListSystemInterfaces();
    std::vector<PlatformAdapter> adapters;
    adapters.reserve(listed.size());
    for (const ListedInterface& i : listed) {
        PlatformAdapter a;
        a.name = i.name;
        a.description = i.description;
        a.address = i.address;
        a.mask = i.mask;
        a.loopback = i.loopback;
        a.pci = IsPci(i.name);
        a.wireless = IsWireless(i.name);
        adapters.push_back(a);
    }
    return adapters;
}

std::vector<ListedInterface> NetworkAdapterSource::ListSystemInterfaces()
{
    std::vector<ListedInterface> listed;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        ListedInterface i;
        i.name = nic.name();
        i.description = nic.humanReadableName();
        i.loopback = nic.flags().testFlag(QNetworkInterface::IsLoopBack);
        i.address = kNoAddress;
        i.mask = kNoAddress;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                i.address = entry.ip().toString();
                i.mask = entry.netmask().toString();
                break;
            }
        }
        listed.push_back(i);
    }
    return listed;
}

bool NetworkAdapterSource::IsPci(const QString& name) const
{
    // A USB adapter's device also resolves below the PCI host controller that its USB bus
    // hangs on, so a path through a USB bus does not count as PCI.
    const QString device =
        QFileInfo(m_sysfsNetRoot + QLatin1Char('/') + name + QStringLiteral("/device"))
            .canonicalFilePath();
    bool pci = false;
    for (const QString& part : device.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1String("usb"))) {
            return false;
        }
        if (part.startsWith(QLatin1String("pci"))) {
            pci = true;
        }
    }
    return pci;
}

bool NetworkAdapterSource::IsWireless(const QString& name) const
{
    // "wireless" comes with the wireless extensions; "phy80211" with every cfg80211 driver, so
    // a kernel built without the extensions still shows its wireless adapters as such.
    const QDir dir(m_sysfsNetRoot + QLatin1Char('/') + name);
    return dir.exists(QStringLiteral("wireless")) || dir.exists(QStringLiteral("phy80211"));
}
