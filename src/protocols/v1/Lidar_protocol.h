#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include <QObject>
#include <QString>

#include "protocols/v1/v1_wire.h"

class Lidar_ctrl_writer;

// What Lidar_protocol::ParseFrame reports about a frame besides its payload.
struct V1FrameInfo {
    uint16_t cmd_id = 0;
    uint8_t cmd_set = 0;
    uint16_t payload_len = 0;
    uint16_t seq_num = 0;
    uint8_t ret_code = 0;  // the first payload byte; 0 for an empty payload
    uint8_t sender_type = 0;
    uint8_t sender_index = 0;
};

// Codec of one V1 link: packs every command frame into its transmit buffer and hands it to the
// link's control interface, and cuts received control and log bytes into frames. Lives in the
// V1 engine thread, which calls the senders and setters (so the transmit buffer and the
// sequence number need no lock); the parsers touch only the buffers they are given and may
// run in the receiver thread. The control interface and the log stream are not owned.
//
// Senders return 1 when the whole frame was written and -1 otherwise, also when there is no
// control interface or the payload would pass the largest frame; SendHandshake and
// SendDisconnect return the frame length instead of 1.
class Lidar_protocol : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kTxBufferSize = 1024;

    explicit Lidar_protocol(Lidar_ctrl_writer* ctrl);

    // Writes payload_len + 13 bytes into dest (which must hold them) with this object's
    // sequence number; returns that length, or -1 when the payload is longer than 1010 bytes.
    int PackFrame(uint8_t* dest, const uint8_t* payload, int payload_len, uint8_t cmd_id,
                  uint8_t cmd_set, uint8_t flag_bit7, V1FrameType frame_type, uint8_t receiver_type,
                  uint8_t receiver_index) const;

    // Takes at most one command frame from the front of buffer: the consumed or discarded
    // bytes are removed by moving the rest to the front and lowering count. An incomplete
    // frame stays at the front. Returns the payload length copied to payload (which must hold
    // kV1MaxPayload bytes), or 0 when no frame with a payload was taken.
    static int ParseFrame(uint8_t* buffer, int& count, uint8_t* payload, V1FrameInfo& info);
    // The same for one log frame; payload must hold kV1LogMaxPayload bytes. Writes
    // "crc 16 error" to the log stream for each candidate whose trailer CRC fails.
    int ParseLogFrame(uint8_t* buffer, int& count, uint8_t* payload, uint16_t& tag);

    void SetSequenceNumber(uint16_t seq_num) { m_seqNum = seq_num; }
    void SetCommandSet(uint8_t cmd_set) { m_cmdSet = cmd_set; }
    // The first call after construction or ClearHeartbeatReceiver also makes this pair the
    // heartbeat's receiver.
    void SetReceiver(uint8_t type, uint8_t index);
    void ClearHeartbeatReceiver() { m_heartbeatReceiverTaken = false; }
    // Command set 50, receiver type 13, index 5, as the serial channel expects.
    void SetSerialDefaults();
    void SetLogStream(std::ostream* stream) { m_logStream = stream; }

    // Commands the engine sends.
    int SendHandshake(const QString& host_ip, uint16_t data_port);                // id 33
    int SendDisconnect();                                                         // id 34
    int SendHeartbeat(uint32_t interval_ms);                                      // id 35
    int SendRequestEnterUpgrade(uint8_t device, uint8_t second, uint32_t value);  // 0/7
    int SendStartFirmwareFlash(uint32_t firmware_size, uint8_t device);           // 0/8
    int SendFirmwareData(const uint8_t* data, uint32_t packet_index, int length,
                         uint8_t device);                                          // 0/9
    int SendFirmwareMd5(const uint8_t* digest, uint8_t device);                    // 0/10
    int SendRebootAfterUpgrade(uint8_t value8, uint32_t value32, uint8_t device);  // 0/11
    // length of 0 or less sends the two bytes 0, 0.
    int SendSubLidarsEnterUpgrade(const uint8_t* data, int length);              // id 192
    int SendStartSubLidarFirmwareFlash(uint32_t firmware_size, uint8_t device);  // id 193
    int SendSubLidarFirmwareData(const uint8_t* data, uint32_t packet_index, int length,
                                 uint8_t device);                        // id 194
    int SendSubLidarFirmwareMd5(const uint8_t* digest, uint8_t device);  // id 195
    int SendQuerySubLidarUpgradeProgress();                              // id 196

    // Further device commands (link's command set). Blocks are 16 bytes.
    int SendReadStatus(uint32_t value1, uint32_t value2);                // id 18
    int SendDataBlock(uint32_t value, const uint8_t* data, int length);  // id 19
    int SendPointDataSwitch(uint8_t on);                                 // id 20
    int SendCommand21(const uint8_t* eight_bytes);                       // id 21
    int SendCommand22(uint8_t value);                                    // id 22
    int SendCommand25(uint16_t value);                                   // id 25
    int SendCommand26(uint16_t value);                                   // id 26
    int SendWorkMode(uint8_t mode);                                      // id 27
    int SendBrightness(uint16_t value);                                  // id 28
    int SendCommand29(uint16_t value);                                   // id 29
    int SendLogSwitch(uint8_t on);                                       // id 30
    int SendCommand37(uint32_t value);                                   // id 37
    int SendCommand38();                                                 // id 38
    int SendCommand39(uint32_t value);                                   // id 39
    int SendCommand40(uint32_t value);                                   // id 40
    int SendCommand42(uint8_t value8, uint32_t value32);                 // id 42
    int SendCommand43(uint32_t value);                                   // id 43
    // Up to 16 bytes of data, zero-padded to one block and enciphered with Aes256; -1 when no
    // cipher key is set or length is outside 0 to 16.
    int SendCipherBlock(const uint8_t* data, int length, uint8_t value);         // id 44
    int SendCommand160();                                                        // id 160
    int SendCommand161(uint8_t value);                                           // id 161
    int SendCommand162(uint8_t value1, uint8_t value2);                          // id 162
    int SendCommand165(const uint8_t* block);                                    // id 165
    int SendCommand166(const uint8_t* block, uint32_t value1, uint32_t value2);  // id 166
    int SendCommand167(const uint8_t* block);                                    // id 167
    int SendCommand168(const uint8_t* block);                                    // id 168
    int SendCommand169(const uint8_t* block, float f1, float f2, int32_t i1, int32_t i2, int32_t i3,
                       int32_t i4);                                              // id 169
    int SendCommand170(const uint8_t* block);                                    // id 170
    int SendCommand171(uint32_t value);                                          // id 171
    int SendCommand172();                                                        // id 172
    int SendCommand173(const uint8_t* block, uint32_t value32, uint8_t value8);  // id 173
    int SendCommand174();                                                        // id 174

    // Further general commands (command set 0).
    int SendGeneralCommand1(uint8_t receiver_type, uint8_t receiver_index);  // 0/1, empty
    // At most 29 data bytes; a negative or longer length is refused.
    int SendGeneralCommand80(uint8_t value, int16_t length, const uint8_t* data);  // 0/80
    int SendGeneralCommand81(uint8_t value);                                       // 0/81
    int SendGeneralCommand255();                                                   // 0/255

private:
    struct Route {
        uint8_t cmd_set;
        uint8_t flag_bit7;
        V1FrameType frame_type;
        uint8_t receiver_type;
        uint8_t receiver_index;
    };
    Route LinkRoute() const;
    Route GeneralRoute() const;
    // Packs into the transmit buffer and writes; the frame length when written whole, else -1.
    int Transmit(const Route& route, uint8_t cmd_id, const uint8_t* payload, size_t len);
    int Send(const Route& route, uint8_t cmd_id, const uint8_t* payload, size_t len);
    int SendBlock(uint8_t cmd_id, const uint8_t* block);
    int SendFlash(uint8_t cmd_set, uint8_t cmd_id, uint32_t firmware_size, uint8_t device);
    int SendData(uint8_t cmd_set, uint8_t cmd_id, const uint8_t* data, uint32_t packet_index,
                 int length, uint8_t device);
    int SendMd5(uint8_t cmd_set, uint8_t cmd_id, const uint8_t* digest, uint8_t device);

    Lidar_ctrl_writer* m_ctrl = nullptr;
    uint8_t m_txBuffer[kTxBufferSize] = {};
    std::ostream* m_logStream = nullptr;
    uint16_t m_seqNum = 0;
    uint8_t m_cmdSet = kV1DefaultCommandSet;
    uint8_t m_receiverType = kV1DefaultReceiverType;
    uint8_t m_receiverIndex = kV1DefaultReceiverIndex;
    uint8_t m_heartbeatReceiverType = 0;
    uint8_t m_heartbeatReceiverIndex = 0;
    bool m_heartbeatReceiverTaken = false;
};
