#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>

#include "core/ByteRingBuffer.h"
#include "protocols/v1/Lidar_ctrl_writer.h"
#include "protocols/v1/V1WorkerStatus.h"

class QUdpSocket;

// The control interface of one V1 link: the command socket, its log socket 5001 ports above,
// and the probe socket of the device search; the byte rings that hand what they receive to the
// receiver. Lives in its own worker thread: the socket slots run there on the engine's queued
// requests, and every socket is used only there. The engine thread writes frames through
// write_ctrl_data_to_interface, which hands the datagram to this thread and waits up to 50 ms
// for the result. Only datagrams from the device's address reach the rings, and a datagram
// that does not fit a ring is dropped whole (counted), never over unread bytes.
class Lidar_ctrl_interface_thread : public QObject, public Lidar_ctrl_writer {
    Q_OBJECT
public:
    static constexpr uint32_t kRingSize = 1u << 20;
    static constexpr size_t kReceiveBufferSize = 1u << 20;
    static constexpr uint16_t kFirstPort = 50001;
    static constexpr uint16_t kLastProbePort = 59999;
    static constexpr uint16_t kLastControlPort = 50999;
    static constexpr uint16_t kLogPortOffset = 5001;
    static constexpr uint16_t kProbePort = 50000;
    // A write from another thread is carried out by the worker thread, which owns the socket.
    // The bound covers the worker getting the CPU, not a lock held by a writer: 50 ms made a
    // loaded machine refuse handshakes and commands that nothing else held up.
    static constexpr int kWriteWaitMs = 1000;

    // Channel modes.
    static constexpr int kModeNone = 0;
    static constexpr int kModeUdp = 1;
    static constexpr int kModeProbe = 2;

    // Takes the first IPv4 address of the local host name as the host address.
    Lidar_ctrl_interface_thread();
    ~Lidar_ctrl_interface_thread() override;

    // Any thread. The byte count the socket reported, 0 when the command channel is closed or
    // the control thread did not take the datagram within kWriteWaitMs, -1 on a socket error.
    int write_ctrl_data_to_interface(const unsigned char* data, int len) override;

    void set_host_address(const QString& host_ip);
    QString get_host_address() const;
    void set_device_address(const QHostAddress& device, uint16_t device_port, uint16_t host_port);

    // Engine thread, before connecting: the first port P from 50001 at which P, P + 1 and
    // P + 5001 can all be bound on the host address; 60000 when there is none.
    uint16_t find_free_port();

    uint16_t host_control_port() const { return m_hostControlPort.load(); }
    bool is_channel_open() const { return m_channelOpen.load(); }

    // Receiver thread: every unread ring byte into dest (which holds kRingSize bytes); the
    // count, 0 when nothing is unread.
    int read_ctrl_data(uint8_t* dest);
    int read_log_data(uint8_t* dest);

    // Stops the socket readers from taking datagrams until the sockets are created again.
    void detach_udp_readyread() { m_attached.store(false); }
    void set_log_receive(bool on) { m_logReceive.store(on); }

    // What a socket reader does with one datagram: keeps it in the ring when it comes from the
    // device's address and fits whole. True when kept.
    bool take_ctrl_datagram(const QHostAddress& sender, const uint8_t* data, size_t size);
    bool take_log_datagram(const QHostAddress& sender, const uint8_t* data, size_t size);

    // IPv4 addresses (first octet most significant) of the senders of V1 frames heard on the
    // probe socket since the last call.
    std::vector<uint32_t> take_probe_senders();

    uint64_t foreign_datagrams() const { return m_foreignDropped.load(); }
    uint64_t dropped_datagrams() const { return m_ringDropped.load(); }

public slots:
    void create_control_udp_socket(V1WorkerStatusPtr status);
    void delete_control_udp_socket(V1WorkerStatusPtr status);
    void create_probe_udp_socket(V1WorkerStatusPtr status);
    void delete_probe_udp_socket(V1WorkerStatusPtr status);
    // This build has no serial-port support: opening reports -1.
    void create_stream_serial_port(V1WorkerStatusPtr status);
    void delete_stream_serial_port(V1WorkerStatusPtr status);
    void ctrl_udp_readyread_handle();
    void log_udp_readyread_handle();
    void probe_udp_readyread_handle();

signals:
    void msg_ctrl_update();
    void msg_log_update();

private:
    int send_ctrl_datagram(const char* data, int len);
    bool from_device(const QHostAddress& sender) const;
    bool keep(ByteRingBuffer& ring, const QHostAddress& sender, const uint8_t* data, size_t size);
    // Reads the pending datagrams of socket (at most one receive buffer's worth) through take.
    template <typename Take>
    bool drain(QUdpSocket* socket, Take take);
    void close_sockets();

    QUdpSocket* m_ctrlSocket = nullptr;
    QUdpSocket* m_logSocket = nullptr;
    QUdpSocket* m_probeSocket = nullptr;

    mutable QMutex m_addressMutex;  // guards m_deviceAddress, m_hostAddress, m_devicePort
    QHostAddress m_deviceAddress;
    QHostAddress m_hostAddress;
    uint16_t m_devicePort = 0;

    QMutex m_probeMutex;  // guards m_probeSenders
    std::set<uint32_t> m_probeSenders;

    std::atomic<uint16_t> m_hostControlPort{0};
    std::atomic<int> m_channelMode{kModeNone};
    std::vector<uint8_t> m_receiveBuffer;
    ByteRingBuffer m_ctrlRing;
    ByteRingBuffer m_logRing;
    std::atomic<bool> m_channelOpen{false};
    std::atomic<bool> m_logReceive{false};
    std::atomic<bool> m_attached{false};
    std::atomic<uint64_t> m_foreignDropped{0};
    std::atomic<uint64_t> m_ringDropped{0};
};
