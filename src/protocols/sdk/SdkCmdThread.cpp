/*
 * Runs the UDP side of an SDK device link. A command socket and a V1 socket are bound as a port
 * pair on the host address, and a multicast send/receive pair carries requests that any device may
 * answer. Outgoing payloads are framed by one shared codec into one send buffer and written as
 * single datagrams. Incoming datagrams are parsed into SdkReceivedFrame values and queued per kind
 * under m_frameMutex, up to a cap, and a signal reports each one. TakeFrame and TakeV1Frame then
 * hand them out oldest first. m_status is 1 once MsgInitSocketHandle finds a port pair, 0 without
 * a link, and -1 when no port was free.
 */
#include "protocols/sdk/SdkCmdThread.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtDebug>

#include "core/byte_io.h"
#include "protocols/sdk/sdk_command_set.h"
#include "protocols/v1/v1_wire.h"

namespace {

// Larger than any UDP datagram, so readDatagram never has to cut one short.
constexpr size_t kReceiveBufferSize = 1024 * 1024;
constexpr size_t kSendBufferSize = 2048;
// One payload buffer serves both parsers, so it is sized by the larger SDK capacity.
constexpr int kSdkPayloadCapacity = 1500;
constexpr int kV1PayloadCapacity = 1024;
// Frames the engine has not taken yet; a datagram flood beyond this is dropped, not queued.
constexpr size_t kMaxQueuedFrames = 4096;

// Returns the local interface that holds the given IPv4 address, or an invalid interface when none
// does; callers then fall back to the default.
QNetworkInterface InterfaceOf(uint32_t address)
{
    const QHostAddress wanted(address);
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip() == wanted) {
                return iface;
            }
        }
    }
    return QNetworkInterface();
}

// Moves the oldest frame of a queue out; -1 when the queue is empty. The caller holds the lock.
int TakeFirst(std::deque<SdkReceivedFrame>& frames, SdkReceivedFrame* out)
{
    if (frames.empty()) {
        return -1;
    }
    *out = std::move(frames.front());
    frames.pop_front();
    return 1;
}

}  // namespace

// These buffers are sized once here and reused for every send and receive.
SdkCmdThread::SdkCmdThread()
    : m_receiveBuffer(kReceiveBufferSize),
      m_sendBuffer(kSendBufferSize),
      m_payloadBuffer(kSdkPayloadCapacity)
{
}

SdkCmdThread::~SdkCmdThread()
{
    // Drops are counted while frames are queued and reported once, here.
    if (m_framesDropped > 0) {
        qWarning() << "SDK link: dropped" << m_framesDropped
                   << "received frames the engine did not take in time";
    }
    DeleteLinkSockets();
    DeleteMulticastSockets();
}

void SdkCmdThread::MsgInitSocketHandle()
{
    // Status 0 makes the send methods refuse while the link is rebuilt; any earlier binding is
    // removed first.
    m_status.Set(0);
    DeleteLinkSockets();
    m_hostCmdPort = 0;
    m_cmdSocket = new QUdpSocket(this);
    m_v1Socket = new QUdpSocket(this);
    const QHostAddress host(m_hostAddress.load());
    // Without address sharing a port held by any other socket is refused, so the port found
    // is one no other program receives on.
    for (uint32_t port = kFirstPort; port <= kLastPort; ++port) {
        // Both sockets must bind for a port to be kept: command at port, V1 at port +
        // kV1PortOffset.
        if (m_cmdSocket->bind(host, static_cast<quint16>(port),
                              QAbstractSocket::DontShareAddress) &&
            m_v1Socket->bind(host, static_cast<quint16>(port + kV1PortOffset),
                             QAbstractSocket::DontShareAddress)) {
            m_hostCmdPort = static_cast<uint16_t>(port);
            connect(m_cmdSocket, &QUdpSocket::readyRead, this,
                    &SdkCmdThread::CmdSockReadyReadHandle);
            connect(m_v1Socket, &QUdpSocket::readyRead, this, &SdkCmdThread::V1SockReadyReadHandle);
            m_status.Set(1);
            return;
        }
        // Both sockets are closed so they can try the next port with neither one still bound.
        m_cmdSocket->close();
        m_v1Socket->close();
    }
    // No pair was free in the range, so there is no link and status becomes -1.
    DeleteLinkSockets();
    qWarning() << "SDK link: no free command port on" << host.toString();
    m_status.Set(-1);
}

void SdkCmdThread::MsgDeleteSocketHandle()
{
    DeleteLinkSockets();
    m_status.Set(0);
}

void SdkCmdThread::MsgInitResetSocketHandle()
{
    // The multicast pair is rebuilt from nothing on each call.
    DeleteMulticastSockets();
    const QHostAddress group(QString::fromLatin1(kMulticastReplyGroup));
    const QNetworkInterface iface = InterfaceOf(m_multicastAdapter.load());
    // Both multicast sockets bind the same port, so the address has to be shared.
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

    m_multicastSendSocket = new QUdpSocket(this);
    // If this bind fails, neither multicast socket exists and SendMulticast returns -1.
    if (!m_multicastSendSocket->bind(QHostAddress::AnyIPv4, kMulticastPort, shared)) {
        delete m_multicastSendSocket;
        m_multicastSendSocket = nullptr;
        return;
    }
    // Requests stay on the link they are sent on, from the adapter the operator chose.
    m_multicastSendSocket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    if (iface.isValid()) {
        m_multicastSendSocket->setMulticastInterface(iface);
    }

    // A failure from here on leaves the send socket in place without a receiver.
    m_multicastReceiveSocket = new QUdpSocket(this);
    if (!m_multicastReceiveSocket->bind(QHostAddress::AnyIPv4, kMulticastPort, shared)) {
        delete m_multicastReceiveSocket;
        m_multicastReceiveSocket = nullptr;
        return;
    }
    m_multicastReceiveSocket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    m_multicastReceiveSocket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    // Joins on the chosen adapter when it was found, otherwise on the default interface.
    const bool joined = iface.isValid() ? m_multicastReceiveSocket->joinMulticastGroup(group, iface)
                                        : m_multicastReceiveSocket->joinMulticastGroup(group);
    if (!joined) {
        delete m_multicastReceiveSocket;
        m_multicastReceiveSocket = nullptr;
        qDebug() << "join group failed!";
        return;
    }
    connect(m_multicastReceiveSocket, &QUdpSocket::readyRead, this,
            &SdkCmdThread::ResetSockReadyReadHandle);
}

// Reads command replies and ignores datagrams from any other sender.
void SdkCmdThread::CmdSockReadyReadHandle()
{
    ReadDatagrams(m_cmdSocket, Reader::Command);
}

void SdkCmdThread::V1SockReadyReadHandle()
{
    ReadDatagrams(m_v1Socket, Reader::V1);
}

void SdkCmdThread::ResetSockReadyReadHandle()
{
    ReadDatagrams(m_multicastReceiveSocket, Reader::Multicast);
}

int SdkCmdThread::SendToDevice(uint16_t seq, const uint8_t* payload, int length)
{
    // Without a bound link there is nothing to send from.
    if (m_status.Get() == 0 || m_cmdSocket == nullptr) {
        return -1;
    }
    // The codec and send buffer are shared by all three send methods; the sequence is set just
    // before packing so the frame carries the caller's seq.
    m_codec.SetSeq(seq);
    const int frameLength = m_codec.PackFrame(payload, length, m_sendBuffer.data(),
                                              static_cast<int>(m_sendBuffer.size()));
    if (frameLength < 0) {
        return -1;
    }
    const qint64 written =
        m_cmdSocket->writeDatagram(reinterpret_cast<const char*>(m_sendBuffer.data()), frameLength,
                                   QHostAddress(m_deviceAddress.load()), m_deviceCmdPort.load());
    // The frame length is returned only when the whole frame went out as one datagram; otherwise
    // the result is -1.
    return written == frameLength ? frameLength : -1;
}

int SdkCmdThread::SendMulticast(uint16_t seq, const uint8_t* payload, int length)
{
    // Needs only the multicast send socket, not a bound link.
    if (m_multicastSendSocket == nullptr) {
        return -1;
    }
    m_codec.SetSeq(seq);
    const int frameLength = m_codec.PackFrame(payload, length, m_sendBuffer.data(),
                                              static_cast<int>(m_sendBuffer.size()));
    if (frameLength < 0) {
        return -1;
    }
    const qint64 written = m_multicastSendSocket->writeDatagram(
        reinterpret_cast<const char*>(m_sendBuffer.data()), frameLength,
        QHostAddress(QString::fromLatin1(kMulticastRequestGroup)), kMulticastPort);
    return written == frameLength ? frameLength : -1;
}

int SdkCmdThread::SendV1ToDevice(uint16_t seq, uint8_t cmdSet, uint8_t cmdId,
                                 const uint8_t* payload, int length)
{
    // The same link check as SendToDevice, on the V1 socket.
    if (m_status.Get() == 0 || m_v1Socket == nullptr) {
        return -1;
    }
    m_codec.SetSeq(seq);
    const int frameLength = m_codec.PackV1Frame(
        payload, length, m_sendBuffer.data(), static_cast<int>(m_sendBuffer.size()), cmdSet, cmdId);
    if (frameLength < 0) {
        return -1;
    }
    const qint64 written =
        m_v1Socket->writeDatagram(reinterpret_cast<const char*>(m_sendBuffer.data()), frameLength,
                                  QHostAddress(m_deviceAddress.load()), kSdkLoaderPort);
    return written == frameLength ? frameLength : -1;
}

int SdkCmdThread::TakeFrame(SdkReceivedFrame* out)
{
    // This is the same mutex ReadDatagrams holds while queuing, so taking and queuing never
    // overlap.
    std::lock_guard<std::mutex> lock(m_frameMutex);
    return TakeFirst(m_frames, out);
}

int SdkCmdThread::TakeV1Frame(SdkReceivedFrame* out)
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    return TakeFirst(m_v1Frames, out);
}

void SdkCmdThread::ReadDatagrams(QUdpSocket* socket, Reader reader)
{
    if (socket == nullptr) {
        return;
    }
    const bool v1 = reader == Reader::V1;
    // Sized for the larger of the two header formats, so one buffer serves either parser.
    uint8_t header[kV1HeaderSize > kSdkHeaderSize ? kV1HeaderSize : kSdkHeaderSize];
    uint8_t* payload = m_payloadBuffer.data();
    while (socket->hasPendingDatagrams()) {
        QHostAddress sender;
        const qint64 size =
            socket->readDatagram(reinterpret_cast<char*>(m_receiveBuffer.data()),
                                 static_cast<qint64>(m_receiveBuffer.size()), &sender);
        // Failed or empty reads are skipped.
        if (size <= 0) {
            continue;
        }
        // Every device on the network may answer a multicast request; on the link sockets
        // only the device's own replies count.
        if (reader != Reader::Multicast && sender.toIPv4Address() != m_deviceAddress.load()) {
            continue;
        }
        int available = static_cast<int>(size);
        while (available > 0) {
            SdkReceivedFrame frame;
            if (v1) {
                const int n = SdkFrameCodec::ParseV1Frame(m_receiveBuffer.data(), available, header,
                                                          payload, kV1PayloadCapacity);
                if (n <= 0) {
                    continue;
                }
                // In V1 frames the header carries set and id, and there is no frame type, so type
                // is 0.
                frame.seq = ReadLe16(header + kV1OffsetSeq);
                frame.type = 0;
                frame.cmdSet = header[kV1OffsetCmdSet];
                frame.cmdId = header[kV1OffsetCmdId];
                frame.payload.assign(payload, payload + n);
            } else {
                const int n = SdkFrameCodec::ParseFrame(m_receiveBuffer.data(), available, header,
                                                        payload, kSdkPayloadCapacity);
                // Set and id are the payload's first two bytes; a payload too short to hold
                // them names no command.
                if (n < 2) {
                    continue;
                }
                // For SDK frames, seq and type come from the header, while set and id are the
                // first payload bytes.
                frame.seq = ReadLe16(header + kSdkOffsetSeq);
                frame.type = header[kSdkOffsetType];
                frame.cmdSet = payload[0];
                frame.cmdId = payload[1];
                frame.payload.assign(payload, payload + n);
            }
            {
                std::lock_guard<std::mutex> lock(m_frameMutex);
                std::deque<SdkReceivedFrame>& list = v1 ? m_v1Frames : m_frames;
                if (list.size() >= kMaxQueuedFrames) {
                    ++m_framesDropped;
                    continue;
                }
                list.push_back(std::move(frame));
            }
            if (v1) {
                emit MsgNewV1DataRecv();
            } else {
                emit MsgNewDataRecv();
            }
        }
    }
}

// Pointers are set to null so a repeated call does nothing and the send methods see no socket.
void SdkCmdThread::DeleteLinkSockets()
{
    delete m_cmdSocket;
    m_cmdSocket = nullptr;
    delete m_v1Socket;
    m_v1Socket = nullptr;
}

// Pointers are set to null so SendMulticast and ResetSockReadyReadHandle see no socket.
void SdkCmdThread::DeleteMulticastSockets()
{
    delete m_multicastSendSocket;
    m_multicastSendSocket = nullptr;
    delete m_multicastReceiveSocket;
    m_multicastReceiveSocket = nullptr;
}
