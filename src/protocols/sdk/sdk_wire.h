#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Byte layout of the SDK frame, with pure pack and search functions. SdkFrameCodec builds on
// them; discovery reads broadcasts with the same constants.
//
// start 0xAA, version, total length (16-bit), frame type, sequence number (16-bit), header
// CRC-16 over bytes 0-6, payload (command set, command id, data), CRC-32 over everything
// before it. Little-endian throughout.
constexpr uint8_t kSdkStartByte = 0xAA;
constexpr uint8_t kSdkVersion = 0x01;
constexpr size_t kSdkOffsetVersion = 1;
constexpr size_t kSdkOffsetLength = 2;
constexpr size_t kSdkOffsetType = 4;
constexpr size_t kSdkOffsetSeq = 5;
constexpr size_t kSdkOffsetHeaderCrc = 7;
constexpr size_t kSdkHeaderSize = 9;
constexpr size_t kSdkTrailerSize = 4;
constexpr size_t kSdkFrameOverhead = kSdkHeaderSize + kSdkTrailerSize;
static_assert(kSdkOffsetHeaderCrc + 2 == kSdkHeaderSize, "header fields add up");
static_assert(kSdkFrameOverhead == 13, "an empty frame is 13 bytes");

// Frames longer than this are refused on receipt.
constexpr size_t kSdkMaxFrameLength = 1400;

constexpr uint16_t kSdkHeaderCrcInitial = 0x5155;
constexpr uint32_t kSdkFrameCrcInitial = 0x454E440A;

enum class SdkFrameType : uint8_t { Command = 0, Ack = 1, Message = 2 };

// The fields of a frame's 9 header bytes (the header CRC is not kept).
struct SdkFrameHeader {
    uint8_t version = 0;
    uint16_t length = 0;
    uint8_t type = 0;
    uint16_t seq = 0;
};
// header must hold kSdkHeaderSize bytes.
SdkFrameHeader DecodeSdkHeader(const uint8_t* header);

// Writes payloadLen + 13 bytes to out; returns that length, or -1 without writing when the
// frame would not be strictly shorter than capacity (a frame exactly as long as the buffer is
// refused) or its length would not fit the 16-bit field.
int PackSdkFrame(SdkFrameType type, uint16_t seq, const uint8_t* payload, size_t payloadLen,
                 uint8_t* out, size_t capacity);

// Where an accepted frame lies in a buffer.
struct SdkFrameSpan {
    size_t offset = 0;
    size_t length = 0;
};

// The first frame in data that passes, in this order, the header CRC, 13 <= length <= 1400
// with the length within the bytes at hand, the trailer CRC, and a payload of at most
// payloadCapacity bytes. A refused candidate is passed over by one byte only, since a valid
// frame may start inside it. nullopt when none is found.
std::optional<SdkFrameSpan> FindSdkFrame(const uint8_t* data, size_t size, size_t payloadCapacity);

// The same search for the first-generation frames of a device's loader (start 0x55, 10-bit
// length, CRC-8 header and CRC-16 trailer); the payload counted against payloadCapacity is
// what follows the command id.
std::optional<SdkFrameSpan> FindLoaderV1Frame(const uint8_t* data, size_t size,
                                              size_t payloadCapacity);
