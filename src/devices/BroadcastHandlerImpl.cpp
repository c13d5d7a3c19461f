/*
 * Base for the discovery listeners. Rebind binds a fresh socket to the adapter selected now, and
 * ReadPending filters each datagram and hands it to the subclass's Parse. Parsed devices go into
 * the window map that TakeDevices hands over. Only m_window crosses threads, so only it is locked.
 */
#include "devices/BroadcastHandlerImpl.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "devices/NetworkAdapterInfoManager.h"
#include "devices/adapter_address.h"
#include "devices/broadcast_wire.h"
#include "platform/adapter_udp.h"

BroadcastHandlerImpl::BroadcastHandlerImpl(NetworkAdapterInfoManager* adapters, uint16_t port)
    : m_adapters(adapters), m_port(port)
{
}

BroadcastHandlerImpl::~BroadcastHandlerImpl()
{
    delete m_socket;
}

void BroadcastHandlerImpl::TakeDevices(QMap<QString, DiscoveredDevice>& devices)
{
    QMutexLocker lock(&m_mutex);
    // The swap gives the caller the window and leaves the caller's old content here; the clear
    // throws that away so the next window starts empty.
    devices.swap(m_window);
    m_window.clear();
}

QUdpSocket* BroadcastHandlerImpl::Rebind()
{
    delete m_socket;
    m_socket = nullptr;

    m_boundAddress = 0;
    AdapterAddress adapter;
    if (m_adapters != nullptr && m_adapters->GetSelectedAdapter(adapter) == 1) {
        bool ok = false;
        const quint32 address = QHostAddress(adapter.address).toIPv4Address(&ok);
        m_boundAddress = ok ? address : 0;
    }

    auto* socket = new QUdpSocket();
    m_interfaceIndex = BindUdpToAdapter(*socket, m_boundAddress, m_port);
    // A negative interface index means the bind failed. m_socket stays null, so ReadPending reads
    // nothing until a later rebind succeeds.
    if (m_interfaceIndex < 0) {
        delete socket;
        qWarning("discovery: cannot listen on UDP port %u", static_cast<unsigned>(m_port));
        emit MsgListenStateChanged(static_cast<int>(m_port), false);
        return nullptr;
    }
    m_socket = socket;
    emit MsgListenStateChanged(static_cast<int>(m_port), true);
    return m_socket;
}

void BroadcastHandlerImpl::ReadPending()
{
    while (m_socket != nullptr && m_socket->hasPendingDatagrams()) {
        // Reading up to the limit takes a longer datagram off the socket whole; it is then
        // dropped instead of being read as a cut-down one.
        const QNetworkDatagram datagram =
            m_socket->receiveDatagram(static_cast<qint64>(kBroadcastDatagramLimit));
        const QByteArray bytes = datagram.data();
        // Empty datagrams, those arriving on another interface, and those as long as the limit or
        // longer are dropped. A read capped at the limit cannot tell a full datagram from a cut
        // one.
        if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) >= kBroadcastDatagramLimit ||
            !ArrivedOnAdapter(datagram, m_interfaceIndex)) {
            continue;
        }
        bool ok = false;
        const quint32 senderIp = datagram.senderAddress().toIPv4Address(&ok);
        if (!ok) {
            continue;
        }
        const std::vector<DiscoveredDevice> heard = Parse(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
            senderIp, static_cast<uint16_t>(datagram.senderPort()));
        QMutexLocker lock(&m_mutex);
        for (const DiscoveredDevice& device : heard) {
            const QString code = BroadcastCodeText(device);
            // Only the first broadcast of each code within a window is kept until TakeDevices
            // starts a new window.
            if (!m_window.contains(code)) {
                m_window.insert(code, device);
            }
        }
    }
}
