/*
 * Runs the engine side of a V1 link: it builds the control, point-cloud and receiver workers, each
 * in its own thread and wired by queued signals, and keeps the pending commands in a map keyed by
 * sequence number. The map is guarded by m_mutex, and m_statusChanged wakes threads waiting on it.
 * The facade stores a message with insert_message, signals msg_API_handle to dispatch it, and
 * blocks in wait_message_status. Replies from the receiver settle messages through v1_ack_settles
 * and apply_v1_ack, and the tick timer expires overdue ones. Connect, disconnect, search and the
 * heartbeat interval run as engine steps, and the heartbeat lives on its own timer.
 */
#include "protocols/v1/LidarAPI_impl.h"

#include <algorithm>
#include <cstring>

#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>
#include <QTimer>

#include "core/byte_io.h"
#include "protocols/v1/Lidar_ctrl_interface_thread.h"
#include "protocols/v1/Lidar_log_stream.h"
#include "protocols/v1/Lidar_pcl_interface_thread.h"
#include "protocols/v1/Lidar_protocol.h"
#include "protocols/v1/Lidar_receiver_thread.h"
#include "protocols/v1/v1_command_rules.h"

namespace {

// An unbounded wait gives up when no tick has come for this long, at least.
constexpr int kStallFloorMs = 2000;
// Together with kStallFloorMs this sets the stall limit to max(2000, 20 × tick): a 100 ms tick
// gives 2000 ms, and a 150 ms tick gives 3000 ms.
constexpr int kStallTicks = 20;

// The worker is deleted through deleteLater when its thread finishes, so its owner must not delete
// it directly. The returned QThread is later ended by StopThread.
template <typename Worker>
QThread* StartWorkerThread(Worker* worker, QThread::Priority priority)
{
    auto* thread = new QThread;
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start(priority);
    return thread;
}

// Quits the thread's event loop, blocks until the thread has ended, then deletes the QThread and
// nulls the caller's pointer, so a second call does nothing.
void StopThread(QThread*& thread)
{
    if (thread == nullptr) {
        return;
    }
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
}

}  // namespace

// A non-positive tick, or a zero heartbeat interval, falls back to its default. Every connection
// is queued, so each slot runs in its receiver's thread: the engine drives the workers' sockets,
// and the receiver turns control, log and point traffic into packages and heartbeats for this
// object.
LidarAPI_impl::LidarAPI_impl(int tick_ms, uint32_t heartbeat_interval_ms)
    : QObject(nullptr),
      m_tickMs(tick_ms > 0 ? tick_ms : kDefaultTickMs),
      m_defaultHeartbeatMs(heartbeat_interval_ms > 0 ? heartbeat_interval_ms : kDefaultHeartbeatMs),
      m_heartbeatIntervalMs(m_defaultHeartbeatMs)
{
    register_v1_worker_status_type();
    const Qt::ConnectionType queued = Qt::QueuedConnection;

    m_ctrl = new Lidar_ctrl_interface_thread;
    connect(this, &LidarAPI_impl::msg_udp_ctrl_interface_start, m_ctrl,
            &Lidar_ctrl_interface_thread::create_control_udp_socket, queued);
    connect(this, &LidarAPI_impl::msg_udp_ctrl_interface_stop, m_ctrl,
            &Lidar_ctrl_interface_thread::delete_control_udp_socket, queued);
    connect(this, &LidarAPI_impl::msg_udp_probe_start, m_ctrl,
            &Lidar_ctrl_interface_thread::create_probe_udp_socket, queued);
    connect(this, &LidarAPI_impl::msg_udp_probe_stop, m_ctrl,
            &Lidar_ctrl_interface_thread::delete_probe_udp_socket, queued);
    connect(this, &LidarAPI_impl::msg_serial_interface_start, m_ctrl,
            &Lidar_ctrl_interface_thread::create_stream_serial_port, queued);
    connect(this, &LidarAPI_impl::msg_serial_interface_stop, m_ctrl,
            &Lidar_ctrl_interface_thread::delete_stream_serial_port, queued);
    m_ctrlThread = StartWorkerThread(m_ctrl, QThread::InheritPriority);

    m_pcl = new Lidar_pcl_interface_thread;
    connect(this, &LidarAPI_impl::msg_pcl_interface_start, m_pcl,
            &Lidar_pcl_interface_thread::start_receive_udp, queued);
    connect(this, &LidarAPI_impl::msg_pcl_interface_stop, m_pcl,
            &Lidar_pcl_interface_thread::stop_receive_udp, queued);
    m_pclThread = StartWorkerThread(m_pcl, QThread::HighestPriority);

    // The protocol writes through m_ctrl and is handed to the receiver, so it must outlive the
    // receiver thread.
    m_protocol = std::make_unique<Lidar_protocol>(m_ctrl);
    m_receiver = new Lidar_receiver_thread;
    m_receiver->set_interfaces(m_protocol.get(), m_ctrl, m_pcl);
    connect(m_ctrl, &Lidar_ctrl_interface_thread::msg_ctrl_update, m_receiver,
            &Lidar_receiver_thread::data_handing_handle, queued);
    connect(m_ctrl, &Lidar_ctrl_interface_thread::msg_log_update, m_receiver,
            &Lidar_receiver_thread::log_data_handing_handle, queued);
    connect(m_receiver, &Lidar_receiver_thread::msg_get_package, this,
            &LidarAPI_impl::msg_receiver_handle, queued);
    connect(m_pcl, &Lidar_pcl_interface_thread::msg_need_get_data, m_receiver,
            &Lidar_receiver_thread::msg_pcl_thread_handle, queued);
    connect(m_receiver, &Lidar_receiver_thread::msg_heart_beat, this,
            &LidarAPI_impl::msg_heart_beat_handle, queued);
    m_receiverThread = StartWorkerThread(m_receiver, QThread::InheritPriority);
}

// Timers go first. The receiver thread stops before the protocol it uses is reset, and the control
// worker's readyRead is detached before its thread stops.
LidarAPI_impl::~LidarAPI_impl()
{
    delete m_tickTimer;
    delete m_heartbeatTimer;
    delete m_searchTimer;
    StopThread(m_receiverThread);
    m_protocol.reset();
    StopThread(m_pclThread);
    m_ctrl->detach_udp_readyread();
    StopThread(m_ctrlThread);
}

// Overwrites any message with the same sequence number. With the counter at 40 and ticks 2, the
// deadline becomes 42, and the tick handler first treats the message as overdue when the counter
// reaches 43.
void LidarAPI_impl::insert_message(const LidarApiMessage& msg, uint32_t ticks)
{
    QMutexLocker locker(&m_mutex);
    LidarApiMessage& stored = m_messages[msg.seq_num];
    stored = msg;
    stored.created_tick = m_tickCounter;
    stored.deadline_tick = m_tickCounter + ticks;
    stored.timeout_status = 0;
}

// Returns -1 when absent, 0 while pending, otherwise the settled status.
int LidarAPI_impl::message_status(uint16_t seq_num)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_messages.find(seq_num);
    return it == m_messages.end() ? -1 : it->second.status;
}

// Returns a nonzero status as soon as it is set, -1 once the message is gone, and 0 when a bounded
// deadline passes. A negative timeout_ms means no deadline; such a wait ends with 0 only when no
// tick has arrived for the stall limit. QWaitCondition::wait releases m_mutex while sleeping.
int LidarAPI_impl::wait_message_status(uint16_t seq_num, int timeout_ms)
{
    QMutexLocker locker(&m_mutex);
    const bool bounded = timeout_ms >= 0;
    const QDeadlineTimer deadline(bounded ? timeout_ms : 0);
    const int stallLimitMs = std::max(kStallFloorMs, kStallTicks * m_tickMs);
    uint32_t seenTick = m_tickCounter;
    QElapsedTimer sinceTick;
    sinceTick.start();
    for (;;) {
        const auto it = m_messages.find(seq_num);
        if (it == m_messages.end()) {
            return -1;
        }
        if (it->second.status != 0) {
            return it->second.status;
        }
        // The status is checked before the deadline, so an outcome that settled just as time ran
        // out is still returned.
        if (bounded && deadline.hasExpired()) {
            return 0;
        }
        // Any tick since the last look restarts the stall clock, so an unbounded wait lasts as
        // long as ticks keep coming.
        if (m_tickCounter != seenTick) {
            seenTick = m_tickCounter;
            sinceTick.restart();
        } else if (!bounded && sinceTick.elapsed() > stallLimitMs) {
            return 0;
        }
        qint64 sliceMs = m_tickMs;
        if (bounded) {
            // Each sleep lasts at most one tick and never less than 1 ms, so a nearly expired
            // deadline does not turn into a zero-length wait.
            sliceMs = std::min(sliceMs, std::max<qint64>(deadline.remainingTime(), 1));
        }
        m_statusChanged.wait(&m_mutex, static_cast<unsigned long>(sliceMs));
    }
}

// Copies the whole message out under the lock; returns false when absent.
bool LidarAPI_impl::read_message(uint16_t seq_num, LidarApiMessage& msg)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_messages.find(seq_num);
    if (it == m_messages.end()) {
        return false;
    }
    msg = it->second;
    return true;
}

void LidarAPI_impl::erase_message(uint16_t seq_num)
{
    QMutexLocker locker(&m_mutex);
    m_messages.erase(seq_num);
}

void LidarAPI_impl::set_host_address(const QString& host_ip)
{
    m_ctrl->set_host_address(host_ip);
}

void LidarAPI_impl::set_log_stream(Lidar_log_stream* stream)
{
    m_log = stream;
    m_receiver->set_log_stream(stream);
}

// Queued to this object's thread, so the protocol and m_linkCmdSet change only where commands are
// dispatched.
void LidarAPI_impl::set_command_set(uint8_t cmd_set)
{
    QMetaObject::invokeMethod(
        this,
        [this, cmd_set] {
            m_protocol->SetCommandSet(cmd_set);
            m_linkCmdSet = cmd_set;
        },
        Qt::QueuedConnection);
}

void LidarAPI_impl::set_receiver(uint8_t type, uint8_t index)
{
    QMetaObject::invokeMethod(
        this, [this, type, index] { m_protocol->SetReceiver(type, index); }, Qt::QueuedConnection);
}

int LidarAPI_impl::read_pcl_data(uint8_t* dest, int capacity)
{
    return m_receiver->read_pcl_data(dest, capacity);
}

int LidarAPI_impl::read_log_data(uint8_t* dest, int capacity)
{
    return m_receiver->read_log_data(dest, capacity);
}

// Creates the tick timer in the thread that runs this slot. A repeated call replaces the running
// timer.
void LidarAPI_impl::msg_init_tick_timer_handle()
{
    delete m_tickTimer;
    m_tickTimer = new QTimer(this);
    m_tickTimer->setTimerType(Qt::PreciseTimer);
    connect(m_tickTimer, &QTimer::timeout, this, &LidarAPI_impl::lidar_tick_timeout_handle);
    m_tickTimer->start(m_tickMs);
}

// Advances the tick and walks every message past its deadline. If a caller waits, a pending status
// becomes -1 and the message stays for the caller to read and erase. Without a waiter, statuses
// above 1 stay, a status of 1 is dropped silently, and 0 or below is dropped and reported with its
// timeout_status. The acks are emitted after the lock is released. wakeAll runs every tick so
// unbounded waiters can see progress.
void LidarAPI_impl::lidar_tick_timeout_handle()
{
    struct TimedOut {
        int ack_id;
        int status;
    };
    std::vector<TimedOut> timedOut;
    {
        QMutexLocker locker(&m_mutex);
        ++m_tickCounter;
        for (auto it = m_messages.begin(); it != m_messages.end();) {
            LidarApiMessage& msg = it->second;
            if (msg.deadline_tick >= m_tickCounter) {
                ++it;
                continue;
            }
            if (msg.wait_flag != 0) {
                // A settled outcome stays as it is until its caller takes it.
                if (msg.status == 0) {
                    msg.status = -1;
                }
                ++it;
                continue;
            }
            if (msg.status > 1) {
                ++it;
                continue;
            }
            if (msg.status <= 0) {
                timedOut.push_back({msg.ack_id, msg.timeout_status});
            }
            it = m_messages.erase(it);
        }
        m_statusChanged.wakeAll();
    }
    for (const TimedOut& t : timedOut) {
        emit_ack(t.ack_id, t.status, {}, -1);
    }
}

// Works on a heap copy of the stored message and writes it back. m_mutex stays held throughout,
// including any ask_worker wait inside an engine step, so ticks and replies cannot touch the
// message before its result is written.
void LidarAPI_impl::msg_API_handle(ushort seq_num)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_messages.find(seq_num);
    if (it == m_messages.end()) {
        return;
    }
    auto msg = std::make_unique<LidarApiMessage>(it->second);
    if (dispatch_v1_command(*msg, *m_protocol, m_linkCmdSet) == V1CommandStep::Engine) {
        run_engine_command(*msg);
    }
    m_messages[seq_num] = *msg;
    m_statusChanged.wakeAll();
}

// Emits a request carrying a shared status object and blocks up to kWorkerWaitMs for the worker's
// answer. The shared_ptr keeps the status alive even if the worker answers after the wait ends.
int LidarAPI_impl::ask_worker(WorkerRequest request)
{
    auto status = std::make_shared<V1WorkerStatus>();
    emit(this->*request)(status);
    return status->wait(kWorkerWaitMs);
}

// Only the serial open and close ids and four engine ids are acted on; any other id leaves the
// message's status unchanged.
void LidarAPI_impl::run_engine_command(LidarApiMessage& msg)
{
    if (msg.msg_class == kV1ClassSerial) {
        // The port name travels in the payload; this build cannot open a serial port.
        if (msg.cmd_id == kV1SerialOpen) {
            msg.status = ask_worker(&LidarAPI_impl::msg_serial_interface_start) == 1 ? 1 : -1;
        } else if (msg.cmd_id == kV1SerialClose) {
            msg.status = ask_worker(&LidarAPI_impl::msg_serial_interface_stop) == 1 ? 1 : -1;
        }
        return;
    }
    switch (static_cast<V1CommandId>(msg.cmd_id)) {
        case V1CommandId::Connect:
            connect_step(msg);
            return;
        case V1CommandId::Disconnect:
            disconnect_step(msg);
            return;
        case V1CommandId::Heartbeat:
            set_interval_step(msg);
            return;
        case V1CommandId::Search:
            search_step(msg);
            return;
        default:
            return;
    }
}

// Picks a free control port P, configures the protocol, opens the control socket, then asks for
// the point socket at P + 1 and sends the handshake. For example, P = 5000 gives 5001. Any failure
// sets -1 and stops. On success the status stays 0, the expected reply is set to HandshakeReply,
// and the bound control port is written back into the payload.
void LidarAPI_impl::connect_step(LidarApiMessage& msg)
{
    const QHostAddress device(ReadLe32(msg.payload + kV1PayConnectAddress));
    const uint16_t devicePort = ReadLe16(msg.payload + kV1PayConnectDevicePort);
    const uint8_t cmdSet = msg.payload[kV1PayConnectCmdSet];
    const uint16_t port = m_ctrl->find_free_port();
    m_protocol->SetReceiver(msg.payload[kV1PayConnectReceiverType],
                            msg.payload[kV1PayConnectReceiverIndex]);
    m_protocol->SetCommandSet(cmdSet);
    m_linkCmdSet = cmdSet;
    m_ctrl->set_device_address(device, devicePort, port);

    if (ask_worker(&LidarAPI_impl::msg_udp_ctrl_interface_start) != 1) {
        qDebug() << "init ctrl sock faild!";
        msg.status = -1;
        return;
    }
    log_line("finish start ctrl thread");

    m_pcl->set_udp_address(m_ctrl->get_host_address(), static_cast<uint16_t>(port + 1));
    if (ask_worker(&LidarAPI_impl::msg_pcl_interface_start) != 1) {
        qDebug() << "init pcl sock faild!";
        msg.status = -1;
        return;
    }
    log_line("finish start pcl thread");

    // The handshake announces the port the point socket actually bound (P + 1 unless that
    // was taken in the meantime).
    m_protocol->SetSequenceNumber(msg.seq_num);
    if (m_protocol->SendHandshake(m_ctrl->get_host_address(), m_pcl->bound_port()) < 0) {
        qDebug() << "send handshake faild!";
        msg.status = -1;
        return;
    }
    log_line("finish send connect data");
    WriteLe16(msg.payload + kV1PayConnectHostPort, m_ctrl->host_control_port());
    msg.expect_set = cmdSet;
    msg.expect_id = V1Id(V1CommandId::HandshakeReply);
    qDebug() << "finish V1 connect";
}

// A disconnect is sent only over an open channel; if it fails, the sockets stay open and the
// status is -1. Otherwise the heartbeat is cleared and stopped, and the status is 1 without
// waiting for any reply. The workers' stop answers are not checked.
void LidarAPI_impl::disconnect_step(LidarApiMessage& msg)
{
    if (m_ctrl->is_channel_open()) {
        m_protocol->SetSequenceNumber(msg.seq_num);
        if (m_protocol->SendDisconnect() < 0) {
            msg.status = -1;
            return;
        }
        m_ctrl->detach_udp_readyread();
        ask_worker(&LidarAPI_impl::msg_udp_ctrl_interface_stop);
    }
    if (m_pcl->is_open()) {
        ask_worker(&LidarAPI_impl::msg_pcl_interface_stop);
    }
    m_protocol->ClearHeartbeatReceiver();
    stop_heartbeat();
    msg.status = 1;
}

// With a heartbeat running, one heartbeat is sent at once at the new interval and the timer
// restarts. Otherwise nothing changes, yet the status is still 1. The interval returns to the
// default on the next start_heartbeat.
void LidarAPI_impl::set_interval_step(LidarApiMessage& msg)
{
    const uint32_t interval = ReadLe32(msg.payload + kV1PayWord0);
    // A zero interval would fire the heartbeat without pause; it is not taken.
    if (m_heartbeatTimer != nullptr && interval > 0) {
        m_heartbeatTimer->stop();
        m_heartbeatIntervalMs = interval;
        send_heartbeat();
        m_heartbeatTimer->start(static_cast<int>(m_heartbeatIntervalMs));
    }
    msg.status = 1;
}

// Refused while a search is running or if the probe socket fails to open. On success the status
// stays 0 until the single-shot timer, kSearchTicks × tick ms long, fires.
void LidarAPI_impl::search_step(LidarApiMessage& msg)
{
    if (m_searchTimer != nullptr || ask_worker(&LidarAPI_impl::msg_udp_probe_start) != 1) {
        msg.status = -1;
        return;
    }
    m_searchSeq = msg.seq_num;
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, &LidarAPI_impl::search_timeout_handle);
    m_searchTimer->start(static_cast<int>(kSearchTicks) * m_tickMs);
}

// deleteLater is used because this runs in the timer's own timeout slot. Results are dropped if
// the message is gone or its sequence number now belongs to another command. Each sender takes
// four little-endian bytes, so three senders give a reply_len of 12, capped at kV1MaxReply / 4
// senders.
void LidarAPI_impl::search_timeout_handle()
{
    m_searchTimer->deleteLater();
    m_searchTimer = nullptr;
    const std::vector<uint32_t> senders = m_ctrl->take_probe_senders();
    ask_worker(&LidarAPI_impl::msg_udp_probe_stop);
    QMutexLocker locker(&m_mutex);
    const auto it = m_messages.find(m_searchSeq);
    if (it == m_messages.end() || it->second.cmd_id != V1Id(V1CommandId::Search)) {
        return;
    }
    LidarApiMessage& msg = it->second;
    const size_t count = std::min(senders.size(), kV1MaxReply / 4);
    for (size_t i = 0; i < count; ++i) {
        WriteLe32(msg.reply + 4 * i, senders[i]);
    }
    msg.reply_len = static_cast<int32_t>(4 * count);
    msg.status = 1;
    m_statusChanged.wakeAll();
}

// Takes one package. A status push only goes to the two status signals, its bytes living in a
// QByteArray for the emission, and touches no message. Any other record settles its matching
// message under the lock, and the effects are carried out after the lock is released.
void LidarAPI_impl::msg_receiver_handle()
{
    auto record = std::make_unique<V1AckRecord>();
    if (m_receiver->get_package(*record) < 0) {
        return;
    }
    if (record->cmd_id == V1Id(V1CommandId::StatusPush)) {
        QByteArray bytes(reinterpret_cast<const char*>(record->data), record->data_len);
        emit msg_cb_status_changed_bytes(bytes);
        emit msg_cb_status_changed(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        return;
    }
    V1AckEffect effect;
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_messages.find(record->seq_num);
        // A reply nobody waits for, or one that is not the reply its message expects (another
        // command that happens to carry the same sequence number), settles nothing.
        if (it == m_messages.end() || !v1_ack_settles(it->second, *record)) {
            return;
        }
        effect = apply_v1_ack(it->second, *record, m_tickCounter);
        if (effect.remove) {
            m_messages.erase(it);
        }
        m_statusChanged.wakeAll();
    }
    carry_out(effect);
}

// A pcl_receive or log_receive of -1 leaves that stream as it is, 1 enables it, and any other
// value disables it.
void LidarAPI_impl::carry_out(const V1AckEffect& effect)
{
    if (effect.log_read_status) {
        log_line("read status receive");
    }
    if (effect.start_heartbeat) {
        start_heartbeat();
        log_line("finish send connect data");
    }
    if (effect.reset_pcl_ring) {
        m_receiver->reset_pcl_data();
    }
    if (effect.pcl_receive >= 0) {
        m_pcl->set_receive_enabled(effect.pcl_receive == 1);
    }
    if (effect.log_receive >= 0) {
        m_ctrl->set_log_receive(effect.log_receive == 1);
    }
    if (effect.signal) {
        emit_ack(effect.ack_type, effect.status, effect.bytes, effect.len);
    }
}

// Set by the receiver's heartbeat signal; read and cleared by heart_beat_timeout_handle.
void LidarAPI_impl::msg_heart_beat_handle()
{
    m_heartbeatReply = true;
}

// Does nothing while a heartbeat is running, so a repeated handshake reply does not restart it.
// Otherwise it resets the interval to the default, clears the miss state, and sends the first
// heartbeat at once.
void LidarAPI_impl::start_heartbeat()
{
    if (m_heartbeatTimer != nullptr) {
        return;
    }
    m_heartbeatIntervalMs = m_defaultHeartbeatMs;
    m_missCount = 0;
    m_heartbeatReply = false;
    m_heartbeatTimer = new QTimer(this);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &LidarAPI_impl::heart_beat_timeout_handle);
    send_heartbeat();
    m_heartbeatTimer->start(static_cast<int>(m_heartbeatIntervalMs));
}

// Disconnecting first keeps a pending timeout from reaching the handler. deleteLater is needed
// because the handler itself calls this from the timer's timeout.
void LidarAPI_impl::stop_heartbeat()
{
    if (m_heartbeatTimer == nullptr) {
        return;
    }
    m_heartbeatTimer->stop();
    m_heartbeatTimer->disconnect(this);
    m_heartbeatTimer->deleteLater();
    m_heartbeatTimer = nullptr;
}

// Heartbeats take sequence numbers from their own counter, separate from the command sequence
// numbers.
void LidarAPI_impl::send_heartbeat()
{
    m_protocol->SetSequenceNumber(m_heartbeatSeq++);
    m_protocol->SendHeartbeat(m_heartbeatIntervalMs);
}

// A reply since the last timeout sends the next heartbeat and clears the misses. With a limit of
// 3, the unanswered timeouts at counts 0, 1 and 2 each send again, and the fourth unanswered one
// stops the heartbeat and reports a Heartbeat ack with status 1 and length 0.
void LidarAPI_impl::heart_beat_timeout_handle()
{
    if (m_heartbeatReply) {
        send_heartbeat();
        m_missCount = 0;
        m_heartbeatReply = false;
    } else if (m_missCount == kHeartbeatMissLimit) {
        stop_heartbeat();
        emit_ack(V1Id(V1CommandId::Heartbeat), 1, {}, 0);
    } else {
        send_heartbeat();
        ++m_missCount;
    }
}

// The bytes are copied once and shared by both signals. The raw pointer is null when there are no
// bytes, and len passes through unchanged: -1 for timeouts.
void LidarAPI_impl::emit_ack(int ack_type, int status, const std::vector<uint8_t>& bytes, int len)
{
    QByteArray copy(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    emit msg_API_ack_bytes(ack_type, status, copy, len);
    emit msg_API_ack(ack_type, status,
                     copy.isEmpty() ? nullptr : reinterpret_cast<unsigned char*>(copy.data()), len);
}

// Does nothing until set_log_stream has supplied a stream.
void LidarAPI_impl::log_line(const char* text)
{
    if (m_log != nullptr) {
        m_log->write_line(text);
    }
}
