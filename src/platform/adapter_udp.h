#pragma once

#include <QtGlobal>

class QNetworkDatagram;
class QUdpSocket;

// Listening for broadcasts on one adapter. A UDP socket bound to an adapter's unicast address
// hears no broadcasts on Linux, so the socket is bound to the any-address, shared with other
// listeners of the port, and the caller keeps only the datagrams that arrived on the
// adapter's interface.

// Binds socket to port for the adapter that holds adapterIpv4 (first octet in the most
// significant byte; 0 means every adapter). Returns the index of the interface whose
// datagrams count, 0 when every interface counts, or -1 when no interface holds the address
// or the bind failed (the socket is then left unbound).
int BindUdpToAdapter(QUdpSocket& socket, quint32 adapterIpv4, quint16 port);

// True when interfaceIndex is 0 or the datagram arrived on that interface.
bool ArrivedOnAdapter(const QNetworkDatagram& datagram, int interfaceIndex);
