#pragma once

#include <cstddef>
#include <cstdint>

#include "protocols/v1/v1_wire.h"

// The records that travel inside one V1 link: the command messages the facade stores in the
// engine's table, and the acknowledgements the receiver hands to the engine.

// Message classes: general commands go out with command set 0, device commands with the link's
// command set; class 1 opens and closes the serial channel.
constexpr int32_t kV1ClassGeneral = 0;
constexpr int32_t kV1ClassSerial = 1;
constexpr int32_t kV1ClassDevice = 13;

// Command ids of the engine's message table. Each is the id of the frame it sends, except
// Connect (sends the handshake, 33) and Disconnect/Heartbeat, which the engine handles itself.
enum class V1CommandId : int32_t {
    General1 = 1,
    Connect = 3,
    RequestEnterUpgrade = 7,
    StartFirmwareFlash = 8,
    FirmwareData = 9,
    FirmwareMd5 = 10,
    RebootAfterUpgrade = 11,
    ReadStatus = 18,
    DataBlock = 19,
    PointDataSwitch = 20,
    Command21 = 21,
    Command22 = 22,
    Command25 = 25,
    Command26 = 26,
    WorkMode = 27,
    Brightness = 28,
    Command29 = 29,
    LogSwitch = 30,
    Search = 33,  // the handshake's id on the wire
    Disconnect = 34,
    Heartbeat = 35,
    HandshakeReply = 36,
    Command37 = 37,
    Command38 = 38,
    Command39 = 39,
    Command40 = 40,
    Command42 = 42,
    Command43 = 43,
    CipherBlock = 44,
    General80 = 80,
    General81 = 81,
    StatusPush = 160,
    Command161 = 161,
    Command162 = 162,
    Command165 = 165,
    Command166 = 166,
    Command167 = 167,
    Command168 = 168,
    Command169 = 169,
    Command170 = 170,
    Command171 = 171,
    Command172 = 172,
    Command173 = 173,
    Command174 = 174,
    SubLidarsEnterUpgrade = 192,
    StartSubLidarFirmwareFlash = 193,
    SubLidarFirmwareData = 194,
    SubLidarFirmwareMd5 = 195,
    QuerySubLidarUpgradeProgress = 196,
    General255 = 255,
};

// Class 1 command ids.
constexpr int32_t kV1SerialOpen = 1;
constexpr int32_t kV1SerialClose = 2;

constexpr int32_t V1Id(V1CommandId id)
{
    return static_cast<int32_t>(id);
}

// Return codes with a meaning of their own.
constexpr int32_t kV1ReturnOk = 0;
constexpr int32_t kV1ReturnDropped = 1;          // never reaches the engine
constexpr int32_t kV1ReturnLoaderReboot = 167;   // enter-upgrade: the device reboots first
constexpr int32_t kV1ReturnEraseProgress = 253;  // erase still running

// The reply after its return code: a frame's largest payload less that byte.
constexpr size_t kV1MaxReply = kV1MaxPayload - 1;
static_assert(kV1MaxReply == 1009, "largest reply a caller's buffer must hold");

constexpr size_t kV1MessagePayloadSize = 1024;
constexpr int32_t kV1MaxSeqNum = 8000;

// Byte offsets inside LidarApiMessage::payload, per command.
constexpr size_t kV1PayDevice = 0;          // upgrade commands: the device byte
constexpr size_t kV1PayImageSize = 12;      // 8, 193: 32-bit image size
constexpr size_t kV1PayTickAllowance = 28;  // 8, 193: 32-bit ticks until the deadline
constexpr size_t kV1PayDataLength = 24;     // 9, 194: 16-bit data length
constexpr size_t kV1PayPacketIndex = 26;    // 9, 194: 16-bit packet index
constexpr size_t kV1PayEnterSecond = 32;    // 7: second byte
constexpr size_t kV1PayEnterValue = 33;     // 7: 32-bit value
constexpr size_t kV1PayWord0 = 0;
constexpr size_t kV1PayWord4 = 4;
constexpr size_t kV1PayBlock = 0;        // 16-byte blocks of 165 to 173
constexpr size_t kV1PayCipherBlock = 4;  // 44: the 16 bytes after its value
constexpr size_t kV1Pay166Value1 = 40;
constexpr size_t kV1Pay166Value2 = 44;
constexpr size_t kV1Pay173Value32 = 16;
constexpr size_t kV1Pay173Value8 = 20;
constexpr size_t kV1PayGeneral80Length = 1;  // 80: signed 16-bit length, data from 3
constexpr size_t kV1PayGeneral80Data = 3;
constexpr int32_t kV1MaxGeneral80Length = 32;
constexpr size_t kV1PayConnectAddress = 0;  // connect: 32-bit device IPv4 address
constexpr size_t kV1PayConnectDevicePort = 4;
constexpr size_t kV1PayConnectHostPort = 6;  // written back with the bound control port
constexpr size_t kV1PayConnectCmdSet = 8;
constexpr size_t kV1PayConnectReceiverType = 9;
constexpr size_t kV1PayConnectReceiverIndex = 10;
constexpr size_t kV1PaySerialName = 0;  // class 1: NUL-terminated port name
static_assert(kV1PayEnterValue + 4 <= kV1MessagePayloadSize, "fields fit the payload");
static_assert(kV1Pay166Value2 + 4 <= 56, "the block commands read the first 56 bytes");

// One command in flight, stored under its sequence number in the engine's table and copied
// whole into and out of it. The bytes a command sends and the reply its caller reads are held
// in the message itself, so nothing in the table points into a caller's buffer.
struct LidarApiMessage {
    uint16_t seq_num = 0;
    int32_t msg_class = 0;
    int32_t cmd_id = 0;
    // 0 pending, 1 done, -1 failed; the erase commands settle with the granted chunk size.
    int32_t status = 0;
    uint32_t created_tick = 0;
    uint32_t deadline_tick = 0;
    int32_t ack_id = 0;
    int32_t timeout_status = 0;
    uint8_t wait_flag = 0;
    uint8_t payload[kV1MessagePayloadSize] = {};
    int32_t payload_len = 0;

    // Data to send (firmware chunks, digests, data blocks), copied in when the call is made.
    uint8_t data[kV1MaxPayload] = {};
    int32_t data_len = 0;
    // Reply bytes meant for the caller's destination, copied in by the acknowledgement step.
    uint8_t reply[kV1MaxReply] = {};
    int32_t reply_len = 0;
    // Command set and id of the only acknowledgement that settles the message; -1 until the
    // command step has sent its frame.
    int32_t expect_set = -1;
    int32_t expect_id = -1;
};

// One reply handed from the receiver to the engine, with its bytes copied out of the frame.
struct V1AckRecord {
    int32_t cmd_set = 0;
    int32_t cmd_id = 0;
    int32_t ret_code = 0;  // the first payload byte
    int32_t data_len = 0;  // bytes after the return code
    uint16_t seq_num = 0;
    uint8_t data[kV1MaxReply] = {};
};
