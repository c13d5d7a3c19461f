/*
 * Receives a V1 device's point packets on one UDP socket, bound in its worker thread at the base
 * port or the first free port above it. Each readyRead collects all pending datagrams into one
 * buffer and copies the batch into the ring, under the ring lock, only when it consists of whole
 * packets of one listed length. Other threads take the bytes with read_ring or discard them with
 * reset_ring.
 */
#include "protocols/v1/Lidar_pcl_interface_thread.h"

#include <QDebug>
#include <QHostAddress>
#include <QUdpSocket>

namespace {

// Lengths of the point packets a V1 device streams; a batch must be whole packets of one kind.
constexpr size_t kPacketSizes[] = {414, 1109, 1310, 1313};

// Checks whether the size is a multiple of any listed length. For example, 828 (2 × 414) passes,
// while a mix such as 414 + 1109 = 1523 fails because it is a multiple of none.
bool WholePackets(size_t size)
{
    for (size_t packet : kPacketSizes) {
        if (size % packet == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

Lidar_pcl_interface_thread::Lidar_pcl_interface_thread()
    : QObject(nullptr), m_receiveBuffer(kReceiveBufferSize)
{
    m_ring.Allocate(kRingSize);
}

Lidar_pcl_interface_thread::~Lidar_pcl_interface_thread()
{
    close_socket();
}

void Lidar_pcl_interface_thread::set_udp_address(const QString& host_ip, uint16_t base_port)
{
    QMutexLocker locker(&m_addressMutex);
    m_hostAddress = host_ip;
    m_basePort.store(base_port);
}

void Lidar_pcl_interface_thread::start_receive_udp(V1WorkerStatusPtr status)
{
    close_socket();
    QString host;
    {
        QMutexLocker locker(&m_addressMutex);
        host = m_hostAddress;
    }
    const uint16_t base = m_basePort.load();
    qDebug() << "init pcl sock addr: " << host << " port: " << base;
    m_socket = new QUdpSocket(this);
    // Tries up to kBindTries consecutive ports, stopping before 65535 is passed; the sum is an
    // int, so it cannot wrap.
    for (int i = 0; i < kBindTries && base + i <= 65535; ++i) {
        // Exclusive, as the command sockets: a shared bind would take a port already in use.
        if (m_socket->bind(QHostAddress(host), static_cast<quint16>(base + i),
                           QAbstractSocket::DontShareAddress)) {
            m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                      kSocketBufferSize);
            connect(m_socket, &QUdpSocket::readyRead, this,
                    &Lidar_pcl_interface_thread::udp_data_readyread);
            // The port actually bound is stored back, replacing the requested base.
            m_basePort.store(static_cast<uint16_t>(base + i));
            m_open.store(true);
            status->set(1);
            return;
        }
    }
    delete m_socket;
    m_socket = nullptr;
    status->set(-1);
}

void Lidar_pcl_interface_thread::stop_receive_udp(V1WorkerStatusPtr status)
{
    close_socket();
    status->set(1);
}

void Lidar_pcl_interface_thread::close_socket()
{
    if (m_socket == nullptr) {
        return;
    }
    m_socket->disconnect(this);
    m_socket->close();
    delete m_socket;
    m_socket = nullptr;
    m_open.store(false);
    if (m_droppedBatches > 0) {
        qDebug() << "V1 point socket closed; batches dropped:" << m_droppedBatches;
    }
}

void Lidar_pcl_interface_thread::udp_data_readyread()
{
    size_t total = 0;
    // Datagrams are packed back to back at offset total. Reading stops when the next one would not
    // fit, and that one stays pending.
    while (m_socket != nullptr && m_socket->hasPendingDatagrams()) {
        const qint64 pending = m_socket->pendingDatagramSize();
        if (pending < 0 || total + static_cast<size_t>(pending) > m_receiveBuffer.size()) {
            break;
        }
        const qint64 size = m_socket->readDatagram(
            reinterpret_cast<char*>(m_receiveBuffer.data() + total), pending);
        if (size < 0) {
            break;
        }
        total += static_cast<size_t>(size);
    }
    // A batch that is disabled, empty, ring-sized or not made of whole packets is discarded after
    // being read, so the socket still drains; such discards are not counted.
    if (!m_receiveEnabled.load() || total == 0 || total >= kRingSize || !WholePackets(total)) {
        return;
    }
    QMutexLocker locker(&m_ringMutex);
    // The batch is written all or nothing, and only a negative result from Write, with the ring
    // too full, is counted as dropped.
    if (m_ring.Write(m_receiveBuffer.data(), static_cast<uint32_t>(total)) < 0) {
        ++m_droppedBatches;
    }
}

void Lidar_pcl_interface_thread::reset_ring()
{
    QMutexLocker locker(&m_ringMutex);
    m_ring.Clear();
}

int Lidar_pcl_interface_thread::read_ring(uint8_t* dest, uint32_t capacity)
{
    QMutexLocker locker(&m_ringMutex);
    return m_ring.ReadAll(dest, capacity);
}
