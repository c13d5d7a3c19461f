#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QMutex>
#include <QObject>
#include <QString>

#include "core/ByteRingBuffer.h"
#include "protocols/v1/V1WorkerStatus.h"

class QUdpSocket;

// The point-data socket of one V1 link. Lives in its own worker thread (highest priority); the
// socket is created, read and deleted there. While the engine has enabled reception, each batch
// of datagrams whose length fits one of the point packet sizes goes whole into a 2 MiB ring, or
// is dropped whole when the ring cannot take it. In this system the engine never enables it.
class Lidar_pcl_interface_thread : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kRingSize = 2u << 20;
    static constexpr size_t kReceiveBufferSize = 1u << 20;
    static constexpr int kBindTries = 500;
    static constexpr int kSocketBufferSize = 4 << 20;

    Lidar_pcl_interface_thread();
    ~Lidar_pcl_interface_thread() override;

    // Engine thread, before start_receive_udp.
    void set_udp_address(const QString& host_ip, uint16_t base_port);
    // The port the socket is bound to once started.
    uint16_t bound_port() const { return m_basePort.load(); }
    bool is_open() const { return m_open.load(); }

    void set_receive_enabled(bool on) { m_receiveEnabled.store(on); }
    // Any thread: drops every unread byte of the ring.
    void reset_ring();
    // Any thread: every unread ring byte into dest, at most capacity; the count, or -1 with
    // nothing taken when capacity is too small.
    int read_ring(uint8_t* dest, uint32_t capacity);

public slots:
    void start_receive_udp(V1WorkerStatusPtr status);
    void stop_receive_udp(V1WorkerStatusPtr status);
    void udp_data_readyread();

signals:
    void msg_need_get_data();

private:
    void close_socket();

    std::atomic<bool> m_receiveEnabled{false};
    QMutex m_ringMutex;  // guards m_ring: written here, reset and read from other threads
    ByteRingBuffer m_ring;
    QUdpSocket* m_socket = nullptr;
    std::vector<uint8_t> m_receiveBuffer;
    QMutex m_addressMutex;  // guards m_hostAddress
    QString m_hostAddress;
    std::atomic<uint16_t> m_basePort{0};
    std::atomic<bool> m_open{false};
    uint64_t m_droppedBatches = 0;
};
