/*
 * Offers a blocking command API in front of an engine object (LidarAPI_impl) that runs on its own
 * QThread. Each command fills a LidarApiMessage payload, describes sending and waiting in a Call,
 * and hands both to run. run stores the message in the engine under a fresh sequence number,
 * signals that number across threads, optionally waits for its status, copies the reply out and
 * erases the message. Replies and status changes come back as queued signals carrying QByteArray
 * copies, and ConnectApiAck relays replies into a receiver's thread. m_commandMutex serializes
 * commands, so one call at a time uses the sequence counter.
 */
#include "protocols/v1/LidarAPI.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include <QHostAddress>
#include <QMetaObject>
#include <QThread>

#include "core/byte_io.h"
#include "protocols/v1/Lidar_receiver_thread.h"

namespace {

constexpr size_t kDigestSize = 16;
constexpr size_t kBlockSize = 16;
// Packet indexes are written as 16-bit fields, which bounds them.
constexpr int kMaxPacketIndex = 0xFFFF;

// Carries msg_API_ack into one receiver's thread: the bytes travel as a value and are handed
// to the receiver's member, called directly, while they are alive. A child of the receiver,
// so it dies with it.
class Lidar_api_ack_relay : public QObject {
    Q_OBJECT
public:
    Lidar_api_ack_relay(const void* source, QByteArray member)
        : m_source(source), m_member(std::move(member))
    {
    }
    // Matches an existing relay for the same API object and normalized member, so a repeated
    // connect adds no second delivery.
    bool serves(const void* source, const QByteArray& member) const
    {
        return source == m_source && member == m_member;
    }

public slots:
    // Runs in the receiver's thread through the queued connection. The emitted pointer points into
    // this local QByteArray copy, which lives only until deliver returns. An empty buffer is
    // passed on as nullptr.
    void deliver(int ack_type, int status, QByteArray buffer, int len)
    {
        emit msg_API_ack(
            ack_type, status,
            buffer.isEmpty() ? nullptr : reinterpret_cast<unsigned char*>(buffer.data()), len);
    }

signals:
    void msg_API_ack(int ack_type, int status, unsigned char* buffer, int len);

private:
    // Only compared, never dereferenced.
    const void* m_source;
    QByteArray m_member;
};

}  // namespace

// The engine has no parent and moves to its own thread, and deleteLater removes it when that
// thread finishes. The log stream is set before the thread starts. The tick-timer signal is
// queued, so its handler runs in the engine's thread.
LidarAPI::LidarAPI(int tick_ms, uint32_t heartbeat_interval_ms) : QObject(nullptr)
{
    m_impl = new LidarAPI_impl(tick_ms, heartbeat_interval_ms);
    m_thread = new QThread;
    m_impl->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_impl, &QObject::deleteLater);
    connect(this, &LidarAPI::Msg_to_impl, m_impl, &LidarAPI_impl::msg_API_handle,
            Qt::QueuedConnection);
    connect(this, &LidarAPI::msg_init_tick_timer, m_impl,
            &LidarAPI_impl::msg_init_tick_timer_handle, Qt::QueuedConnection);
    connect(m_impl, &LidarAPI_impl::msg_cb_status_changed_bytes, this,
            &LidarAPI::msg_cb_status_changed_hande, Qt::QueuedConnection);
    m_impl->set_log_stream(&m_log);
    m_thread->start(QThread::InheritPriority);
    emit msg_init_tick_timer();
}

LidarAPI::~LidarAPI()
{
    // The engine stops its workers in its own destructor, run as its thread finishes.
    m_thread->quit();
    // wait blocks until the thread has finished and the engine's deferred deletion has run, so
    // m_impl must not be used afterwards.
    m_thread->wait();
    delete m_thread;
}

void LidarAPI::SetHostAddress(const QString& host_ip)
{
    m_impl->set_host_address(host_ip);
}

// Returns 1 when a matching relay already exists under receiver or a new one is connected. Returns
// -1 for null arguments or a member that cannot be connected. The relay lives in the receiver's
// thread, so the queued engine signal reaches it there, and its direct connection then calls
// member in that same thread.
int LidarAPI::ConnectApiAck(QObject* receiver, const char* member)
{
    if (receiver == nullptr || member == nullptr) {
        return -1;
    }
    // Normalizing makes signatures that differ only in spacing match an existing relay.
    const QByteArray normalized = QMetaObject::normalizedSignature(member);
    const auto relays =
        receiver->findChildren<Lidar_api_ack_relay*>(QString(), Qt::FindDirectChildrenOnly);
    for (const Lidar_api_ack_relay* relay : relays) {
        if (relay->serves(this, normalized)) {
            return 1;
        }
    }
    auto* relay = new Lidar_api_ack_relay(this, normalized);
    // Moved before setParent below, because a child must live in its parent's thread.
    if (relay->thread() != receiver->thread()) {
        relay->moveToThread(receiver->thread());
    }
    // A string-based connect checks the member at run time. On failure the relay has no parent
    // yet, so it is deleted here.
    if (!QObject::connect(relay, SIGNAL(msg_API_ack(int, int, unsigned char*, int)), receiver,
                          member, Qt::DirectConnection)) {
        delete relay;
        return -1;
    }
    relay->setParent(receiver);
    // Each relay has its own queued connection from the engine, so each registered receiver gets
    // each ack once.
    connect(m_impl, &LidarAPI_impl::msg_API_ack_bytes, relay, &Lidar_api_ack_relay::deliver,
            Qt::QueuedConnection);
    return 1;
}

void LidarAPI::msg_cb_status_changed_hande(QByteArray buffer)
{
    // The pointer points into the queued copy and stays valid only during this emission.
    emit msg_cb_status_changed(reinterpret_cast<unsigned char*>(buffer.data()), buffer.size());
}

// Returns -1 when the command lock is not taken within kLockWaitMs, and 1 right after sending when
// the call does not wait. Otherwise it returns the engine's status mapped to 1 or -1, or passed
// through when positive if raw_status is set.
int LidarAPI::run(const Call& call, LidarApiMessage& msg, LidarApiMessage* settled, bool* stored)
{
    std::unique_lock<QMutex> lock(m_commandMutex, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(kLockWaitMs))) {
        return -1;
    }
    // This one number is used to insert, signal, wait for, read and erase the same message.
    const uint16_t seq = m_seqCounter;
    msg.seq_num = seq;
    msg.msg_class = call.msg_class;
    msg.cmd_id = V1Id(call.id);
    msg.wait_flag = call.wait ? call.wait_flag : 0;
    // The message is inserted before the signal so that the engine finds it when it handles the
    // sequence number.
    m_impl->insert_message(msg, call.ticks);
    // Tells a caller such as Connect that the message reached the engine, which a lock timeout
    // never does.
    if (stored != nullptr) {
        *stored = true;
    }
    emit Msg_to_impl(seq);
    const bool disconnect = call.msg_class == kV1ClassDevice && call.id == V1CommandId::Disconnect;
    // Disconnect restarts numbering at 0. Otherwise the counter wraps below kV1MaxSeqNum, so
    // kV1MaxSeqNum - 1 is followed by 0.
    m_seqCounter = disconnect ? 0 : static_cast<uint16_t>((seq + 1) % kV1MaxSeqNum);
    const bool connect = call.msg_class == kV1ClassDevice && call.id == V1CommandId::Connect;
    if (connect) {
        m_log.write_line("finish send");
    }
    if (!call.wait) {
        return 1;
    }
    // With no checks set, -1 is passed and the wait is left to the engine. Otherwise the wait is
    // checks * kCheckMs milliseconds.
    const int status =
        m_impl->wait_message_status(seq, call.checks > 0 ? call.checks * kCheckMs : -1);
    if (connect) {
        m_log.write_line("break");
    }
    // Only status 1 copies anything. One read into a heap copy feeds both the reply buffer and
    // settled.
    if (status == 1 && (call.reply != nullptr || settled != nullptr)) {
        auto copy = std::make_unique<LidarApiMessage>();
        if (m_impl->read_message(seq, *copy)) {
            if (call.reply != nullptr) {
                // reply_len bytes are copied, so the caller's reply buffer must hold that many.
                std::memcpy(call.reply, copy->reply, static_cast<size_t>(copy->reply_len));
            }
            if (settled != nullptr) {
                *settled = *copy;
            }
        }
    }
    // Reached only on the waiting path. A call that does not wait returns above with its message
    // still in the engine.
    m_impl->erase_message(seq);
    if (call.raw_status) {
        // Example: status 2 is returned as 2, while 0 or a negative status becomes -1.
        return status > 0 ? status : -1;
    }
    return status == 1 ? 1 : -1;
}

// Returns -1 for device_ip text that is not IPv4. On success host_port receives the port read back
// from the settled message's payload. It is zeroed only when the message reached the engine, so a
// lock timeout leaves it unchanged.
int LidarAPI::Connect(const QString& device_ip, uint16_t device_port, uint16_t& host_port,
                      uint8_t cmd_set, uint8_t receiver_type, uint8_t receiver_index)
{
    bool ok = false;
    const uint32_t address = QHostAddress(device_ip).toIPv4Address(&ok);
    if (!ok) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    WriteLe32(msg->payload + kV1PayConnectAddress, address);
    WriteLe16(msg->payload + kV1PayConnectDevicePort, device_port);
    WriteLe16(msg->payload + kV1PayConnectHostPort, host_port);
    msg->payload[kV1PayConnectCmdSet] = cmd_set;
    msg->payload[kV1PayConnectReceiverType] = receiver_type;
    msg->payload[kV1PayConnectReceiverIndex] = receiver_index;
    Call call;
    call.id = V1CommandId::Connect;
    auto settled = std::make_unique<LidarApiMessage>();
    bool stored = false;
    if (run(call, *msg, settled.get(), &stored) == 1) {
        m_log.write_line("status 1");
        host_port = ReadLe16(settled->payload + kV1PayConnectHostPort);
        return 1;
    }
    if (stored) {
        m_log.write_line("status else");
        host_port = 0;
        m_log.write_line("return -1");
    }
    return -1;
}

int LidarAPI::Disconnect()
{
    return simple(kV1ClassDevice, V1CommandId::Disconnect);
}

// Sends an empty payload with the given class, id and tick allowance.
int LidarAPI::simple(int32_t msg_class, V1CommandId id, uint32_t ticks)
{
    auto msg = std::make_unique<LidarApiMessage>();
    Call call;
    call.msg_class = msg_class;
    call.id = id;
    call.ticks = ticks;
    return run(call, *msg);
}

// Puts value in payload byte 0. checks sets the wait time, 30 for Command22.
int LidarAPI::with_byte(V1CommandId id, uint8_t value, int checks)
{
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[0] = value;
    Call call;
    call.id = id;
    call.checks = checks;
    return run(call, *msg);
}

// Writes value as a little-endian 16-bit field at the start of the payload.
int LidarAPI::with_half(V1CommandId id, uint16_t value, bool wait)
{
    auto msg = std::make_unique<LidarApiMessage>();
    WriteLe16(msg->payload, value);
    Call call;
    call.id = id;
    call.wait = wait;
    return run(call, *msg);
}

// Writes value as a little-endian 32-bit word at the start of the payload.
int LidarAPI::with_word(V1CommandId id, uint32_t value, bool wait, int checks)
{
    auto msg = std::make_unique<LidarApiMessage>();
    WriteLe32(msg->payload, value);
    Call call;
    call.id = id;
    call.wait = wait;
    call.checks = checks;
    return run(call, *msg);
}

int LidarAPI::RequestEnterUpgrade(uint8_t device, bool wait)
{
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[kV1PayDevice] = device;
    Call call;
    call.msg_class = kV1ClassGeneral;
    call.id = V1CommandId::RequestEnterUpgrade;
    call.wait = wait;
    return run(call, *msg);
}

// The payload carries the device, the image size and kFlashTicks as tick allowance. raw_status
// lets the caller see statuses above 1.
int LidarAPI::flash(int32_t msg_class, V1CommandId id, uint32_t ticks, int image_size,
                    uint8_t device, bool wait)
{
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[kV1PayDevice] = device;
    WriteLe32(msg->payload + kV1PayImageSize, static_cast<uint32_t>(image_size));
    WriteLe32(msg->payload + kV1PayTickAllowance, kFlashTicks);
    Call call;
    call.msg_class = msg_class;
    call.id = id;
    call.ticks = ticks;
    call.wait = wait;
    call.raw_status = true;
    return run(call, *msg);
}

int LidarAPI::StartFirmwareFlash(int image_size, uint8_t device, bool wait)
{
    return flash(kV1ClassGeneral, V1CommandId::StartFirmwareFlash, 10, image_size, device, wait);
}

int LidarAPI::StartSubLidarFirmwareFlash(int image_size, uint8_t device, bool wait)
{
    return flash(kV1ClassDevice, V1CommandId::StartSubLidarFirmwareFlash, 2, image_size, device,
                 wait);
}

int LidarAPI::chunk(int32_t msg_class, V1CommandId id, const unsigned char* data, int packet_index,
                    uint16_t length, uint8_t device, bool wait)
{
    // Refuses an index outside 0-65535, a length over kV1MaxPayload, and a non-empty chunk without
    // data. Length 0 sends no data bytes.
    if (packet_index < 0 || packet_index > kMaxPacketIndex || length > kV1MaxPayload ||
        (length > 0 && data == nullptr)) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[kV1PayDevice] = device;
    WriteLe16(msg->payload + kV1PayDataLength, length);
    WriteLe16(msg->payload + kV1PayPacketIndex, static_cast<uint16_t>(packet_index));
    if (length > 0) {
        // The chunk goes into the message's data area, apart from the payload fields, and data_len
        // records its size.
        std::memcpy(msg->data, data, length);
    }
    msg->data_len = length;
    Call call;
    call.msg_class = msg_class;
    call.id = id;
    call.wait = wait;
    return run(call, *msg);
}

int LidarAPI::SendFirmwareData(const unsigned char* data, int packet_index, uint16_t length,
                               uint8_t device, bool wait)
{
    return chunk(kV1ClassGeneral, V1CommandId::FirmwareData, data, packet_index, length, device,
                 wait);
}

int LidarAPI::SendSubLidarFirmwareData(const unsigned char* data, int packet_index, uint16_t length,
                                       uint8_t device, bool wait)
{
    return chunk(kV1ClassDevice, V1CommandId::SubLidarFirmwareData, data, packet_index, length,
                 device, wait);
}

int LidarAPI::digest(int32_t msg_class, V1CommandId id, const unsigned char* md5, uint8_t device,
                     bool wait)
{
    if (md5 == nullptr) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[kV1PayDevice] = device;
    // Exactly 16 bytes are read from md5, so md5 must point to a full digest.
    std::memcpy(msg->data, md5, kDigestSize);
    msg->data_len = static_cast<int32_t>(kDigestSize);
    Call call;
    call.msg_class = msg_class;
    call.id = id;
    call.ticks = 10;
    call.wait = wait;
    return run(call, *msg);
}

int LidarAPI::SendFirmwareMd5(const unsigned char* md5, uint8_t device, bool wait)
{
    return digest(kV1ClassGeneral, V1CommandId::FirmwareMd5, md5, device, wait);
}

int LidarAPI::SendSubLidarFirmwareMd5(const unsigned char* md5, uint8_t device, bool wait)
{
    return digest(kV1ClassDevice, V1CommandId::SubLidarFirmwareMd5, md5, device, wait);
}

int LidarAPI::RebootAfterUpgrade(int value1, int value2, uint8_t device)
{
    Q_UNUSED(value1);
    Q_UNUSED(value2);
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[kV1PayDevice] = device;
    Call call;
    call.msg_class = kV1ClassGeneral;
    call.id = V1CommandId::RebootAfterUpgrade;
    return run(call, *msg);
}

int LidarAPI::RequestSubLidarsEnterUpgrade(const unsigned char* data, int length, bool wait)
{
    // A negative length copies nothing and sends payload_len 0.
    if (length > kMaxSubLidarRequest || (length > 0 && data == nullptr)) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    if (length > 0) {
        std::memcpy(msg->payload, data, static_cast<size_t>(length));
    }
    msg->payload_len = std::max(length, 0);
    Call call;
    call.id = V1CommandId::SubLidarsEnterUpgrade;
    call.wait = wait;
    return run(call, *msg);
}

int LidarAPI::QuerySubLidarUpgradeProgress(unsigned char* reply, int* reply_length)
{
    // Zeroed first so it reads 0 on any failure, then set from the settled message only on
    // success.
    if (reply_length != nullptr) {
        *reply_length = 0;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    LidarApiMessage settled;
    Call call;
    call.id = V1CommandId::QuerySubLidarUpgradeProgress;
    call.reply = reply;
    const int result = run(call, *msg, &settled);
    if (result == 1 && reply_length != nullptr) {
        *reply_length = settled.reply_len;
    }
    return result;
}

int LidarAPI::ReadStatus(uint32_t value1, uint32_t value2, unsigned char* reply, bool wait)
{
    auto msg = std::make_unique<LidarApiMessage>();
    WriteLe32(msg->payload + kV1PayWord0, value1);
    WriteLe32(msg->payload + kV1PayWord4, value2);
    Call call;
    call.id = V1CommandId::ReadStatus;
    call.wait = wait;
    call.reply = reply;
    return run(call, *msg);
}

int LidarAPI::SendDataBlock(const unsigned char* data, uint32_t value, int length, bool wait)
{
    if (length < 0 || length > static_cast<int>(kV1MaxPayload) || (length > 0 && data == nullptr)) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    WriteLe32(msg->payload + kV1PayWord0, value);
    // The second word carries the data length, and the bytes themselves go into the data area.
    WriteLe32(msg->payload + kV1PayWord4, static_cast<uint32_t>(length));
    if (length > 0) {
        std::memcpy(msg->data, data, static_cast<size_t>(length));
    }
    msg->data_len = length;
    Call call;
    call.id = V1CommandId::DataBlock;
    call.wait = wait;
    return run(call, *msg);
}

int LidarAPI::PointDataOn()
{
    return with_byte(V1CommandId::PointDataSwitch, 1);
}

int LidarAPI::PointDataOff()
{
    return with_byte(V1CommandId::PointDataSwitch, 0);
}

int LidarAPI::Command21(double number, uint16_t value, unsigned char* reply)
{
    auto msg = std::make_unique<LidarApiMessage>();
    // number is scaled by 10 and truncated toward zero: 12.34 is sent as 123.
    WriteLe16(msg->payload, static_cast<uint16_t>(number * 10));
    WriteLe16(msg->payload + 2, value);
    Call call;
    call.id = V1CommandId::Command21;
    call.reply = reply;
    return run(call, *msg);
}

int LidarAPI::Command22(uint8_t value)
{
    return with_byte(V1CommandId::Command22, value, 30);
}

int LidarAPI::Command25(uint16_t value)
{
    return with_half(V1CommandId::Command25, value);
}

int LidarAPI::Command26(uint16_t value)
{
    return with_half(V1CommandId::Command26, value);
}

int LidarAPI::SetWorkMode(uint8_t mode)
{
    return with_byte(V1CommandId::WorkMode, mode);
}

int LidarAPI::SetBrightness(uint16_t value)
{
    return with_half(V1CommandId::Brightness, value);
}

int LidarAPI::Command29(uint16_t value, bool wait)
{
    return with_half(V1CommandId::Command29, value, wait);
}

int LidarAPI::LogOn()
{
    return with_byte(V1CommandId::LogSwitch, 1);
}

int LidarAPI::LogOff()
{
    return with_byte(V1CommandId::LogSwitch, 0);
}

int LidarAPI::SetHeartbeatInterval(uint32_t interval_ms)
{
    return with_word(V1CommandId::Heartbeat, interval_ms);
}

int LidarAPI::Command37(uint32_t value, bool wait)
{
    return with_word(V1CommandId::Command37, value, wait, 100);
}

int LidarAPI::Command38(unsigned char* reply, bool wait)
{
    auto msg = std::make_unique<LidarApiMessage>();
    Call call;
    call.id = V1CommandId::Command38;
    call.wait = wait;
    call.checks = 100;
    call.reply = reply;
    return run(call, *msg);
}

int LidarAPI::Command39(uint32_t value)
{
    return with_word(V1CommandId::Command39, value, true, 20);
}

int LidarAPI::Command40(uint32_t value)
{
    return with_word(V1CommandId::Command40, value);
}

int LidarAPI::Command42(uint32_t value1, uint32_t value2)
{
    auto msg = std::make_unique<LidarApiMessage>();
    WriteLe32(msg->payload + kV1PayWord0, value1);
    WriteLe32(msg->payload + kV1PayWord4, value2);
    Call call;
    call.id = V1CommandId::Command42;
    return run(call, *msg);
}

int LidarAPI::Command43(uint32_t value)
{
    return with_word(V1CommandId::Command43, value);
}

int LidarAPI::SendCipherBlock(uint32_t value, const unsigned char* block, int length)
{
    // Only a block of exactly 16 bytes is accepted. It is placed after the first 32-bit word.
    if (length != static_cast<int>(kBlockSize) || block == nullptr) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    WriteLe32(msg->payload + kV1PayWord0, value);
    std::memcpy(msg->payload + kV1PayCipherBlock, block, kBlockSize);
    Call call;
    call.id = V1CommandId::CipherBlock;
    return run(call, *msg);
}

int LidarAPI::Command160()
{
    auto msg = std::make_unique<LidarApiMessage>();
    Call call;
    call.id = V1CommandId::StatusPush;
    // With wait_flag 0, run sends flag 0 whether or not it waits.
    call.wait_flag = 0;
    return run(call, *msg);
}

int LidarAPI::Command161(uint8_t value)
{
    return with_byte(V1CommandId::Command161, value);
}

int LidarAPI::Command162(uint8_t value1, uint8_t value2)
{
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[0] = value1;
    msg->payload[1] = value2;
    Call call;
    call.id = V1CommandId::Command162;
    return run(call, *msg);
}

int LidarAPI::block_command(V1CommandId id, unsigned char* reply, const unsigned char* data,
                            int length, bool wait, uint32_t value1, uint32_t value2)
{
    // Copies at most 16 bytes: a longer length is cut to 16 and a negative one to 0.
    const size_t used = std::min(static_cast<size_t>(std::max(length, 0)), kBlockSize);
    if (used > 0 && data == nullptr) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    if (used > 0) {
        std::memcpy(msg->payload + kV1PayBlock, data, used);
    }
    // Command166 adds two words and Command173 one, while the other ids carry only the block.
    if (id == V1CommandId::Command166) {
        WriteLe32(msg->payload + kV1Pay166Value1, value1);
        WriteLe32(msg->payload + kV1Pay166Value2, value2);
    } else if (id == V1CommandId::Command173) {
        WriteLe32(msg->payload + kV1Pay173Value32, value1);
    }
    Call call;
    call.id = id;
    call.wait = wait;
    call.reply = reply;
    return run(call, *msg);
}

int LidarAPI::Command165(unsigned char* reply, const unsigned char* data, int length, bool wait)
{
    return block_command(V1CommandId::Command165, reply, data, length, wait);
}

int LidarAPI::Command166(uint32_t value1, uint32_t value2, const unsigned char* data, int length,
                         bool wait)
{
    return block_command(V1CommandId::Command166, nullptr, data, length, wait, value1, value2);
}

int LidarAPI::Command167(unsigned char* reply, const unsigned char* data, int length, bool wait)
{
    return block_command(V1CommandId::Command167, reply, data, length, wait);
}

int LidarAPI::Command168(unsigned char* reply, const unsigned char* data, int length, bool wait)
{
    return block_command(V1CommandId::Command168, reply, data, length, wait);
}

int LidarAPI::Command170(unsigned char* reply, const unsigned char* data, int length, bool wait)
{
    return block_command(V1CommandId::Command170, reply, data, length, wait);
}

int LidarAPI::Command172(unsigned char* reply)
{
    auto msg = std::make_unique<LidarApiMessage>();
    Call call;
    call.id = V1CommandId::Command172;
    call.reply = reply;
    return run(call, *msg);
}

int LidarAPI::Command173(const unsigned char* data, int length, uint32_t value, bool wait)
{
    return block_command(V1CommandId::Command173, nullptr, data, length, wait, value);
}

int LidarAPI::Command174()
{
    return simple(kV1ClassDevice, V1CommandId::Command174, 20);
}

int LidarAPI::GeneralCommand1(unsigned char* reply, uint8_t receiver_type, uint8_t receiver_index,
                              bool wait)
{
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[kV1PayWord0] = receiver_type;
    msg->payload[kV1PayWord4] = receiver_index;
    Call call;
    call.msg_class = kV1ClassGeneral;
    call.id = V1CommandId::General1;
    call.wait = wait;
    call.reply = reply;
    return run(call, *msg);
}

int LidarAPI::GeneralCommand80(uint8_t value, int16_t length, const unsigned char* data)
{
    // The engine refuses a length above 32; only the bytes it could send are copied.
    const int copied = std::min<int>(std::max<int>(length, 0), kV1MaxGeneral80Length);
    if (copied > 0 && data == nullptr) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[0] = value;
    WriteLe16(msg->payload + kV1PayGeneral80Length, static_cast<uint16_t>(length));
    if (copied > 0) {
        std::memcpy(msg->payload + kV1PayGeneral80Data, data, static_cast<size_t>(copied));
    }
    Call call;
    call.msg_class = kV1ClassGeneral;
    call.id = V1CommandId::General80;
    return run(call, *msg);
}

int LidarAPI::GeneralCommand81(uint8_t value, unsigned char* reply)
{
    auto msg = std::make_unique<LidarApiMessage>();
    msg->payload[0] = value;
    Call call;
    call.msg_class = kV1ClassGeneral;
    call.id = V1CommandId::General81;
    call.reply = reply;
    return run(call, *msg);
}

int LidarAPI::GeneralCommand255(unsigned char* reply)
{
    auto msg = std::make_unique<LidarApiMessage>();
    Call call;
    call.msg_class = kV1ClassGeneral;
    call.id = V1CommandId::General255;
    call.checks = 30;
    call.reply = reply;
    return run(call, *msg);
}

int LidarAPI::OpenSerialPort(const QString& port_name)
{
    const QByteArray name = port_name.toLocal8Bit();
    // The length is counted in bytes of the local 8-bit encoding, not in characters.
    if (name.size() >= static_cast<int>(kV1MessagePayloadSize)) {
        return -1;
    }
    auto msg = std::make_unique<LidarApiMessage>();
    std::memcpy(msg->payload + kV1PaySerialName, name.constData(),
                static_cast<size_t>(name.size()));
    Call call;
    call.msg_class = kV1ClassSerial;
    // Serial commands take their ids from separate constants, cast into V1CommandId.
    call.id = static_cast<V1CommandId>(kV1SerialOpen);
    return run(call, *msg);
}

int LidarAPI::CloseSerialPort()
{
    return simple(kV1ClassSerial, static_cast<V1CommandId>(kV1SerialClose));
}

int LidarAPI::ReadPclData(unsigned char* dest, int capacity)
{
    return m_impl->read_pcl_data(dest, capacity);
}

int LidarAPI::ReadLogData(unsigned char* dest, int capacity)
{
    return m_impl->read_log_data(dest, capacity);
}

int LidarAPI::ConnectNeedGetLog(QObject* receiver, const char* member)
{
    if (receiver == nullptr || member == nullptr) {
        return -1;
    }
    // Connects by signal name to the engine's receiver object. The connection is queued, so member
    // runs from the receiver's event loop. Unlike ConnectApiAck, repeating this call adds another
    // connection.
    return QObject::connect(m_impl->receiver(), SIGNAL(msg_need_get_log()), receiver, member,
                            Qt::QueuedConnection)
               ? 1
               : -1;
}

int LidarAPI::ConnectNeedGetData(QObject* receiver, const char* member)
{
    if (receiver == nullptr || member == nullptr) {
        return -1;
    }
    return QObject::connect(m_impl->receiver(), SIGNAL(msg_need_get_data()), receiver, member,
                            Qt::QueuedConnection)
               ? 1
               : -1;
}

void LidarAPI::SetCommandSet(uint8_t cmd_set)
{
    m_impl->set_command_set(cmd_set);
}

void LidarAPI::SetReceiver(uint8_t type, uint8_t index)
{
    m_impl->set_receiver(type, index);
}

#include "LidarAPI.moc"
