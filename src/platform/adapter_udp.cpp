/*
 * Listens for broadcasts per adapter: it finds the interface index that holds an IPv4 address,
 * binds a shared any-address socket, and filters datagrams by that index afterwards.
 */
#include "platform/adapter_udp.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace {

int InterfaceHolding(quint32 ipv4)
{
    // QHostAddress takes the quint32 in host order, the same layout the callers pass.
    const QHostAddress wanted(ipv4);
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip() == wanted) {
                // The first interface carrying the address wins, in the order Qt lists them.
                return nic.index();
            }
        }
    }
    return -1;
}

}  // namespace

int BindUdpToAdapter(QUdpSocket& socket, quint32 adapterIpv4, quint16 port)
{
    // As a bind to an address the machine does not have would fail.
    const int index = adapterIpv4 == 0 ? 0 : InterfaceHolding(adapterIpv4);
    if (index < 0) {
        return -1;
    }
    if (!socket.bind(QHostAddress::AnyIPv4, port,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        return -1;
    }
    return index;
}

bool ArrivedOnAdapter(const QNetworkDatagram& datagram, int interfaceIndex)
{
    // Index 0 is the wildcard BindUdpToAdapter returns for address 0.
    return interfaceIndex == 0 || static_cast<int>(datagram.interfaceIndex()) == interfaceIndex;
}
