/*
 * Runs the control side of a V1 link in one worker thread: a command socket and a log socket bound
 * at a searched port pair, plus a shared probe socket for device searches. Socket slots read
 * pending datagrams into one receive buffer, keep only those from the device's address, and copy
 * each one whole into a byte ring that the receiver thread empties with read_ctrl_data or
 * read_log_data. Writers on other threads do not touch the socket; they queue a job into this
 * thread and wait for its result. The host and device addresses are set under a lock before the
 * sockets are created.
 */
#include "protocols/v1/Lidar_ctrl_interface_thread.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QHostInfo>
#include <QThread>
#include <QUdpSocket>
#include <QWaitCondition>

#include "protocols/v1/v1_wire.h"

namespace {

// Link sockets bind exclusively: on Linux a socket with SO_REUSEADDR shares a UDP port with
// any other such socket, and the port searches would then find ports that are in use.
constexpr QAbstractSocket::BindMode kExclusive = QAbstractSocket::DontShareAddress;
// The probe socket shares port 50000 with discovery, which listens there too.
constexpr QAbstractSocket::BindMode kShared =
    QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

// One datagram handed from a writing thread to the control thread. The writer stops waiting
// after 50 ms; a job not started by then is abandoned and never sent, so the result the writer
// reports is always what happened.
struct WriteJob {
    enum class State { Pending, Done, Abandoned };
    QMutex mutex;  // guards state and result
    QWaitCondition done;
    State state = State::Pending;
    int result = 0;
    QByteArray bytes;
};

// Resolves the local host name, which can block, and takes the first IPv4 address in the order
// returned; the result is a null QHostAddress when there is none.
QHostAddress FirstLocalIpv4()
{
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    QHostAddress found;
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            qDebug() << "IPV4 Address: " << address.toString();
            if (found.isNull()) {
                found = address;
            }
        }
    }
    qDebug() << "get host address " << found.toString();
    return found;
}

}  // namespace

Lidar_ctrl_interface_thread::Lidar_ctrl_interface_thread()
    : QObject(nullptr), m_hostAddress(FirstLocalIpv4()), m_receiveBuffer(kReceiveBufferSize)
{
    // The rings are allocated once and outlive every socket, so unread bytes survive a close and
    // reopen of the channel.
    m_ctrlRing.Allocate(kRingSize);
    m_logRing.Allocate(kRingSize);
}

// close_sockets handles only the command and log sockets, so the probe socket is deleted
// separately.
Lidar_ctrl_interface_thread::~Lidar_ctrl_interface_thread()
{
    close_sockets();
    delete m_probeSocket;
}

int Lidar_ctrl_interface_thread::write_ctrl_data_to_interface(const unsigned char* data, int len)
{
    // A null or empty write returns 0, the same answer as a closed channel.
    if (data == nullptr || len <= 0) {
        return 0;
    }
    // On the worker thread itself, a queued job could not run while this call waits for it, so
    // every such write would time out; the datagram is sent directly instead.
    if (QThread::currentThread() == thread()) {
        return send_ctrl_datagram(reinterpret_cast<const char*>(data), len);
    }
    // The job is shared between the writer and the queued lambda, so it stays valid if the writer
    // gives up and returns before the lambda runs.
    auto job = std::make_shared<WriteJob>();
    job->bytes = QByteArray(reinterpret_cast<const char*>(data), len);
    QMetaObject::invokeMethod(
        this,
        [this, job] {
            // The lambda checks the state under the same lock the writer uses to abandon the job,
            // so the outcome is either sent and Done, or never sent.
            QMutexLocker locker(&job->mutex);
            if (job->state == WriteJob::State::Abandoned) {
                return;
            }
            job->result = send_ctrl_datagram(job->bytes.constData(), job->bytes.size());
            job->state = WriteJob::State::Done;
            job->done.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker locker(&job->mutex);
    // The deadline is fixed before the loop, so spurious wakeups do not extend the total wait
    // beyond kWriteWaitMs.
    const QDeadlineTimer deadline(kWriteWaitMs);
    while (job->state == WriteJob::State::Pending) {
        if (!job->done.wait(&job->mutex, deadline)) {
            break;
        }
    }
    // Still Pending at the deadline: marking the job Abandoned makes the lambda return without
    // sending when it runs later, so the 0 returned here matches what happened.
    if (job->state == WriteJob::State::Pending) {
        job->state = WriteJob::State::Abandoned;
        return 0;
    }
    return job->result;
}

int Lidar_ctrl_interface_thread::send_ctrl_datagram(const char* data, int len)
{
    // A link that is only in probe mode, or whose socket is gone, sends nothing and returns 0.
    if (m_channelMode.load() != kModeUdp || m_ctrlSocket == nullptr) {
        return 0;
    }
    QHostAddress device;
    uint16_t port = 0;
    {
        QMutexLocker locker(&m_addressMutex);
        device = m_deviceAddress;
        port = m_devicePort;
    }
    return static_cast<int>(m_ctrlSocket->writeDatagram(data, len, device, port));
}

void Lidar_ctrl_interface_thread::set_host_address(const QString& host_ip)
{
    QMutexLocker locker(&m_addressMutex);
    m_hostAddress = QHostAddress(host_ip);
}

QString Lidar_ctrl_interface_thread::get_host_address() const
{
    QMutexLocker locker(&m_addressMutex);
    return m_hostAddress.toString();
}

void Lidar_ctrl_interface_thread::set_device_address(const QHostAddress& device,
                                                     uint16_t device_port, uint16_t host_port)
{
    // The host port is not taken from here; it comes from the bind search in
    // create_control_udp_socket.
    Q_UNUSED(host_port);
    QMutexLocker locker(&m_addressMutex);
    m_deviceAddress = device;
    m_devicePort = device_port;
}

// Each candidate is bound with three temporary sockets that are destroyed at the end of their
// iteration, so nothing stays reserved. For example, 50001 is returned when 50001, 50002 and 55002
// are all free. The counter is 32-bit, so port + 5001 cannot wrap; for 59999 it is 65000.
uint16_t Lidar_ctrl_interface_thread::find_free_port()
{
    QHostAddress host;
    {
        QMutexLocker locker(&m_addressMutex);
        host = m_hostAddress;
    }
    uint16_t found = kLastProbePort + 1;
    for (uint32_t port = kFirstPort; port <= kLastProbePort; ++port) {
        QUdpSocket first;
        QUdpSocket second;
        QUdpSocket log;
        // Because of short-circuiting, a failed first bind skips the other two.
        if (first.bind(host, static_cast<quint16>(port), kExclusive) &&
            second.bind(host, static_cast<quint16>(port + 1), kExclusive) &&
            log.bind(host, static_cast<quint16>(port + kLogPortOffset), kExclusive)) {
            found = static_cast<uint16_t>(port);
            break;
        }
    }
    qDebug() << "port " << found;
    return found;
}

// Any open pair is closed first. Ports from 50001 to kLastControlPort are tried, with the command
// socket at P and the log socket at P + 5001; P + 1 is not bound here. The port and mode are
// stored and the slots are connected before m_attached, m_channelOpen and the status are set.
void Lidar_ctrl_interface_thread::create_control_udp_socket(V1WorkerStatusPtr status)
{
    close_sockets();
    QHostAddress host;
    {
        QMutexLocker locker(&m_addressMutex);
        host = m_hostAddress;
    }
    m_ctrlSocket = new QUdpSocket(this);
    m_logSocket = new QUdpSocket(this);
    for (uint32_t port = kFirstPort; port <= kLastControlPort; ++port) {
        if (m_ctrlSocket->bind(host, static_cast<quint16>(port), kExclusive) &&
            m_logSocket->bind(host, static_cast<quint16>(port + kLogPortOffset), kExclusive)) {
            m_hostControlPort.store(static_cast<uint16_t>(port));
            m_channelMode.store(kModeUdp);
            connect(m_ctrlSocket, &QUdpSocket::readyRead, this,
                    &Lidar_ctrl_interface_thread::ctrl_udp_readyread_handle);
            connect(m_logSocket, &QUdpSocket::readyRead, this,
                    &Lidar_ctrl_interface_thread::log_udp_readyread_handle);
            m_attached.store(true);
            m_channelOpen.store(true);
            status->set(1);
            return;
        }
        // Closing both sockets lets the same objects try to bind at the next port.
        m_ctrlSocket->close();
        m_logSocket->close();
    }
    // No port pair could be bound: both sockets are deleted and -1 is reported.
    close_sockets();
    status->set(-1);
}

void Lidar_ctrl_interface_thread::delete_control_udp_socket(V1WorkerStatusPtr status)
{
    close_sockets();
    status->set(1);
}

// Returns early when neither socket exists, so repeated closes log nothing. The counters are never
// reset, so the logged totals cover every channel since construction.
void Lidar_ctrl_interface_thread::close_sockets()
{
    if (m_ctrlSocket == nullptr && m_logSocket == nullptr) {
        return;
    }
    for (QUdpSocket* socket : {m_ctrlSocket, m_logSocket}) {
        if (socket != nullptr) {
            // Disconnecting first ensures no readyRead slot runs on a socket that is being
            // deleted.
            socket->disconnect(this);
            socket->close();
            delete socket;
        }
    }
    m_ctrlSocket = nullptr;
    m_logSocket = nullptr;
    m_channelOpen.store(false);
    m_attached.store(false);
    const uint64_t foreign = m_foreignDropped.load();
    const uint64_t dropped = m_ringDropped.load();
    if (foreign > 0 || dropped > 0) {
        qDebug() << "V1 control channel closed; datagrams from other senders:" << foreign
                 << "dropped for a full ring:" << dropped;
    }
}

void Lidar_ctrl_interface_thread::create_probe_udp_socket(V1WorkerStatusPtr status)
{
    // Replacing the socket and clearing the sender set means a search reports only senders heard
    // since this call.
    delete m_probeSocket;
    {
        QMutexLocker locker(&m_probeMutex);
        m_probeSenders.clear();
    }
    m_probeSocket = new QUdpSocket(this);
    if (!m_probeSocket->bind(QHostAddress::AnyIPv4, kProbePort, kShared)) {
        delete m_probeSocket;
        m_probeSocket = nullptr;
        status->set(-1);
        return;
    }
    connect(m_probeSocket, &QUdpSocket::readyRead, this,
            &Lidar_ctrl_interface_thread::probe_udp_readyread_handle);
    // While the command channel is in UDP mode, it keeps that mode, so an open link can still send
    // during a search.
    if (m_channelMode.load() != kModeUdp) {
        m_channelMode.store(kModeProbe);
    }
    status->set(1);
}

void Lidar_ctrl_interface_thread::delete_probe_udp_socket(V1WorkerStatusPtr status)
{
    delete m_probeSocket;
    m_probeSocket = nullptr;
    // Falls back to kModeNone only when the mode is probe, which leaves an open command channel
    // untouched.
    if (m_channelMode.load() == kModeProbe) {
        m_channelMode.store(kModeNone);
    }
    status->set(1);
}

void Lidar_ctrl_interface_thread::create_stream_serial_port(V1WorkerStatusPtr status)
{
    qDebug() << "V1 serial channel not available in this build";
    status->set(-1);
}

void Lidar_ctrl_interface_thread::delete_stream_serial_port(V1WorkerStatusPtr status)
{
    // Nothing is ever opened, so closing always succeeds.
    status->set(1);
}

// Each datagram overwrites the same buffer, so take must copy what it keeps before returning.
// Reading stops once the bytes read reach the buffer size, and the rest stay pending in the
// socket.
template <typename Take>
bool Lidar_ctrl_interface_thread::drain(QUdpSocket* socket, Take take)
{
    bool kept = false;
    size_t total = 0;
    // What does not fit in one receive buffer's worth waits for the next readyRead.
    while (socket != nullptr && socket->hasPendingDatagrams() && total < kReceiveBufferSize) {
        QHostAddress sender;
        const qint64 size =
            socket->readDatagram(reinterpret_cast<char*>(m_receiveBuffer.data()),
                                 static_cast<qint64>(m_receiveBuffer.size()), &sender, nullptr);
        if (size < 0) {
            break;
        }
        total += static_cast<size_t>(size);
        // take is called before the OR, so every datagram is processed even after an earlier one
        // was kept.
        kept = take(sender, m_receiveBuffer.data(), static_cast<size_t>(size)) || kept;
    }
    return kept;
}

void Lidar_ctrl_interface_thread::ctrl_udp_readyread_handle()
{
    // After detach_udp_readyread, the handler returns without reading, and datagrams stay in the
    // socket.
    if (!m_attached.load()) {
        return;
    }
    const bool kept =
        drain(m_ctrlSocket, [this](const QHostAddress& sender, const uint8_t* data, size_t size) {
            return take_ctrl_datagram(sender, data, size);
        });
    // The signal is emitted once per drained batch, not once per datagram.
    if (kept) {
        emit msg_ctrl_update();
    }
}

void Lidar_ctrl_interface_thread::log_udp_readyread_handle()
{
    if (!m_attached.load()) {
        return;
    }
    const bool kept =
        drain(m_logSocket, [this](const QHostAddress& sender, const uint8_t* data, size_t size) {
            return take_log_datagram(sender, data, size);
        });
    if (kept) {
        emit msg_log_update();
    }
}

void Lidar_ctrl_interface_thread::probe_udp_readyread_handle()
{
    drain(m_probeSocket, [this](const QHostAddress& sender, const uint8_t* data, size_t size) {
        // Only senders of datagrams that contain a V1 frame are recorded; the set removes
        // duplicates. The lambda returns false, so probe data is never kept in a ring.
        if (ScanV1Frame(data, size).status == V1ScanStatus::Found) {
            bool ok = false;
            const uint32_t address = sender.toIPv4Address(&ok);
            // A sender that is not IPv4 fails the conversion and is skipped.
            if (ok) {
                QMutexLocker locker(&m_probeMutex);
                m_probeSenders.insert(address);
            }
        }
        return false;
    });
}

std::vector<uint32_t> Lidar_ctrl_interface_thread::take_probe_senders()
{
    QMutexLocker locker(&m_probeMutex);
    // The senders are copied and the set is cleared under one lock; a std::set yields them in
    // ascending address order.
    std::vector<uint32_t> senders(m_probeSenders.begin(), m_probeSenders.end());
    m_probeSenders.clear();
    return senders;
}

bool Lidar_ctrl_interface_thread::from_device(const QHostAddress& sender) const
{
    bool senderOk = false;
    bool deviceOk = false;
    const uint32_t from = sender.toIPv4Address(&senderOk);
    QMutexLocker locker(&m_addressMutex);
    const uint32_t device = m_deviceAddress.toIPv4Address(&deviceOk);
    // Both addresses must be IPv4 and equal. While no device address is set, its conversion fails
    // and every datagram is rejected.
    return senderOk && deviceOk && from == device;
}

bool Lidar_ctrl_interface_thread::keep(ByteRingBuffer& ring, const QHostAddress& sender,
                                       const uint8_t* data, size_t size)
{
    if (size == 0) {
        return false;
    }
    if (!from_device(sender)) {
        m_foreignDropped.fetch_add(1);
        return false;
    }
    // A datagram of the ring size or larger is refused before the write. A negative result from
    // Write also counts as dropped, so the ring never takes part of a datagram.
    if (size >= kRingSize || ring.Write(data, static_cast<uint32_t>(size)) < 0) {
        m_ringDropped.fetch_add(1);
        return false;
    }
    return true;
}

bool Lidar_ctrl_interface_thread::take_ctrl_datagram(const QHostAddress& sender,
                                                     const uint8_t* data, size_t size)
{
    return keep(m_ctrlRing, sender, data, size);
}

bool Lidar_ctrl_interface_thread::take_log_datagram(const QHostAddress& sender, const uint8_t* data,
                                                    size_t size)
{
    // Log datagrams are discarded, without being counted, until set_log_receive(true) is called.
    if (!m_logReceive.load()) {
        return false;
    }
    return keep(m_logRing, sender, data, size);
}

int Lidar_ctrl_interface_thread::read_ctrl_data(uint8_t* dest)
{
    return m_ctrlRing.ReadAll(dest, kRingSize);
}

int Lidar_ctrl_interface_thread::read_log_data(uint8_t* dest)
{
    return m_logRing.ReadAll(dest, kRingSize);
}
