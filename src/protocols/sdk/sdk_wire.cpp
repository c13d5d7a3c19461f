/*
 * Locates and builds frames in a byte buffer for two wire formats, the SDK frame and the loader's
 * first-generation frame. Search walks the buffer from one start byte to the next and hands each
 * candidate to a format-specific accept function. That function checks the header CRC, the length
 * bounds, the trailer CRC and the payload size in that order, and returns the frame length or 0.
 * PackSdkFrame writes the header, its CRC, the payload and the CRC-32 trailer in that order, since
 * each CRC covers bytes already written. DecodeSdkHeader only reads fields and checks nothing.
 */
#include "protocols/sdk/sdk_wire.h"

#include <cstring>

#include "core/byte_io.h"
#include "core/crc.h"
#include "protocols/v1/v1_wire.h"

namespace {

// Returns the index of the first byte equal to value at or after from, or size when there is none.
size_t FindByte(const uint8_t* data, size_t size, size_t from, uint8_t value)
{
    while (from < size && data[from] != value) {
        ++from;
    }
    return from;
}

// Each returns the length of the frame at the start of frame, or 0 when it is refused.
size_t AcceptSdk(const uint8_t* frame, size_t remaining, size_t payloadCapacity)
{
    // The header CRC is checked first because the length field it protects decides how many bytes
    // the trailer CRC covers. Search has already ensured at least 13 bytes remain, so the 9 header
    // bytes are present.
    if (!VerifyCrc16(frame, kSdkHeaderSize, kSdkHeaderCrcInitial)) {
        return 0;
    }
    const size_t length = ReadLe16(frame + kSdkOffsetLength);
    // Example: a length of 20 with 15 bytes remaining is refused here before any read past the
    // buffer, and a length of 12 cannot hold header and trailer.
    if (length < kSdkFrameOverhead || length > kSdkMaxFrameLength || length > remaining) {
        return 0;
    }
    // The payload is the length less 13 bytes of header and trailer. A 40-byte frame carries 27
    // bytes and is refused when payloadCapacity is 26.
    if (!VerifyCrc32(frame, length, kSdkFrameCrcInitial) ||
        length - kSdkFrameOverhead > payloadCapacity) {
        return 0;
    }
    return length;
}

size_t AcceptLoaderV1(const uint8_t* frame, size_t remaining, size_t payloadCapacity)
{
    // The header span is verified before its length field is trusted.
    if (!VerifyV1Crc8(frame, kV1HeaderCrcCovered + 1)) {
        return 0;
    }
    // Only the bits under kV1LengthMask count as the length. Unlike the SDK format there is no
    // fixed maximum, only the bytes remaining.
    const size_t length = ReadLe16(frame + kV1OffsetLength) & kV1LengthMask;
    if (length < kV1FrameOverhead || length > remaining) {
        return 0;
    }
    // The static_assert below makes kV1FrameOverhead 13 as well, so this subtraction gives the
    // payload counted against payloadCapacity.
    if (!VerifyV1Crc16(frame, length) || length - kV1FrameOverhead > payloadCapacity) {
        return 0;
    }
    return length;
}

// Returns the first accepted candidate. After a refusal it resumes one byte later, not past the
// candidate's claimed length, because a false start byte may sit in front of a real frame.
template <typename Accept>
std::optional<SdkFrameSpan> Search(const uint8_t* data, size_t size, uint8_t startByte,
                                   size_t payloadCapacity, Accept accept)
{
    size_t pos = 0;
    for (;;) {
        pos = FindByte(data, size, pos, startByte);
        // Both formats are at least 13 bytes long, which also covers every header check.
        if (pos >= size || size - pos < kSdkFrameOverhead) {
            return std::nullopt;
        }
        const size_t length = accept(data + pos, size - pos, payloadCapacity);
        if (length > 0) {
            return SdkFrameSpan{pos, length};
        }
        // Step past this start byte only; the next FindByte call finds the following one.
        ++pos;
    }
}

// Search stops once fewer than kSdkFrameOverhead bytes remain, so this keeps that minimum valid
// for loader frames too.
static_assert(kV1FrameOverhead == kSdkFrameOverhead, "one minimum serves both searches");

}  // namespace

// The header CRC at offset 7 is neither read nor checked, so callers verify it first.
SdkFrameHeader DecodeSdkHeader(const uint8_t* header)
{
    SdkFrameHeader h;
    h.version = header[kSdkOffsetVersion];
    h.length = ReadLe16(header + kSdkOffsetLength);
    h.type = header[kSdkOffsetType];
    h.seq = ReadLe16(header + kSdkOffsetSeq);
    return h;
}

// Example: a 5-byte payload gives total 18, so capacity 18 returns -1 and capacity 19 writes 18
// bytes. Payloads above 65522 bytes are refused so that total fits the 16-bit length field.
int PackSdkFrame(SdkFrameType type, uint16_t seq, const uint8_t* payload, size_t payloadLen,
                 uint8_t* out, size_t capacity)
{
    const size_t total = payloadLen + kSdkFrameOverhead;
    if (payloadLen > 0xFFFF - kSdkFrameOverhead || total >= capacity) {
        return -1;
    }
    out[0] = kSdkStartByte;
    out[kSdkOffsetVersion] = kSdkVersion;
    WriteLe16(out + kSdkOffsetLength, static_cast<uint16_t>(total));
    out[kSdkOffsetType] = static_cast<uint8_t>(type);
    WriteLe16(out + kSdkOffsetSeq, seq);
    // The header CRC covers bytes 0-6, so every header field must be written before it.
    WriteLe16(out + kSdkOffsetHeaderCrc, CalcCrc16(out, kSdkOffsetHeaderCrc, kSdkHeaderCrcInitial));
    if (payloadLen > 0) {
        std::memcpy(out + kSdkHeaderSize, payload, payloadLen);
    }
    // The CRC-32 covers header and payload and lands right after them, at offset 9 + payloadLen.
    const size_t covered = kSdkHeaderSize + payloadLen;
    WriteLe32(out + covered, CalcCrc32(out, covered, kSdkFrameCrcInitial));
    return static_cast<int>(total);
}

std::optional<SdkFrameSpan> FindSdkFrame(const uint8_t* data, size_t size, size_t payloadCapacity)
{
    return Search(data, size, kSdkStartByte, payloadCapacity, AcceptSdk);
}

std::optional<SdkFrameSpan> FindLoaderV1Frame(const uint8_t* data, size_t size,
                                              size_t payloadCapacity)
{
    return Search(data, size, kV1StartByte, payloadCapacity, AcceptLoaderV1);
}
