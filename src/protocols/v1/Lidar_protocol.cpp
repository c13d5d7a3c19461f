/*
 * Packs outgoing V1 command frames and cuts incoming control and log bytes back into frames. Every
 * sender builds its payload on the stack with little-endian fields. It then goes through Send and
 * Transmit, which pack it with PackFrame into m_txBuffer and write the frame to the control writer
 * in one call. Routes supply the command set, frame type and receiver: LinkRoute uses the link's
 * current command set, GeneralRoute uses the general set, and a few senders adjust a route first.
 * ParseFrame and ParseLogFrame work only on the caller's buffers; they take one frame per call and
 * shift the remaining bytes to the front.
 */
#include "protocols/v1/Lidar_protocol.h"

#include <cstring>
#include <ostream>

#include <QHostAddress>

#include "core/byte_io.h"
#include "protocols/v1/Aes256.h"
#include "protocols/v1/Lidar_ctrl_writer.h"

namespace {

// Transmit packs straight into m_txBuffer, so this keeps the largest frame PackV1Frame can write
// from running past the buffer.
static_assert(Lidar_protocol::kTxBufferSize >= kV1MaxFrameLength, "a whole frame fits");

// Size of one Aes256 block and of the fixed blocks taken by the 165 to 173 commands.
constexpr size_t kBlockSize = 16;
// An MD5 digest is 16 bytes; SendMd5 copies exactly this many from the caller's pointer.
constexpr size_t kDigestSize = 16;
// Firmware data: device byte, 32-bit packet index, 16-bit length, then the data.
constexpr size_t kDataHeaderSize = 7;
// Leaves room for the 7-byte header, so header plus data never exceed one frame's payload.
constexpr int kMaxDataLength = static_cast<int>(kV1MaxPayload - kDataHeaderSize);
// With its 3-byte header, command 80's payload is at most 32 bytes.
constexpr int kMaxGeneral80Data = 29;

}  // namespace

Lidar_protocol::Lidar_protocol(Lidar_ctrl_writer* ctrl) : QObject(nullptr), m_ctrl(ctrl) {}

int Lidar_protocol::PackFrame(uint8_t* dest, const uint8_t* payload, int payload_len,
                              uint8_t cmd_id, uint8_t cmd_set, uint8_t flag_bit7,
                              V1FrameType frame_type, uint8_t receiver_type,
                              uint8_t receiver_index) const
{
    // Rejected before the cast to size_t, where a negative length would turn into a huge size.
    if (payload_len < 0) {
        return -1;
    }
    V1FrameFields fields;
    // The sequence number is never advanced here; it changes only through SetSequenceNumber.
    fields.seq_num = m_seqNum;
    fields.cmd_set = cmd_set;
    fields.cmd_id = cmd_id;
    fields.flag_bit7 = flag_bit7;
    fields.frame_type = frame_type;
    fields.receiver_type = receiver_type;
    fields.receiver_index = receiver_index;
    return PackV1Frame(fields, payload, static_cast<size_t>(payload_len), dest);
}

int Lidar_protocol::ParseFrame(uint8_t* buffer, int& count, uint8_t* payload, V1FrameInfo& info)
{
    // A count of 0 still reaches ScanV1Frame, which is expected to report None and leave count at
    // 0.
    if (count < 0) {
        return 0;
    }
    const size_t size = static_cast<size_t>(count);
    const V1ScanResult scan = ScanV1Frame(buffer, size);
    if (scan.status == V1ScanStatus::None) {
        // No frame start in the bytes, so all of them are discarded.
        count = 0;
        return 0;
    }
    if (scan.status == V1ScanStatus::Incomplete) {
        // Drops the bytes before the frame start and keeps the partial frame, so the next read can
        // complete it.
        std::memmove(buffer, buffer + scan.start, size - scan.start);
        count = static_cast<int>(size - scan.start);
        return 0;
    }
    const uint8_t* frame = buffer + scan.start;
    const size_t payload_len = scan.length - kV1FrameOverhead;
    std::memcpy(payload, frame + kV1HeaderSize, payload_len);
    info.cmd_id = frame[kV1OffsetCmdId];
    info.cmd_set = frame[kV1OffsetCmdSet];
    info.payload_len = static_cast<uint16_t>(payload_len);
    info.seq_num = ReadLe16(frame + kV1OffsetSeq);
    info.ret_code = payload_len > 0 ? payload[0] : 0;
    // The sender byte holds the type in its low 5 bits and the index in its high 3: 0xAD gives
    // type 13 and index 5.
    info.sender_type = frame[kV1OffsetSender] & 0x1F;
    info.sender_index = static_cast<uint8_t>(frame[kV1OffsetSender] >> 5);
    const size_t consumed = scan.start + scan.length;
    // Drops any skipped bytes and this frame together, so the next call starts at the following
    // frame. A frame with an empty payload still shrinks count while returning 0, and callers tell
    // the two cases apart by that change.
    std::memmove(buffer, buffer + consumed, size - consumed);
    count = static_cast<int>(size - consumed);
    return static_cast<int>(payload_len);
}

int Lidar_protocol::ParseLogFrame(uint8_t* buffer, int& count, uint8_t* payload, uint16_t& tag)
{
    // Unlike ParseFrame, an empty buffer returns before scanning.
    if (count <= 0) {
        return 0;
    }
    const size_t size = static_cast<size_t>(count);
    const V1ScanResult scan = ScanV1LogFrame(buffer, size);
    // CRC failures are reported even when no frame is found in the end.
    if (m_logStream != nullptr) {
        for (size_t i = 0; i < scan.crc16_errors; ++i) {
            *m_logStream << "crc 16 error" << std::endl;
        }
    }
    if (scan.status != V1ScanStatus::Found) {
        // Unlike ParseFrame, an incomplete log frame is not kept: every byte is dropped.
        count = 0;
        return 0;
    }
    const uint8_t* frame = buffer + scan.start;
    const size_t payload_len = scan.length - kV1LogFrameOverhead;
    std::memcpy(payload, frame + kV1LogHeaderSize, payload_len);
    tag = ReadLe16(frame + kV1LogOffsetTag);
    const size_t consumed = scan.start + scan.length;
    std::memmove(buffer, buffer + consumed, size - consumed);
    count = static_cast<int>(size - consumed);
    return static_cast<int>(payload_len);
}

void Lidar_protocol::SetReceiver(uint8_t type, uint8_t index)
{
    m_receiverType = type;
    m_receiverIndex = index;
    // Only the first pair after construction or ClearHeartbeatReceiver is latched for heartbeats,
    // so a later retarget of commands leaves heartbeats where they were.
    if (!m_heartbeatReceiverTaken) {
        m_heartbeatReceiverType = type;
        m_heartbeatReceiverIndex = index;
        m_heartbeatReceiverTaken = true;
    }
}

void Lidar_protocol::SetSerialDefaults()
{
    SetCommandSet(kV1DefaultCommandSet);
    // Also latches the default receiver for heartbeats when none has been taken yet.
    SetReceiver(kV1DefaultReceiverType, kV1DefaultReceiverIndex);
}

Lidar_protocol::Route Lidar_protocol::LinkRoute() const
{
    // Ordinary command frames: flag bit 7 clear, the link's command set and its current receiver.
    return {m_cmdSet, 0, V1FrameType::Command, m_receiverType, m_receiverIndex};
}

Lidar_protocol::Route Lidar_protocol::GeneralRoute() const
{
    // Same receiver as LinkRoute, but with the general command set that the upgrade and general
    // commands use.
    return {kV1GeneralCommandSet, 0, V1FrameType::Command, m_receiverType, m_receiverIndex};
}

int Lidar_protocol::Transmit(const Route& route, uint8_t cmd_id, const uint8_t* payload, size_t len)
{
    // Checking len before the int cast keeps that cast from overflowing for a huge size_t.
    if (m_ctrl == nullptr || len > kV1MaxPayload) {
        return -1;
    }
    const int frame_len =
        PackFrame(m_txBuffer, payload, static_cast<int>(len), cmd_id, route.cmd_set,
                  route.flag_bit7, route.frame_type, route.receiver_type, route.receiver_index);
    if (frame_len < 0) {
        return -1;
    }
    const int written = m_ctrl->write_ctrl_data_to_interface(m_txBuffer, frame_len);
    // A short write counts as a failure, because the device would get only part of a frame.
    return written == frame_len ? frame_len : -1;
}

int Lidar_protocol::Send(const Route& route, uint8_t cmd_id, const uint8_t* payload, size_t len)
{
    // Collapses the frame length to 1, so callers cannot tell frame sizes apart.
    return Transmit(route, cmd_id, payload, len) < 0 ? -1 : 1;
}

int Lidar_protocol::SendHandshake(const QString& host_ip, uint16_t data_port)
{
    bool ok = false;
    const uint32_t host = QHostAddress(host_ip).toIPv4Address(&ok);
    if (!ok) {
        return -1;
    }
    // The address goes out as a little-endian number whose most significant byte is the
    // first octet: 192.168.1.10 is 0A 01 A8 C0.
    uint8_t payload[6];
    WriteLe32(payload, host);
    WriteLe16(payload + 4, data_port);
    // The only sender that sets flag bit 7, and it uses the Handshake frame type. Because it calls
    // Transmit directly, it returns the frame length: 6 + 13 = 19 on success.
    const Route route{m_cmdSet, 1, V1FrameType::Handshake, m_receiverType, m_receiverIndex};
    return Transmit(route, 33, payload, sizeof payload);
}

int Lidar_protocol::SendDisconnect()
{
    const uint8_t payload[1] = {0};
    // Calls Transmit directly, so success returns the frame length, not 1.
    return Transmit(LinkRoute(), 34, payload, sizeof payload);
}

int Lidar_protocol::SendHeartbeat(uint32_t interval_ms)
{
    uint8_t payload[4];
    // The device is sent twice the interval: 1000 ms goes out as 2000, with the uint32 multiply
    // wrapping for intervals above about 2.1 billion ms.
    WriteLe32(payload, interval_ms * 2);
    // Uses the heartbeat receiver latched by SetReceiver, not the current one.
    const Route route{m_cmdSet, 0, V1FrameType::Heartbeat, m_heartbeatReceiverType,
                      m_heartbeatReceiverIndex};
    return Send(route, 35, payload, sizeof payload);
}

int Lidar_protocol::SendRequestEnterUpgrade(uint8_t device, uint8_t second, uint32_t value)
{
    // Bytes 6 to 8 stay zero; the payload is always 9 bytes.
    uint8_t payload[9] = {};
    payload[0] = device;
    payload[1] = second;
    WriteLe32(payload + 2, value);
    return Send(GeneralRoute(), 7, payload, sizeof payload);
}

int Lidar_protocol::SendFlash(uint8_t cmd_set, uint8_t cmd_id, uint32_t firmware_size,
                              uint8_t device)
{
    // Device at 0 and size at 1 to 4; bytes 5 to 12 stay zero.
    uint8_t payload[13] = {};
    payload[0] = device;
    WriteLe32(payload + 1, firmware_size);
    Route route = LinkRoute();
    route.cmd_set = cmd_set;
    return Send(route, cmd_id, payload, sizeof payload);
}

int Lidar_protocol::SendData(uint8_t cmd_set, uint8_t cmd_id, const uint8_t* data,
                             uint32_t packet_index, int length, uint8_t device)
{
    // Longer data would not fit one frame (nor the transmit buffer).
    if (length < 0 || length > kMaxDataLength || (length > 0 && data == nullptr)) {
        return -1;
    }
    // Layout is device, packet index (LE32 at 1), data length (LE16 at 5), then the data from byte
    // 7. For example, 512 data bytes give a payload of 519 bytes.
    uint8_t payload[kV1MaxPayload];
    payload[0] = device;
    WriteLe32(payload + 1, packet_index);
    WriteLe16(payload + 5, static_cast<uint16_t>(length));
    if (length > 0) {
        std::memcpy(payload + kDataHeaderSize, data, static_cast<size_t>(length));
    }
    Route route = LinkRoute();
    route.cmd_set = cmd_set;
    // Only the used part of the stack buffer is sent, not all kV1MaxPayload bytes.
    return Send(route, cmd_id, payload, kDataHeaderSize + static_cast<size_t>(length));
}

int Lidar_protocol::SendMd5(uint8_t cmd_set, uint8_t cmd_id, const uint8_t* digest, uint8_t device)
{
    // Device byte, then the 16-byte digest: 17 bytes in all.
    uint8_t payload[1 + kDigestSize];
    payload[0] = device;
    std::memcpy(payload + 1, digest, kDigestSize);
    Route route = LinkRoute();
    route.cmd_set = cmd_set;
    return Send(route, cmd_id, payload, sizeof payload);
}

int Lidar_protocol::SendStartFirmwareFlash(uint32_t firmware_size, uint8_t device)
{
    return SendFlash(kV1GeneralCommandSet, 8, firmware_size, device);
}

int Lidar_protocol::SendFirmwareData(const uint8_t* data, uint32_t packet_index, int length,
                                     uint8_t device)
{
    return SendData(kV1GeneralCommandSet, 9, data, packet_index, length, device);
}

int Lidar_protocol::SendFirmwareMd5(const uint8_t* digest, uint8_t device)
{
    return SendMd5(kV1GeneralCommandSet, 10, digest, device);
}

int Lidar_protocol::SendRebootAfterUpgrade(uint8_t value8, uint32_t value32, uint8_t device)
{
    // Bytes 6 to 13 stay zero; the payload is always 14 bytes.
    uint8_t payload[14] = {};
    payload[0] = device;
    payload[1] = value8;
    WriteLe32(payload + 2, value32);
    return Send(GeneralRoute(), 11, payload, sizeof payload);
}

int Lidar_protocol::SendSubLidarsEnterUpgrade(const uint8_t* data, int length)
{
    // No data: the two bytes 0, 0 are sent instead of an empty payload.
    if (length <= 0) {
        const uint8_t payload[2] = {0, 0};
        return Send(LinkRoute(), 192, payload, sizeof payload);
    }
    if (length > static_cast<int>(kV1MaxPayload) - 1 || data == nullptr) {
        return -1;
    }
    uint8_t payload[kV1MaxPayload];
    // A leading 1 marks that data follows; this 1 is why the data limit is one byte below the
    // payload limit.
    payload[0] = 1;
    std::memcpy(payload + 1, data, static_cast<size_t>(length));
    return Send(LinkRoute(), 192, payload, 1 + static_cast<size_t>(length));
}

int Lidar_protocol::SendStartSubLidarFirmwareFlash(uint32_t firmware_size, uint8_t device)
{
    return SendFlash(m_cmdSet, 193, firmware_size, device);
}

int Lidar_protocol::SendSubLidarFirmwareData(const uint8_t* data, uint32_t packet_index, int length,
                                             uint8_t device)
{
    return SendData(m_cmdSet, 194, data, packet_index, length, device);
}

int Lidar_protocol::SendSubLidarFirmwareMd5(const uint8_t* digest, uint8_t device)
{
    return SendMd5(m_cmdSet, 195, digest, device);
}

int Lidar_protocol::SendQuerySubLidarUpgradeProgress()
{
    const uint8_t payload[1] = {0};
    return Send(LinkRoute(), 196, payload, sizeof payload);
}

int Lidar_protocol::SendReadStatus(uint32_t value1, uint32_t value2)
{
    uint8_t payload[8];
    WriteLe32(payload, value1);
    WriteLe32(payload + 4, value2);
    return Send(LinkRoute(), 18, payload, sizeof payload);
}

int Lidar_protocol::SendDataBlock(uint32_t value, const uint8_t* data, int length)
{
    // Header is the value (LE32) and then the data length (LE32), followed by the data.
    constexpr size_t kHeader = 8;
    if (length < 0 || static_cast<size_t>(length) > kV1MaxPayload - kHeader ||
        (length > 0 && data == nullptr)) {
        return -1;
    }
    uint8_t payload[kV1MaxPayload];
    WriteLe32(payload, value);
    WriteLe32(payload + 4, static_cast<uint32_t>(length));
    if (length > 0) {
        std::memcpy(payload + kHeader, data, static_cast<size_t>(length));
    }
    return Send(LinkRoute(), 19, payload, kHeader + static_cast<size_t>(length));
}

int Lidar_protocol::SendPointDataSwitch(uint8_t on)
{
    return Send(LinkRoute(), 20, &on, 1);
}

int Lidar_protocol::SendCommand21(const uint8_t* eight_bytes)
{
    uint8_t payload[9];
    // A zero byte comes before the caller's 8 bytes, making 9 in all.
    payload[0] = 0;
    std::memcpy(payload + 1, eight_bytes, 8);
    return Send(LinkRoute(), 21, payload, sizeof payload);
}

int Lidar_protocol::SendCommand22(uint8_t value)
{
    return Send(LinkRoute(), 22, &value, 1);
}

int Lidar_protocol::SendCommand25(uint16_t value)
{
    uint8_t payload[2];
    WriteLe16(payload, value);
    return Send(LinkRoute(), 25, payload, sizeof payload);
}

int Lidar_protocol::SendCommand26(uint16_t value)
{
    uint8_t payload[2];
    WriteLe16(payload, value);
    return Send(LinkRoute(), 26, payload, sizeof payload);
}

int Lidar_protocol::SendWorkMode(uint8_t mode)
{
    return Send(LinkRoute(), 27, &mode, 1);
}

int Lidar_protocol::SendBrightness(uint16_t value)
{
    uint8_t payload[2];
    WriteLe16(payload, value);
    return Send(LinkRoute(), 28, payload, sizeof payload);
}

int Lidar_protocol::SendCommand29(uint16_t value)
{
    uint8_t payload[2];
    WriteLe16(payload, value);
    return Send(LinkRoute(), 29, payload, sizeof payload);
}

int Lidar_protocol::SendLogSwitch(uint8_t on)
{
    return Send(LinkRoute(), 30, &on, 1);
}

int Lidar_protocol::SendCommand37(uint32_t value)
{
    uint8_t payload[4];
    WriteLe32(payload, value);
    return Send(LinkRoute(), 37, payload, sizeof payload);
}

int Lidar_protocol::SendCommand38()
{
    const uint8_t payload[1] = {0};
    return Send(LinkRoute(), 38, payload, sizeof payload);
}

int Lidar_protocol::SendCommand39(uint32_t value)
{
    uint8_t payload[4];
    WriteLe32(payload, value);
    return Send(LinkRoute(), 39, payload, sizeof payload);
}

int Lidar_protocol::SendCommand40(uint32_t value)
{
    uint8_t payload[4];
    WriteLe32(payload, value);
    return Send(LinkRoute(), 40, payload, sizeof payload);
}

int Lidar_protocol::SendCommand42(uint8_t value8, uint32_t value32)
{
    uint8_t payload[5];
    payload[0] = value8;
    WriteLe32(payload + 1, value32);
    return Send(LinkRoute(), 42, payload, sizeof payload);
}

int Lidar_protocol::SendCommand43(uint32_t value)
{
    uint8_t payload[4];
    WriteLe32(payload, value);
    return Send(LinkRoute(), 43, payload, sizeof payload);
}

int Lidar_protocol::SendCipherBlock(const uint8_t* data, int length, uint8_t value)
{
    if (length < 0 || static_cast<size_t>(length) > kBlockSize || (length > 0 && data == nullptr)) {
        return -1;
    }
    // Zero-padded: 5 data bytes leave bytes 5 to 15 zero before encryption. The 17th byte holds
    // value.
    uint8_t payload[kBlockSize + 1] = {};
    if (length > 0) {
        std::memcpy(payload, data, static_cast<size_t>(length));
    }
    if (!Aes256::EncryptBlock(payload)) {
        return -1;
    }
    // Set after encryption, so the trailing value goes out unenciphered.
    payload[kBlockSize] = value;
    return Send(LinkRoute(), 44, payload, sizeof payload);
}

int Lidar_protocol::SendCommand160()
{
    const uint8_t payload[1] = {0};
    return Send(LinkRoute(), 160, payload, sizeof payload);
}

int Lidar_protocol::SendCommand161(uint8_t value)
{
    return Send(LinkRoute(), 161, &value, 1);
}

int Lidar_protocol::SendCommand162(uint8_t value1, uint8_t value2)
{
    const uint8_t payload[2] = {value1, value2};
    return Send(LinkRoute(), 162, payload, sizeof payload);
}

int Lidar_protocol::SendBlock(uint8_t cmd_id, const uint8_t* block)
{
    // Always sends 16 bytes, so block must hold at least that many.
    return Send(LinkRoute(), cmd_id, block, kBlockSize);
}

int Lidar_protocol::SendCommand165(const uint8_t* block)
{
    return SendBlock(165, block);
}

int Lidar_protocol::SendCommand166(const uint8_t* block, uint32_t value1, uint32_t value2)
{
    // Block, then two LE32 values: 24 bytes.
    uint8_t payload[kBlockSize + 8];
    std::memcpy(payload, block, kBlockSize);
    WriteLe32(payload + kBlockSize, value1);
    WriteLe32(payload + kBlockSize + 4, value2);
    return Send(LinkRoute(), 166, payload, sizeof payload);
}

int Lidar_protocol::SendCommand167(const uint8_t* block)
{
    return SendBlock(167, block);
}

int Lidar_protocol::SendCommand168(const uint8_t* block)
{
    return SendBlock(168, block);
}

int Lidar_protocol::SendCommand169(const uint8_t* block, float f1, float f2, int32_t i1, int32_t i2,
                                   int32_t i3, int32_t i4)
{
    uint8_t payload[kBlockSize + 24];
    std::memcpy(payload, block, kBlockSize);
    WriteLeF32(payload + 16, f1);
    WriteLeF32(payload + 20, f2);
    // Signed values go out as their two's-complement bit patterns; floats sit at 16 and 20, and
    // the ints run from 24 to 39, for 40 bytes in all.
    WriteLe32(payload + 24, static_cast<uint32_t>(i1));
    WriteLe32(payload + 28, static_cast<uint32_t>(i2));
    WriteLe32(payload + 32, static_cast<uint32_t>(i3));
    WriteLe32(payload + 36, static_cast<uint32_t>(i4));
    return Send(LinkRoute(), 169, payload, sizeof payload);
}

int Lidar_protocol::SendCommand170(const uint8_t* block)
{
    return SendBlock(170, block);
}

int Lidar_protocol::SendCommand171(uint32_t value)
{
    uint8_t payload[4];
    WriteLe32(payload, value);
    return Send(LinkRoute(), 171, payload, sizeof payload);
}

int Lidar_protocol::SendCommand172()
{
    const uint8_t payload[1] = {0};
    return Send(LinkRoute(), 172, payload, sizeof payload);
}

int Lidar_protocol::SendCommand173(const uint8_t* block, uint32_t value32, uint8_t value8)
{
    // Block, LE32 at 16, one byte at 20: 21 bytes.
    uint8_t payload[kBlockSize + 5];
    std::memcpy(payload, block, kBlockSize);
    WriteLe32(payload + kBlockSize, value32);
    payload[kBlockSize + 4] = value8;
    return Send(LinkRoute(), 173, payload, sizeof payload);
}

int Lidar_protocol::SendCommand174()
{
    const uint8_t payload[1] = {0xFF};
    return Send(LinkRoute(), 174, payload, sizeof payload);
}

int Lidar_protocol::SendGeneralCommand1(uint8_t receiver_type, uint8_t receiver_index)
{
    Route route = GeneralRoute();
    route.receiver_type = receiver_type;
    route.receiver_index = receiver_index;
    // Empty payload, sent to the given receiver instead of the link's current one.
    return Send(route, 1, nullptr, 0);
}

int Lidar_protocol::SendGeneralCommand80(uint8_t value, int16_t length, const uint8_t* data)
{
    if (length < 0 || length > kMaxGeneral80Data || (length > 0 && data == nullptr)) {
        return -1;
    }
    uint8_t payload[3 + kMaxGeneral80Data];
    payload[0] = value;
    // Value, LE16 length, then data: 4 data bytes give a 7-byte payload.
    WriteLe16(payload + 1, static_cast<uint16_t>(length));
    if (length > 0) {
        std::memcpy(payload + 3, data, static_cast<size_t>(length));
    }
    return Send(GeneralRoute(), 80, payload, 3 + static_cast<size_t>(length));
}

int Lidar_protocol::SendGeneralCommand81(uint8_t value)
{
    return Send(GeneralRoute(), 81, &value, 1);
}

int Lidar_protocol::SendGeneralCommand255()
{
    // General command 255 with an empty payload.
    return Send(GeneralRoute(), 255, nullptr, 0);
}
