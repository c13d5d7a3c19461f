/*
 * Turns a queued V1 API message into one codec send, then applies the matching acknowledgement to
 * that message. dispatch_v1_command sets the sequence number and routes by message class to
 * DispatchGeneral or DispatchDevice, which read their arguments from little-endian payload fields
 * and record the expected command set and id through Result. v1_ack_settles compares an incoming
 * record with those two fields, and apply_v1_ack runs a fresh AckRules over the message. AckRules
 * writes status, deadline and reply bytes into the message, and collects in a V1AckEffect what the
 * engine must do next, such as emitting a signal or switching a worker's flag. Status reads 1 for
 * settled and -1 for failed; an erase in progress holds 0 or 2, and a waiting erase caller gets
 * the granted chunk size.
 */
#include "protocols/v1/v1_command_rules.h"

#include <algorithm>
#include <cstring>

#include "core/byte_io.h"
#include "protocols/v1/Lidar_protocol.h"

namespace {

// MD5 digests are 16 bytes; SendDigest refuses any other data length without sending.
constexpr size_t kDigestSize = 16;
// Cap on the bytes of a General255 reply copied into msg.reply.
constexpr int32_t kMaxGeneral255Reply = 99;
// Largest count a General81 reply may declare; a larger one fails the message.
constexpr int32_t kMaxGeneral81Reply = 16;
// Bytes skipped at the head of a ReadStatus reply before the rest is kept for a waiting caller; a
// shorter reply fails.
constexpr int32_t kReadStatusSkip = 8;

// Little-endian 32-bit field at offset bytes into the payload; offset plus 4 must lie within the
// payload array.
uint32_t Word(const LidarApiMessage& msg, size_t offset)
{
    return ReadLe32(msg.payload + offset);
}

uint16_t Half(const LidarApiMessage& msg, size_t offset)
{
    return ReadLe16(msg.payload + offset);
}

// Maps a codec send result to a step. A negative result fails the message at once with status -1
// and leaves the expect fields unwritten. Otherwise it records the command set and id of the
// acknowledgement that will settle the message.
V1CommandStep Result(LidarApiMessage& msg, int sent, int32_t expect_set, int32_t expect_id)
{
    if (sent < 0) {
        msg.status = -1;
        return V1CommandStep::Failed;
    }
    msg.expect_set = expect_set;
    msg.expect_id = expect_id;
    return V1CommandStep::Sent;
}

// Chunk commands: the data length and the packet index are 16-bit fields of the payload; the
// bytes themselves were copied into the message by the facade.
int SendChunk(const LidarApiMessage& msg, Lidar_protocol& codec, bool sub_lidar)
{
    const int length = Half(msg, kV1PayDataLength);
    // A declared length beyond the copied bytes is refused before sending; e.g. length 512 with
    // data_len 256 returns -1, which Result turns into Failed.
    if (length > msg.data_len) {
        return -1;
    }
    const uint16_t index = Half(msg, kV1PayPacketIndex);
    const uint8_t device = msg.payload[kV1PayDevice];
    return sub_lidar ? codec.SendSubLidarFirmwareData(msg.data, index, length, device)
                     : codec.SendFirmwareData(msg.data, index, length, device);
}

int SendDigest(const LidarApiMessage& msg, Lidar_protocol& codec, bool sub_lidar)
{
    if (msg.data_len != static_cast<int32_t>(kDigestSize)) {
        return -1;
    }
    const uint8_t device = msg.payload[kV1PayDevice];
    return sub_lidar ? codec.SendSubLidarFirmwareMd5(msg.data, device)
                     : codec.SendFirmwareMd5(msg.data, device);
}

// General commands settle on kV1GeneralCommandSet and the message's own id. Most of them set
// ack_id before sending, while RebootAfterUpgrade, General80, General81 and General255 leave it as
// it was.
V1CommandStep DispatchGeneral(LidarApiMessage& msg, Lidar_protocol& codec)
{
    const uint8_t device = msg.payload[kV1PayDevice];
    const int32_t set = kV1GeneralCommandSet;
    const int32_t id = msg.cmd_id;
    switch (static_cast<V1CommandId>(msg.cmd_id)) {
        case V1CommandId::General1:
            msg.ack_id = id;
            return Result(
                msg, codec.SendGeneralCommand1(msg.payload[kV1PayWord0], msg.payload[kV1PayWord4]),
                set, id);
        case V1CommandId::RequestEnterUpgrade:
            msg.ack_id = id;
            return Result(msg,
                          codec.SendRequestEnterUpgrade(device, msg.payload[kV1PayEnterSecond],
                                                        ReadLe32(msg.payload + kV1PayEnterValue)),
                          set, id);
        case V1CommandId::StartFirmwareFlash:
            msg.ack_id = id;
            // The flash command moves the deadline to the creation tick plus the allowance the
            // caller put in the payload; e.g. created at tick 100 with allowance 30 gives deadline
            // 130.
            msg.deadline_tick = msg.created_tick + Word(msg, kV1PayTickAllowance);
            return Result(msg, codec.SendStartFirmwareFlash(Word(msg, kV1PayImageSize), device),
                          set, id);
        case V1CommandId::FirmwareData:
            msg.ack_id = id;
            return Result(msg, SendChunk(msg, codec, false), set, id);
        case V1CommandId::FirmwareMd5:
            msg.ack_id = id;
            return Result(msg, SendDigest(msg, codec, false), set, id);
        case V1CommandId::RebootAfterUpgrade:
            // Sent with the fixed arguments 1 and 100; the payload contributes only the device
            // byte.
            return Result(msg, codec.SendRebootAfterUpgrade(1, 100, device), set, id);
        case V1CommandId::General80: {
            // Read as a signed 16-bit value; a length above kV1MaxGeneral80Length fails the
            // message without sending.
            const int16_t length = static_cast<int16_t>(Half(msg, kV1PayGeneral80Length));
            if (length > kV1MaxGeneral80Length) {
                msg.status = -1;
                return V1CommandStep::Failed;
            }
            return Result(msg,
                          codec.SendGeneralCommand80(msg.payload[0], length,
                                                     msg.payload + kV1PayGeneral80Data),
                          set, id);
        }
        case V1CommandId::General81:
            return Result(msg, codec.SendGeneralCommand81(msg.payload[0]), set, id);
        case V1CommandId::General255:
            return Result(msg, codec.SendGeneralCommand255(), set, id);
        default:
            return V1CommandStep::NotSent;
    }
}

// Device commands settle on the link's command set and the message id. byte0 and block are read
// once for the many commands that take a single flag byte or the payload block.
V1CommandStep DispatchDevice(LidarApiMessage& msg, Lidar_protocol& codec, uint8_t link_cmd_set)
{
    const int32_t set = link_cmd_set;
    const int32_t id = msg.cmd_id;
    const uint8_t byte0 = msg.payload[0];
    const uint8_t* block = msg.payload + kV1PayBlock;
    switch (static_cast<V1CommandId>(msg.cmd_id)) {
        case V1CommandId::Connect:
        case V1CommandId::Search:
        case V1CommandId::Disconnect:
        case V1CommandId::Heartbeat:
            // Connection handling belongs to the engine, so nothing is sent here and no expect
            // fields are written.
            return V1CommandStep::Engine;
        case V1CommandId::ReadStatus:
            msg.ack_id = id;
            // The request's first word is both the first send argument and the status reported if
            // the request times out.
            msg.timeout_status = static_cast<int32_t>(Word(msg, kV1PayWord0));
            return Result(msg, codec.SendReadStatus(Word(msg, kV1PayWord0), Word(msg, kV1PayWord4)),
                          set, id);
        case V1CommandId::DataBlock: {
            msg.ack_id = id;
            msg.timeout_status = static_cast<int32_t>(Word(msg, kV1PayWord0));
            const uint32_t length = Word(msg, kV1PayWord4);
            // The declared length must not exceed the bytes copied into msg.data; e.g. 300 with
            // data_len 256 fails as if the send had returned -1.
            if (length > static_cast<uint32_t>(msg.data_len)) {
                return Result(msg, -1, set, id);
            }
            return Result(
                msg,
                codec.SendDataBlock(Word(msg, kV1PayWord0), msg.data, static_cast<int>(length)),
                set, id);
        }
        case V1CommandId::PointDataSwitch:
            return Result(msg, codec.SendPointDataSwitch(byte0), set, id);
        case V1CommandId::Command22:
            return Result(msg, codec.SendCommand22(byte0), set, id);
        case V1CommandId::LogSwitch:
            return Result(msg, codec.SendLogSwitch(byte0), set, id);
        case V1CommandId::Command161:
            return Result(msg, codec.SendCommand161(byte0), set, id);
        case V1CommandId::Command21:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand21(msg.payload), set, id);
        case V1CommandId::Command25:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand25(Half(msg, 0)), set, id);
        case V1CommandId::Command26:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand26(Half(msg, 0)), set, id);
        case V1CommandId::Brightness:
            msg.ack_id = id;
            return Result(msg, codec.SendBrightness(Half(msg, 0)), set, id);
        case V1CommandId::Command29:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand29(Half(msg, 0)), set, id);
        case V1CommandId::WorkMode:
            // The device knows only the modes 0 and 1; anything else is not sent at all.
            if (byte0 > 1) {
                return V1CommandStep::NotSent;
            }
            return Result(msg, codec.SendWorkMode(byte0), set, id);
        case V1CommandId::Command37:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand37(Word(msg, 0)), set, id);
        case V1CommandId::Command38:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand38(), set, id);
        case V1CommandId::Command174:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand174(), set, id);
        case V1CommandId::Command39:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand39(Word(msg, 0)), set, id);
        case V1CommandId::Command40:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand40(Word(msg, 0)), set, id);
        case V1CommandId::Command43:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand43(Word(msg, 0)), set, id);
        case V1CommandId::Command171:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand171(Word(msg, 0)), set, id);
        case V1CommandId::Command42:
            msg.ack_id = id;
            return Result(msg,
                          codec.SendCommand42(static_cast<uint8_t>(Word(msg, kV1PayWord0)),
                                              Word(msg, kV1PayWord4)),
                          set, id);
        case V1CommandId::CipherBlock:
            msg.ack_id = id;
            // Sends a fixed 16 bytes from the payload's cipher area; the last argument is the low
            // byte of the first word.
            return Result(msg,
                          codec.SendCipherBlock(msg.payload + kV1PayCipherBlock, 16,
                                                static_cast<uint8_t>(Word(msg, kV1PayWord0))),
                          set, id);
        case V1CommandId::StatusPush: {
            // Settled by sending: the device's 160 frames are status pushes, not replies.
            const int sent = codec.SendCommand160();
            // Status is written here rather than by an acknowledgement, and Result is skipped, so
            // no expect fields are recorded for this message.
            msg.status = sent < 0 ? -1 : 1;
            return sent < 0 ? V1CommandStep::Failed : V1CommandStep::Sent;
        }
        case V1CommandId::Command162:
            return Result(msg, codec.SendCommand162(msg.payload[0], msg.payload[1]), set, id);
        case V1CommandId::Command165:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand165(block), set, id);
        case V1CommandId::Command166:
            msg.ack_id = id;
            return Result(
                msg,
                codec.SendCommand166(block, Word(msg, kV1Pay166Value1), Word(msg, kV1Pay166Value2)),
                set, id);
        case V1CommandId::Command169:
            msg.ack_id = id;
            return Result(msg,
                          codec.SendCommand169(
                              block, ReadLeF32(msg.payload + 16), ReadLeF32(msg.payload + 20),
                              ReadLeI32(msg.payload + 24), ReadLeI32(msg.payload + 28),
                              ReadLeI32(msg.payload + 32), ReadLeI32(msg.payload + 36)),
                          set, id);
        case V1CommandId::Command167:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand167(block), set, id);
        case V1CommandId::Command168:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand168(block), set, id);
        case V1CommandId::Command170:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand170(block), set, id);
        case V1CommandId::Command172:
            msg.ack_id = id;
            return Result(msg, codec.SendCommand172(), set, id);
        case V1CommandId::Command173:
            msg.ack_id = id;
            return Result(msg,
                          codec.SendCommand173(block, Word(msg, kV1Pay173Value32),
                                               msg.payload[kV1Pay173Value8]),
                          set, id);
        case V1CommandId::SubLidarsEnterUpgrade:
            msg.ack_id = id;
            // The whole payload is forwarded, so a payload_len larger than the payload array fails
            // without sending.
            if (msg.payload_len > static_cast<int32_t>(kV1MessagePayloadSize)) {
                return Result(msg, -1, set, id);
            }
            return Result(msg, codec.SendSubLidarsEnterUpgrade(msg.payload, msg.payload_len), set,
                          id);
        case V1CommandId::StartSubLidarFirmwareFlash:
            msg.ack_id = id;
            // Same deadline rule as the device's own flash: creation tick plus the payload's
            // allowance.
            msg.deadline_tick = msg.created_tick + Word(msg, kV1PayTickAllowance);
            return Result(msg,
                          codec.SendStartSubLidarFirmwareFlash(Word(msg, kV1PayImageSize),
                                                               msg.payload[kV1PayDevice]),
                          set, id);
        case V1CommandId::SubLidarFirmwareData:
            msg.ack_id = id;
            return Result(msg, SendChunk(msg, codec, true), set, id);
        case V1CommandId::SubLidarFirmwareMd5:
            msg.ack_id = id;
            return Result(msg, SendDigest(msg, codec, true), set, id);
        case V1CommandId::QuerySubLidarUpgradeProgress:
            msg.ack_id = id;
            return Result(msg, codec.SendQuerySubLidarUpgradeProgress(), set, id);
        default:
            return V1CommandStep::NotSent;
    }
}

// Applies one acknowledgement to one message. m_wait tells whether a caller blocks on the message:
// a waiting caller reads its result from msg.status and msg.reply, otherwise the result leaves
// through the signal fields of m_effect. m_ok is fixed at construction from the return code, so
// every rule reads the same verdict.
class AckRules {
public:
    AckRules(LidarApiMessage& msg, const V1AckRecord& ack, uint32_t tick)
        : m_msg(msg),
          m_ack(ack),
          m_tick(tick),
          m_wait(msg.wait_flag != 0),
          m_ok(ack.ret_code == kV1ReturnOk)
    {
    }

    V1AckEffect Apply()
    {
        // Messages of any other class, such as serial, leave the effect at its defaults.
        if (m_msg.msg_class == kV1ClassGeneral) {
            General();
        } else if (m_msg.msg_class == kV1ClassDevice) {
            Device();
        }
        return m_effect;
    }

private:
    int32_t Len() const { return m_ack.data_len; }
    const uint8_t* Reply() const { return m_ack.data; }
    // The request's first payload word, reused as the status of DataBlock and ReadStatus failures.
    int32_t Word0() const { return static_cast<int32_t>(ReadLe32(m_msg.payload)); }

    // Later calls overwrite earlier ones, so the last rule that runs decides what is emitted.
    void Signal(int32_t type, int32_t status, std::vector<uint8_t> bytes, int32_t len)
    {
        m_effect.signal = true;
        m_effect.ack_type = type;
        m_effect.status = status;
        m_effect.bytes = std::move(bytes);
        m_effect.len = len;
    }
    std::vector<uint8_t> Bytes(const uint8_t* from, int32_t count) const
    {
        return std::vector<uint8_t>(from, from + count);
    }
    // Prefixes the reply with its return code cut to one byte, so the signalled length is Len() +
    // 1; e.g. code 0 with a 4-byte reply gives 5 bytes.
    std::vector<uint8_t> WithCode() const
    {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(m_ack.ret_code)};
        bytes.insert(bytes.end(), Reply(), Reply() + Len());
        return bytes;
    }
    // Copies count bytes into msg.reply and records the count; the reply buffer's size is not
    // checked here, so callers choose count from the reply length or a cap.
    void Keep(const uint8_t* from, int32_t count)
    {
        std::memcpy(m_msg.reply, from, static_cast<size_t>(count));
        m_msg.reply_len = count;
    }
    // Marks the message failed. Without a waiting caller it also signals the failure with length
    // -1 and asks for removal; a waiting caller reads the -1 from status instead.
    void Fail(int32_t type, int32_t status)
    {
        m_msg.status = -1;
        if (!m_wait) {
            Signal(type, status, {}, -1);
            m_effect.remove = true;
        }
    }

    // OK settles with 1 and, without a waiting caller, the signal given; else a failure.
    void OkOr(int32_t type, std::vector<uint8_t> bytes, int32_t len, int32_t fail_status = 0)
    {
        if (!m_ok) {
            Fail(type, fail_status);
            return;
        }
        m_msg.status = 1;
        if (!m_wait) {
            Signal(type, 1, std::move(bytes), len);
        }
    }
    // OK settles with 1 and no signal; else -1 and no signal.
    void OkSilent() { m_msg.status = m_ok ? 1 : -1; }
    // OK keeps the reply for the waiting caller or signals it; else a failure.
    void ReplyOr(int32_t fail_status = 0)
    {
        // Keeps only an accepted reply for a waiting caller; OkOr below then sets the status and,
        // for a caller that does not wait, signals the same bytes.
        if (m_ok && m_wait) {
            Keep(Reply(), Len());
        }
        OkOr(m_msg.ack_id, Bytes(Reply(), Len()), Len(), fail_status);
    }

    // Enter-upgrade requests: 167 means the device reboots into its loader first and the
    // caller goes on. Any acknowledgement settles the request; a refusal is not signalled, so
    // whoever sent it without waiting judges the silence itself.
    void Enter()
    {
        // Status is set before the wait check, so a waiting caller is settled by any return code,
        // acceptance and refusal alike.
        m_msg.status = 1;
        if (m_wait) {
            return;
        }
        if (m_ok) {
            Signal(m_msg.ack_id, 1, WithCode(), Len() + 1);
        } else if (m_ack.ret_code == kV1ReturnLoaderReboot) {
            Signal(m_msg.ack_id, kV1ReturnLoaderReboot, {}, 0);
        }
    }

    // Firmware data and MD5 of the device's own upgrade: settled by any acknowledgement, only
    // an accepted one is signalled.
    void SettledByAny()
    {
        m_msg.status = 1;
        if (!m_wait && m_ok) {
            Signal(m_ack.cmd_id, 1, WithCode(), Len() + 1);
        }
    }

    // Erase: the final reply carries the granted chunk size in its first two bytes; 253
    // reports progress (a waiting caller keeps the deadline set when the request was stored);
    // other codes leave the message to its deadline. For a request nobody waits for, progress
    // of the device's own erase moves the deadline, while progress of the erase for the
    // sensors behind a hub keeps the message until its final reply, without a deadline (the
    // hub reports as slowly as its sensors erase; the upgrade's own wait ends a silent one).
    void Erase(bool subSensors)
    {
        if (m_ack.ret_code == kV1ReturnEraseProgress) {
            if (m_wait) {
                m_msg.status = 0;
                return;
            }
            if (subSensors) {
                m_msg.status = 2;
            } else {
                m_msg.deadline_tick = m_tick + kV1ProgressTicks;
                m_msg.status = 0;
            }
            Signal(m_msg.ack_id, 2, WithCode(), Len() + 1);
            return;
        }
        if (!m_ok) {
            return;
        }
        // Fewer than two bytes cannot hold the chunk size, so an accepted but short reply fails.
        if (Len() < 2) {
            Fail(m_msg.ack_id, 0);
            return;
        }
        if (m_wait) {
            // A waiting caller receives the granted chunk size as its status; e.g. a reply
            // starting 00 04 gives 1024, while a size of 0 becomes -1.
            const int32_t chunk = ReadLe16(Reply());
            m_msg.status = chunk > 0 ? chunk : -1;
            return;
        }
        m_msg.status = 1;
        Signal(m_msg.ack_id, 1, WithCode(), Len() + 1);
    }

    void General()
    {
        switch (static_cast<V1CommandId>(m_ack.cmd_id)) {
            case V1CommandId::General1: {
                if (!m_ok || Len() < 1) {
                    Fail(m_msg.ack_id, 0);
                    return;
                }
                // The kept part drops the reply's last byte; the signal appends the request's two
                // words after it and reports the length as Len() + 7.
                const int32_t kept = Len() - 1;
                if (m_wait) {
                    Keep(Reply(), kept);
                }
                std::vector<uint8_t> bytes = Bytes(Reply(), kept);
                bytes.insert(bytes.end(), m_msg.payload + kV1PayWord0,
                             m_msg.payload + kV1PayWord4 + 4);
                OkOr(m_msg.ack_id, std::move(bytes), Len() + 7);
                return;
            }
            case V1CommandId::RequestEnterUpgrade:
                Enter();
                return;
            case V1CommandId::StartFirmwareFlash:
                Erase(false);
                return;
            case V1CommandId::FirmwareData:
            case V1CommandId::FirmwareMd5:
                SettledByAny();
                return;
            case V1CommandId::RebootAfterUpgrade:
                // The device reboots whatever it answers.
                m_msg.status = 1;
                if (!m_wait) {
                    Signal(m_ack.cmd_id, 1, WithCode(), Len() + 1);
                }
                return;
            case V1CommandId::General80:
                OkSilent();
                return;
            case V1CommandId::General81: {
                // The reply starts with a 16-bit count followed by that many bytes; e.g. count 3
                // needs Len() >= 5 and keeps reply bytes 2 to 4. A missing or oversized count
                // fails, and no signal is sent either way.
                const int32_t count = Len() >= 2 ? ReadLe16(Reply()) : -1;
                if (m_ok && count >= 0 && count <= kMaxGeneral81Reply && Len() >= 2 + count) {
                    Keep(Reply() + 2, count);
                    m_msg.status = 1;
                } else {
                    m_msg.status = -1;
                }
                return;
            }
            case V1CommandId::General255:
                if (m_ok) {
                    // The kept reply is capped at 99 bytes; the status follows the return code
                    // alone.
                    Keep(Reply(), std::min(Len(), kMaxGeneral255Reply));
                }
                OkSilent();
                return;
            default:
                return;
        }
    }

    void Device()
    {
        // The first request byte is the value a switch command asked for.
        const uint8_t requested = m_msg.payload[0];
        switch (static_cast<V1CommandId>(m_ack.cmd_id)) {
            case V1CommandId::HandshakeReply:
                // The handshake reply settles a connect and asks the engine to start heartbeats,
                // whatever its return code.
                m_effect.start_heartbeat = true;
                m_msg.status = 1;
                return;
            case V1CommandId::ReadStatus: {
                m_effect.log_read_status = true;
                const int32_t code = m_ack.ret_code;
                // Return codes 16 and 17 count as success here alongside 0; m_ok is not used for
                // this command.
                const bool success = code == 0 || code == 16 || code == 17;
                if (m_wait) {
                    if (success && Len() >= kReadStatusSkip) {
                        Keep(Reply() + kReadStatusSkip, Len() - kReadStatusSkip);
                        m_msg.status = 1;
                    } else {
                        m_msg.status = -1;
                    }
                } else if (success) {
                    m_msg.status = 1;
                    // The signal carries the raw return code as its status and the whole reply,
                    // the skipped head included.
                    Signal(m_ack.cmd_id, code, Bytes(Reply(), Len()), Len());
                } else {
                    // A failure reports the request's first word as status, the same value a
                    // time-out reports through timeout_status.
                    Fail(m_ack.cmd_id, Word0());
                }
                return;
            }
            case V1CommandId::DataBlock:
                if (m_ok) {
                    m_msg.status = 1;
                    if (!m_wait) {
                        Signal(m_ack.cmd_id, Word0(), {}, 0);
                    }
                } else {
                    Fail(m_ack.cmd_id, Word0());
                }
                return;
            case V1CommandId::PointDataSwitch:
                // Acts on the requested value; the return code is not read.
                if (requested == 1) {
                    m_effect.reset_pcl_ring = true;
                    // Turning points on also asks for the point ring to be cleared; values other
                    // than 0 and 1 leave status untouched.
                    m_effect.pcl_receive = 1;
                    m_msg.status = 1;
                } else if (requested == 0) {
                    m_effect.pcl_receive = 0;
                    m_msg.status = 1;
                }
                return;
            case V1CommandId::WorkMode:
                // Both modes clear the point ring; larger modes were never sent and leave status
                // as it was.
                if (requested <= 1) {
                    m_effect.reset_pcl_ring = true;
                    m_msg.status = 1;
                }
                return;
            case V1CommandId::LogSwitch:
                if (requested <= 1) {
                    // The requested value 0 or 1 becomes the control worker's log flag; larger
                    // values change nothing.
                    m_effect.log_receive = static_cast<int8_t>(requested);
                    m_msg.status = 1;
                }
                return;
            case V1CommandId::Command21:
                // The first reply byte is skipped both in what is kept and in what is signalled;
                // an accepted but empty reply fails.
                if (!m_ok || Len() < 1) {
                    Fail(m_msg.ack_id, 0);
                    return;
                }
                if (m_wait) {
                    Keep(Reply() + 1, Len() - 1);
                }
                OkOr(m_msg.ack_id, Bytes(Reply() + 1, Len() - 1), Len() - 1);
                return;
            case V1CommandId::Command22:
                OkSilent();
                return;
            case V1CommandId::Command25:
            case V1CommandId::Command26:
            case V1CommandId::Brightness:
            case V1CommandId::Command37:
                // These groups differ only in the signalled type (the message's ack_id or the
                // reply's cmd_id) and in the length, 0 or 1, with no bytes.
                OkOr(m_msg.ack_id, {}, 0);
                return;
            case V1CommandId::Command29:
            case V1CommandId::Command161:
            case V1CommandId::Command162:
                OkOr(m_ack.cmd_id, {}, 0);
                return;
            case V1CommandId::Command39:
            case V1CommandId::Command40:
            case V1CommandId::Command42:
            case V1CommandId::Command43:
            case V1CommandId::CipherBlock:
                OkOr(m_msg.ack_id, {}, 1);
                return;
            case V1CommandId::Command38:
            case V1CommandId::Command172:
            case V1CommandId::QuerySubLidarUpgradeProgress:
            case V1CommandId::Command167:
            case V1CommandId::Command168:
                ReplyOr();
                return;
            case V1CommandId::Command165:
            case V1CommandId::Command166:
            case V1CommandId::Command170:
                // Passing the return code makes a failure signal carry the device's refusal code;
                // the group above reports 0.
                ReplyOr(m_ack.ret_code);
                return;
            case V1CommandId::Command169:
            case V1CommandId::Command171:
            case V1CommandId::Command173:
            case V1CommandId::Command174:
                // The whole raw reply is signalled; nothing is kept for a waiting caller.
                OkOr(m_msg.ack_id, Bytes(Reply(), Len()), Len());
                return;
            case V1CommandId::SubLidarsEnterUpgrade:
                Enter();
                return;
            case V1CommandId::StartSubLidarFirmwareFlash:
                Erase(true);
                return;
            case V1CommandId::SubLidarFirmwareData:
            case V1CommandId::SubLidarFirmwareMd5:
                // Unlike the device's own data and MD5, a refusal here fails and is signalled, and
                // an accepted reply is signalled with its return code in front.
                OkOr(m_ack.cmd_id, WithCode(), Len() + 1);
                return;
            default:
                return;
        }
    }

    LidarApiMessage& m_msg;
    const V1AckRecord& m_ack;
    const uint32_t m_tick;
    const bool m_wait;
    const bool m_ok;
    // Starts at the V1AckEffect defaults: no signal, no removal, and both receive flags -1.
    V1AckEffect m_effect;
};

}  // namespace

V1CommandStep dispatch_v1_command(LidarApiMessage& msg, Lidar_protocol& codec, uint8_t link_cmd_set)
{
    // The sequence number is set before class routing, even for messages that end up sending
    // nothing.
    codec.SetSequenceNumber(msg.seq_num);
    switch (msg.msg_class) {
        case kV1ClassGeneral:
            return DispatchGeneral(msg, codec);
        case kV1ClassDevice:
            return DispatchDevice(msg, codec, link_cmd_set);
        case kV1ClassSerial:
            // Serial messages are carried out by the engine itself.
            return V1CommandStep::Engine;
        default:
            return V1CommandStep::NotSent;
    }
}

bool v1_ack_settles(const LidarApiMessage& msg, const V1AckRecord& ack)
{
    // A negative expect_id matches nothing, so no acknowledgement can settle such a message.
    return msg.expect_id >= 0 && ack.cmd_id == msg.expect_id && ack.cmd_set == msg.expect_set;
}

V1AckEffect apply_v1_ack(LidarApiMessage& msg, const V1AckRecord& ack, uint32_t tick_counter)
{
    // A fresh AckRules per acknowledgement, so the effect holds only this acknowledgement's
    // requests; tick_counter is the base for a new erase deadline.
    return AckRules(msg, ack, tick_counter).Apply();
}
