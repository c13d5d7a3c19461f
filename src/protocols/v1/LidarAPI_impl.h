#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include "protocols/v1/V1WorkerStatus.h"
#include "protocols/v1/v1_message.h"

class QThread;
class QTimer;
class Lidar_ctrl_interface_thread;
class Lidar_log_stream;
class Lidar_pcl_interface_thread;
class Lidar_protocol;
class Lidar_receiver_thread;
struct V1AckEffect;

// The worker half of a V1 link: owns the three transport workers (each in a thread of its own)
// and the codec, sends one frame per stored message, settles messages by the replies the
// receiver queues, expires them on a tick, keeps the link alive with a heartbeat, and reports
// outcomes no caller waits for through msg_API_ack.
//
// Built in the facade's thread and then moved into its own thread, where its slots and timers
// run. The message-table operations (insert_message ... erase_message) are called from the
// facade's callers' threads and take the table lock. The tick and the heartbeat interval come
// from the constructor (100 ms and 2000 ms by default); deadlines count ticks.
class LidarAPI_impl : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTickMs = 100;
    static constexpr uint32_t kDefaultHeartbeatMs = 2000;
    static constexpr int kHeartbeatMissLimit = 5;
    static constexpr uint32_t kSearchTicks = 15;
    // Bound on the engine's wait for a worker to open or close its sockets.
    static constexpr int kWorkerWaitMs = 5000;

    explicit LidarAPI_impl(int tick_ms = kDefaultTickMs,
                           uint32_t heartbeat_interval_ms = kDefaultHeartbeatMs);
    ~LidarAPI_impl() override;

    // Stores msg under its sequence number (replacing any message with that number), created
    // now and expiring once the tick counter passes now + ticks.
    void insert_message(const LidarApiMessage& msg, uint32_t ticks);
    // The stored message's status; -1 when there is none.
    int message_status(uint16_t seq_num);
    // Blocks until the stored message is settled and returns its status (-1 when it is gone).
    // Returns 0 when timeout_ms passes first; with a negative timeout_ms, when no tick has come
    // for a while (an engine that no longer runs), so the wait always ends.
    int wait_message_status(uint16_t seq_num, int timeout_ms);
    // A copy of the stored message; false when there is none.
    bool read_message(uint16_t seq_num, LidarApiMessage& msg);
    void erase_message(uint16_t seq_num);

    void set_host_address(const QString& host_ip);
    void set_log_stream(Lidar_log_stream* stream);
    // Queued into the engine thread, where the codec lives.
    void set_command_set(uint8_t cmd_set);
    void set_receiver(uint8_t type, uint8_t index);

    int read_pcl_data(uint8_t* dest, int capacity);
    int read_log_data(uint8_t* dest, int capacity);
    Lidar_receiver_thread* receiver() const { return m_receiver; }
    int tick_ms() const { return m_tickMs; }

public slots:
    void msg_API_handle(ushort seq_num);
    void msg_receiver_handle();
    void msg_init_tick_timer_handle();
    void msg_heart_beat_handle();

signals:
    // The outcome of a message without a waiting caller, a time-out, or the heartbeat's loss
    // (35, 1, none, 0). buffer is valid during the emission only: connect directly, or through
    // LidarAPI::ConnectApiAck, which hands every receiver a copy of its own.
    void msg_API_ack(int ack_type, int status, unsigned char* buffer, int len);
    // The same outcome with its bytes as a value, for queued receivers.
    void msg_API_ack_bytes(int ack_type, int status, QByteArray buffer, int len);
    // A status push (frame id 160) from the device; buffer as for msg_API_ack.
    void msg_cb_status_changed(unsigned char* buffer, int data_len);
    void msg_cb_status_changed_bytes(QByteArray buffer);
    void msg_get_pcldata();
    void msg_udp_ctrl_interface_start(V1WorkerStatusPtr status);
    void msg_udp_ctrl_interface_stop(V1WorkerStatusPtr status);
    void msg_udp_probe_start(V1WorkerStatusPtr status);
    void msg_udp_probe_stop(V1WorkerStatusPtr status);
    void msg_serial_interface_start(V1WorkerStatusPtr status);
    void msg_serial_interface_stop(V1WorkerStatusPtr status);
    void msg_pcl_interface_start(V1WorkerStatusPtr status);
    void msg_pcl_interface_stop(V1WorkerStatusPtr status);
    void msg_receiver_start(V1WorkerStatusPtr status);
    void msg_receiver_stop(V1WorkerStatusPtr status);
    void msg_lidar_lost();

private slots:
    void heart_beat_timeout_handle();
    void lidar_tick_timeout_handle();
    void search_timeout_handle();

private:
    using WorkerRequest = void (LidarAPI_impl::*)(V1WorkerStatusPtr);
    int ask_worker(WorkerRequest request);
    void run_engine_command(LidarApiMessage& msg);
    void connect_step(LidarApiMessage& msg);
    void disconnect_step(LidarApiMessage& msg);
    void search_step(LidarApiMessage& msg);
    void set_interval_step(LidarApiMessage& msg);
    void carry_out(const V1AckEffect& effect);
    void start_heartbeat();
    void stop_heartbeat();
    void send_heartbeat();
    void emit_ack(int ack_type, int status, const std::vector<uint8_t>& bytes, int len);
    void log_line(const char* text);

    Lidar_ctrl_interface_thread* m_ctrl = nullptr;
    Lidar_pcl_interface_thread* m_pcl = nullptr;
    std::unique_ptr<Lidar_protocol> m_protocol;
    Lidar_receiver_thread* m_receiver = nullptr;

    QMutex m_mutex;  // guards m_messages and m_tickCounter
    QWaitCondition m_statusChanged;
    std::map<uint16_t, LidarApiMessage> m_messages;
    uint32_t m_tickCounter = 0;

    QThread* m_ctrlThread = nullptr;
    QThread* m_pclThread = nullptr;
    QThread* m_receiverThread = nullptr;
    QTimer* m_heartbeatTimer = nullptr;
    QTimer* m_tickTimer = nullptr;
    QTimer* m_searchTimer = nullptr;
    Lidar_log_stream* m_log = nullptr;

    const int m_tickMs;
    const uint32_t m_defaultHeartbeatMs;
    uint32_t m_heartbeatIntervalMs;
    int32_t m_missCount = 0;
    uint16_t m_heartbeatSeq = 0;
    bool m_heartbeatReply = false;
    uint8_t m_linkCmdSet = kV1DefaultCommandSet;
    uint16_t m_searchSeq = 0;
};
