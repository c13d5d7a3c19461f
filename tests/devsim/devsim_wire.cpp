/*
 * Encodes and decodes the simulator's two frame generations and builds their discovery broadcasts.
 * Each encoder puts the header fields at fixed offsets, fills the header check, copies the payload
 * and ends with a trailer CRC over every byte before it. Each decoder walks a datagram and steps
 * one byte past anything that fails a check, so several frames packed into one datagram come back
 * in order. Both broadcast builders share the code-field helpers, and V1TypeByte supplies the type
 * byte that MakeV1Broadcast expects.
 */
#include "devsim_wire.h"

#include "core/byte_io.h"
#include "core/crc.h"

namespace devsim {

// These asserts tie the broadcast sizes to what the builders below write. The SDK payload carries
// the set and id bytes (2) ahead of the 16-byte code field and its 3 following bytes, while the V1
// header already holds set and id: 13 + 2 + 16 + 3 = 34 and 13 + 16 + 3 = 32.
static_assert(kSdkOverhead + 2 + kCodeFieldSize + 3 == kSdkBroadcastSize, "SDK broadcast layout");
static_assert(kV1Overhead + kCodeFieldSize + 3 == kV1BroadcastSize, "V1 broadcast layout");

std::vector<uint8_t> EncodeSdkFrame(SdkFrameType type, uint16_t seq, uint8_t set, uint8_t id,
                                    const uint8_t* data, size_t size)
{
    // The 2 counts the command set and id ahead of the data, so the largest frame that encodes
    // carries 1400 - 15 = 1385 data bytes.
    const size_t total = kSdkOverhead + 2 + size;
    if (total > kSdkMaxFrameSize) {
        return {};
    }
    std::vector<uint8_t> frame(total);
    uint8_t* p = frame.data();
    p[0] = kSdkStartByte;
    p[1] = kSdkVersion;
    // The length cannot exceed 1400 after the check above, so it always fits the 16-bit field.
    WriteLe16(p + 2, static_cast<uint16_t>(total));
    p[4] = static_cast<uint8_t>(type);
    WriteLe16(p + 5, seq);
    // The header CRC covers bytes 0 to 6, so it can only be written once length, type and sequence
    // number are in place.
    WriteLe16(p + 7, CalcCrc16(p, 7, kSdkHeaderCrcInitial));
    p[9] = set;
    p[10] = id;
    for (size_t i = 0; i < size; ++i) {
        p[11 + i] = data[i];
    }
    // The CRC-32 covers header and payload, everything except its own last 4 bytes.
    const size_t covered = total - kSdkTrailerSize;
    WriteLe32(p + covered, CalcCrc32(p, covered, kSdkFrameCrcInitial));
    return frame;
}

std::vector<uint8_t> EncodeSdkFrame(const SdkFrame& frame)
{
    return EncodeSdkFrame(frame.type, frame.seq, frame.set, frame.id, frame.data.data(),
                          frame.data.size());
}

std::vector<SdkFrame> DecodeSdkFrames(const uint8_t* data, size_t size)
{
    std::vector<SdkFrame> frames;
    size_t at = 0;
    // Each pass needs at least a bare frame's 13 bytes; a shorter tail is dropped without a
    // report.
    while (at + kSdkOverhead <= size) {
        const uint8_t* p = data + at;
        const size_t left = size - at;
        const uint16_t total = ReadLe16(p + 2);
        // The tests short-circuit left to right, so total is bounded by the datagram before the
        // CRC-32 is read at total - 4, and that read stays inside the bytes given.
        const bool valid = p[0] == kSdkStartByte &&
                           ReadLe16(p + 7) == CalcCrc16(p, 7, kSdkHeaderCrcInitial) &&
                           total >= kSdkOverhead && total <= kSdkMaxFrameSize && total <= left &&
                           ReadLe32(p + total - kSdkTrailerSize) ==
                               CalcCrc32(p, total - kSdkTrailerSize, kSdkFrameCrcInitial);
        if (!valid) {
            // A failed check advances a single byte, so a real frame that begins inside rejected
            // bytes is still found.
            ++at;
            continue;
        }
        // A frame of exactly 13 bytes passes every check but has no room for set and id. It is
        // consumed whole, with nothing reported.
        if (total >= kSdkOverhead + 2) {
            SdkFrame frame;
            frame.type = static_cast<SdkFrameType>(p[4]);
            frame.seq = ReadLe16(p + 5);
            frame.set = p[9];
            frame.id = p[10];
            frame.data.assign(p + 11, p + total - kSdkTrailerSize);
            frames.push_back(std::move(frame));
        }
        at += total;
    }
    return frames;
}

std::vector<uint8_t> EncodeV1Frame(const V1Frame& frame)
{
    if (frame.payload.size() > kV1MaxPayloadSize) {
        return {};
    }
    const size_t total = kV1Overhead + frame.payload.size();
    std::vector<uint8_t> out(total);
    uint8_t* p = out.data();
    p[0] = kV1StartByte;
    // With the payload capped at 1010, the total is at most 1023 and stays below the flag bit, so
    // the OR never alters the length.
    WriteLe16(p + 1, static_cast<uint16_t>(total | kV1LengthFlags));
    p[3] = CalcCrc8(p, 3, kV1Crc8Initial);
    p[4] = frame.sender;
    p[5] = frame.receiver;
    WriteLe16(p + 6, frame.seq);
    p[8] = frame.flags;
    p[9] = frame.set;
    p[10] = frame.id;
    for (size_t i = 0; i < frame.payload.size(); ++i) {
        p[kV1HeaderSize + i] = frame.payload[i];
    }
    // The CRC-16 is written last because it covers every header and payload byte before the
    // trailer.
    WriteLe16(p + total - kV1TrailerSize, CalcV1Crc16(p, total - kV1TrailerSize, kV1Crc16Initial));
    return out;
}

std::vector<V1Frame> DecodeV1Frames(const uint8_t* data, size_t size)
{
    std::vector<V1Frame> frames;
    size_t at = 0;
    while (at + kV1Overhead <= size) {
        const uint8_t* p = data + at;
        const size_t left = size - at;
        // The flag bits are masked off before the length is used; for example, a length word of
        // 0x0420 is a 32-byte frame.
        const size_t total = ReadLe16(p + 1) & kV1LengthMask;
        // total >= 13 is tested before the trailer read, so p + total - 2 never falls before the
        // payload or past the datagram.
        const bool valid = p[0] == kV1StartByte && p[3] == CalcCrc8(p, 3, kV1Crc8Initial) &&
                           total >= kV1Overhead && total <= left &&
                           ReadLe16(p + total - kV1TrailerSize) ==
                               CalcV1Crc16(p, total - kV1TrailerSize, kV1Crc16Initial);
        if (!valid) {
            ++at;
            continue;
        }
        V1Frame frame;
        frame.sender = p[4];
        frame.receiver = p[5];
        frame.seq = ReadLe16(p + 6);
        frame.flags = p[8];
        frame.set = p[9];
        frame.id = p[10];
        frame.payload.assign(p + kV1HeaderSize, p + total - kV1TrailerSize);
        frames.push_back(std::move(frame));
        at += total;
    }
    return frames;
}

void WriteCodeField(uint8_t* field, const std::string& code)
{
    for (size_t i = 0; i < kCodeFieldSize; ++i) {
        // Only the first 15 characters are copied and the 16th byte is always NUL, so a
        // 20-character code keeps 15 and ReadCodeField always stops inside the field.
        field[i] = i < code.size() && i < kCodeFieldSize - 1 ? static_cast<uint8_t>(code[i]) : 0;
    }
}

std::string ReadCodeField(const uint8_t* field)
{
    size_t n = 0;
    // A field with no NUL yields all 16 bytes, so the read never runs past the field.
    while (n < kCodeFieldSize && field[n] != 0) {
        ++n;
    }
    return std::string(reinterpret_cast<const char*>(field), n);
}

SdkFrame MakeSdkBroadcast(uint16_t seq, const std::string& code, uint8_t sdkType)
{
    SdkFrame frame;
    frame.type = SdkFrameType::Message;
    frame.seq = seq;
    frame.set = 0x00;
    frame.id = 0x00;
    frame.data.assign(kCodeFieldSize + 3, 0);  // code, type, two reserved bytes
    WriteCodeField(frame.data.data(), code);
    // The two reserved bytes after the type stay zero from the assign above.
    frame.data[kCodeFieldSize] = sdkType;
    return frame;
}

V1Frame MakeV1Broadcast(uint16_t seq, const std::string& code, uint8_t v1Type, uint16_t commandPort)
{
    V1Frame frame;
    // The sender byte keeps the type's low 5 bits; every type V1TypeByte returns (0 to 9) passes
    // through unchanged.
    frame.sender = v1Type & 0x1F;
    frame.receiver = 0x00;
    frame.seq = seq;
    frame.flags = V1Flags(V1FrameType::Command, false);
    frame.set = kV1BroadcastSet;
    frame.id = kV1BroadcastId;
    frame.payload.assign(kCodeFieldSize + 3, 0);
    WriteCodeField(frame.payload.data(), code);
    frame.payload[kCodeFieldSize] = v1Type;
    // The command port fills the last two payload bytes, little-endian.
    WriteLe16(frame.payload.data() + kCodeFieldSize + 1, commandPort);
    return frame;
}

uint8_t V1TypeByte(int deviceType)
{
    switch (deviceType) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 4;
        case 0:
            return 5;
        case 4:
            return 6;
        case 5:
            return 7;
        case 6:
            return 8;
        case 7:
            return 9;
        // Any value not listed, negative ones included, falls through to 2.
        default:
            return 2;
    }
}

}  // namespace devsim
