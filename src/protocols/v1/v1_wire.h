#pragma once

#include <cstddef>
#include <cstdint>

// Byte layout of the first-generation frame and its log-channel variant, with pure pack and
// scan functions. The scanners only locate a frame; copying it out and dropping the consumed
// bytes is left to the caller (Lidar_protocol for the V1 stack, SdkFrameCodec for the loader
// commands that the SDK stack sends).

// Command frame: start, length word, header CRC-8, sender, receiver, sequence number, flags,
// command set, command id, payload, CRC-16. Little-endian throughout.
constexpr uint8_t kV1StartByte = 0x55;
constexpr size_t kV1OffsetLength = 1;
constexpr size_t kV1OffsetHeaderCrc = 3;
constexpr size_t kV1OffsetSender = 4;
constexpr size_t kV1OffsetReceiver = 5;
constexpr size_t kV1OffsetSeq = 6;
constexpr size_t kV1OffsetFlags = 8;
constexpr size_t kV1OffsetCmdSet = 9;
constexpr size_t kV1OffsetCmdId = 10;
constexpr size_t kV1HeaderSize = 11;
constexpr size_t kV1HeaderCrcCovered = 3;
constexpr size_t kV1TrailerSize = 2;
constexpr size_t kV1FrameOverhead = kV1HeaderSize + kV1TrailerSize;
static_assert(kV1OffsetCmdId + 1 == kV1HeaderSize, "header fields add up to the header");
static_assert(kV1FrameOverhead == 13, "an empty frame is 13 bytes");

// The length word keeps the total length in its low 10 bits; senders set bit 10.
constexpr uint16_t kV1LengthMask = 0x03FF;
constexpr uint16_t kV1LengthMarker = 0x0400;
constexpr size_t kV1MaxFrameLength = kV1LengthMask;
constexpr size_t kV1MaxPayload = kV1MaxFrameLength - kV1FrameOverhead;
static_assert(kV1MaxPayload == 1010, "largest payload a 10-bit length can describe");

// Sender and receiver bytes: bits 0-4 device type, bits 5-7 index.
constexpr uint8_t kV1HostSender = 0x0A;
constexpr uint8_t kV1DefaultReceiverType = 13;
constexpr uint8_t kV1DefaultReceiverIndex = 5;
constexpr uint8_t kV1DefaultCommandSet = 50;
constexpr uint8_t kV1GeneralCommandSet = 0;

// Flags bits 5-6.
enum class V1FrameType : uint8_t { Handshake = 0, Command = 1, Heartbeat = 2 };

// Log frame: start, length word (low 11 bits), header CRC-8, 16-bit tag, payload, CRC-16.
constexpr size_t kV1LogOffsetTag = 4;
constexpr size_t kV1LogHeaderSize = 6;
constexpr size_t kV1LogFrameOverhead = kV1LogHeaderSize + kV1TrailerSize;
constexpr uint16_t kV1LogLengthMask = 0x07FF;
constexpr size_t kV1LogMaxPayload = kV1LogLengthMask - kV1LogFrameOverhead;
static_assert(kV1LogFrameOverhead == 8, "an empty log frame is 8 bytes");

// What goes into a command frame besides its payload.
struct V1FrameFields {
    uint16_t seq_num = 0;
    uint8_t cmd_set = kV1DefaultCommandSet;
    uint8_t cmd_id = 0;
    uint8_t flag_bit7 = 0;
    V1FrameType frame_type = V1FrameType::Command;
    uint8_t receiver_type = kV1DefaultReceiverType;
    uint8_t receiver_index = kV1DefaultReceiverIndex;
};

// Writes payload_len + 13 bytes to out and returns that length; -1 without writing when the
// payload is longer than kV1MaxPayload (its length would not fit the 10-bit field). out must
// hold payload_len + 13 bytes.
int PackV1Frame(const V1FrameFields& fields, const uint8_t* payload, size_t payload_len,
                uint8_t* out);

enum class V1ScanStatus : uint8_t {
    Found,       // a valid frame at start, length bytes long
    Incomplete,  // a frame starts at start but its last bytes have not arrived
    None,        // no frame: every byte may be dropped
};

struct V1ScanResult {
    V1ScanStatus status = V1ScanStatus::None;
    size_t start = 0;
    size_t length = 0;
    // Log frames whose CRC-16 failed on the way (the log scan reports them as text).
    size_t crc16_errors = 0;
};

// The command-frame rules of the V1 receiver: a candidate with a bad header CRC, a length
// below 13 or a bad trailer CRC is passed over together with the 12 bytes after its start
// byte; a frame longer than the bytes at hand is Incomplete when at least 13 bytes are there,
// and fewer than 13 bytes from a start byte are None.
V1ScanResult ScanV1Frame(const uint8_t* data, size_t size);

// The log-frame rules: a candidate with a bad header CRC, a length below 8 or a bad trailer
// CRC is passed over from the byte after its start byte; fewer than 8 bytes from a start
// byte, or a length beyond the bytes at hand, are None (log frames are never kept for later).
V1ScanResult ScanV1LogFrame(const uint8_t* data, size_t size);
