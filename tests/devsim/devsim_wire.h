#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The simulator's own frame encoder and decoder for both device protocol generations, written
// from the byte layouts alone and sharing nothing with the viewer's codecs but the CRC tables,
// so that a misread layout cannot pass on both sides. Pure functions over bytes.
namespace devsim {

constexpr uint16_t kSdkDiscoveryPort = 55000;
constexpr uint16_t kV1DiscoveryPort = 50000;
constexpr uint16_t kMulticastPort = 54000;
// Hosts send searches and resets to the request group; devices answer to the reply group.
constexpr const char* kMulticastRequestGroup = "224.0.2.20";
constexpr const char* kMulticastReplyGroup = "224.0.2.30";

// SDK frame: start 0xAA, version, 16-bit total length, frame type, 16-bit sequence number,
// header CRC-16 over bytes 0-6, payload (command set, command id, data), CRC-32 trailer.
constexpr uint8_t kSdkStartByte = 0xAA;
constexpr uint8_t kSdkVersion = 0x01;
constexpr size_t kSdkHeaderSize = 9;
constexpr size_t kSdkTrailerSize = 4;
constexpr size_t kSdkOverhead = kSdkHeaderSize + kSdkTrailerSize;
constexpr size_t kSdkMaxFrameSize = 1400;
constexpr uint16_t kSdkHeaderCrcInitial = 0x5155;
constexpr uint32_t kSdkFrameCrcInitial = 0x454E440A;
static_assert(kSdkOverhead == 13, "an SDK frame adds 13 bytes to its payload");

enum class SdkFrameType : uint8_t { Command = 0, Ack = 1, Message = 2 };

// V1 frame: start 0x55, 16-bit length word (low 10 bits the total length), header CRC-8 over
// bytes 0-2, sender, receiver, 16-bit sequence number, flags, command set, command id, payload,
// CRC-16 trailer over everything before it.
constexpr uint8_t kV1StartByte = 0x55;
constexpr size_t kV1HeaderSize = 11;
constexpr size_t kV1TrailerSize = 2;
constexpr size_t kV1Overhead = kV1HeaderSize + kV1TrailerSize;
constexpr size_t kV1MaxPayloadSize = 1010;
constexpr uint16_t kV1LengthMask = 0x03FF;
// Devices set the upper bits of the length word as hosts do; receivers must mask them off.
constexpr uint16_t kV1LengthFlags = 0x0400;
static_assert(kV1Overhead == 13, "a V1 frame adds 13 bytes to its payload");
static_assert(kV1MaxPayloadSize + kV1Overhead == kV1LengthMask, "10-bit length, 1023 at most");

// V1 flags bits 5-6: the frame type.
enum class V1FrameType : uint8_t { Handshake = 0, Command = 1, Heartbeat = 2 };
// The host's address byte in V1 frames: type 10, index 0.
constexpr uint8_t kV1HostAddressByte = 0x0A;

// Broadcast layouts: an SDK frame of 0/0x00 with 21 payload bytes (34 in all) and a V1 frame of
// 0x32/0x21 with 19 payload bytes (32 in all).
constexpr size_t kCodeFieldSize = 16;
constexpr size_t kSdkBroadcastSize = 34;
constexpr size_t kV1BroadcastSize = 32;
constexpr uint8_t kV1BroadcastSet = 0x32;
constexpr uint8_t kV1BroadcastId = 0x21;

struct SdkFrame {
    SdkFrameType type = SdkFrameType::Command;
    uint16_t seq = 0;
    uint8_t set = 0;
    uint8_t id = 0;
    std::vector<uint8_t> data;  // the payload after command set and id
};

struct V1Frame {
    uint8_t sender = 0;
    uint8_t receiver = 0;
    uint16_t seq = 0;
    uint8_t flags = 0;
    uint8_t set = 0;
    uint8_t id = 0;
    std::vector<uint8_t> payload;  // the bytes after the command id
};

// A frame whose payload (set, id, data) does not fit the 1400-byte limit comes back empty.
std::vector<uint8_t> EncodeSdkFrame(SdkFrameType type, uint16_t seq, uint8_t set, uint8_t id,
                                    const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeSdkFrame(const SdkFrame& frame);
// Every valid frame of a datagram in order. Bytes that do not start a valid frame (bad start
// byte, CRC, length below 13 or above 1400 or beyond the datagram) are skipped one at a time;
// a frame too short to hold a command set and id is consumed and not reported.
std::vector<SdkFrame> DecodeSdkFrames(const uint8_t* data, size_t size);

// A payload above 1010 bytes comes back empty.
std::vector<uint8_t> EncodeV1Frame(const V1Frame& frame);
std::vector<V1Frame> DecodeV1Frames(const uint8_t* data, size_t size);
inline V1FrameType V1TypeOfFlags(uint8_t flags)
{
    return static_cast<V1FrameType>((flags >> 5) & 0x03);
}
inline uint8_t V1Flags(V1FrameType type, bool handshakeBit)
{
    return static_cast<uint8_t>((handshakeBit ? 0x80 : 0x00) | (static_cast<uint8_t>(type) << 5));
}

// The code field: up to 15 ASCII characters, then NUL bytes to 16.
void WriteCodeField(uint8_t* field, const std::string& code);
// The text up to the first NUL of a 16-byte field (all 16 bytes when there is none).
std::string ReadCodeField(const uint8_t* field);

SdkFrame MakeSdkBroadcast(uint16_t seq, const std::string& code, uint8_t sdkType);
V1Frame MakeV1Broadcast(uint16_t seq, const std::string& code, uint8_t v1Type,
                        uint16_t commandPort);

// The V1 broadcast's type byte for a DeviceType: 0 Arkel, 1 Fasta, 4 Elmet, 5 hub, 6 Ivrel,
// 7 Hesta, 8 Brenno, 9 Gorva; any other DeviceType (255 included) announces itself as 2, which
// hosts read as a V1 device of unknown type.
uint8_t V1TypeByte(int deviceType);

}  // namespace devsim
