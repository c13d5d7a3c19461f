/*
 * Packs V1 command frames and finds command frames and log frames in a receive buffer. Packing
 * writes the header, then a CRC-8 over the start byte and length word, then the payload, then a
 * CRC-16 over everything before it. Each scanner jumps from start byte to start byte and tests the
 * header CRC, the length and the trailer CRC of each candidate. It reports only where a frame
 * lies; copying the frame out and dropping the consumed bytes is left to the caller. No state is
 * kept between calls.
 */
#include "protocols/v1/v1_wire.h"

#include <cstring>

#include "core/byte_io.h"
#include "core/crc.h"

namespace {

// Returns the index of the first start byte at or after from, or from itself when none is found.
// The result can exceed size when from already does, which the callers' start >= size test
// catches.
size_t FindStart(const uint8_t* data, size_t size, size_t from)
{
    while (from < size && data[from] != kV1StartByte) {
        ++from;
    }
    return from;
}

}  // namespace

int PackV1Frame(const V1FrameFields& fields, const uint8_t* payload, size_t payload_len,
                uint8_t* out)
{
    if (payload_len > kV1MaxPayload) {
        return -1;
    }
    // Worked example: a 10-byte payload gives total 23 and a length word of 23 | 0x0400 = 0x0417.
    // The largest payload, 1010, gives 1023, so the mask never cuts a real length.
    const size_t total = payload_len + kV1FrameOverhead;
    out[0] = kV1StartByte;
    WriteLe16(out + kV1OffsetLength,
              static_cast<uint16_t>((total & kV1LengthMask) | kV1LengthMarker));
    out[kV1OffsetSender] = kV1HostSender;
    // Type goes in bits 0-4 and index in bits 5-7, so the defaults 13 and 5 give 13 | 160 = 173.
    out[kV1OffsetReceiver] =
        static_cast<uint8_t>((fields.receiver_type & 0x1F) | (fields.receiver_index << 5));
    WriteLe16(out + kV1OffsetSeq, fields.seq_num);
    // Frame type times 32 lands in bits 5-6: Command gives 0x20 and Heartbeat gives 0x40.
    out[kV1OffsetFlags] = static_cast<uint8_t>(
        (fields.flag_bit7 << 7) | ((static_cast<unsigned>(fields.frame_type) * 32) & 0x7F));
    out[kV1OffsetCmdSet] = fields.cmd_set;
    out[kV1OffsetCmdId] = fields.cmd_id;
    // The length word must already be written, because the CRC-8 covers bytes 0-2.
    out[kV1OffsetHeaderCrc] = CalcCrc8(out, kV1HeaderCrcCovered, kV1Crc8Initial);
    if (payload_len > 0) {
        std::memcpy(out + kV1HeaderSize, payload, payload_len);
    }
    const size_t covered = kV1HeaderSize + payload_len;
    // The trailer CRC also covers the header CRC byte. With a 10-byte payload it is computed over
    // 21 bytes and stored in bytes 21-22.
    WriteLe16(out + covered, CalcV1Crc16(out, covered, kV1Crc16Initial));
    return static_cast<int>(total);
}

V1ScanResult ScanV1Frame(const uint8_t* data, size_t size)
{
    V1ScanResult result;
    size_t pos = 0;
    for (;;) {
        const size_t start = FindStart(data, size, pos);
        // Fewer than 13 bytes from the start byte returns the default result: None, with start 0.
        if (start >= size || size - start < kV1FrameOverhead) {
            return result;
        }
        const uint8_t* frame = data + start;
        const size_t remaining = size - start;
        // A rejected candidate takes the next 12 bytes with it: the device never starts a
        // frame inside another one's header.
        pos = start + kV1FrameOverhead;
        // Checks four bytes: the three covered bytes and the stored CRC-8 after them.
        if (!VerifyV1Crc8(frame, kV1HeaderCrcCovered + 1)) {
            continue;
        }
        const size_t length = ReadLe16(frame + kV1OffsetLength) & kV1LengthMask;
        if (length < kV1FrameOverhead) {
            continue;
        }
        // Example: a length of 30 with 20 bytes left reports Incomplete at start, so the caller
        // keeps the bytes from there.
        if (length > remaining) {
            result.status = V1ScanStatus::Incomplete;
            result.start = start;
            return result;
        }
        if (!VerifyV1Crc16(frame, length)) {
            continue;
        }
        result.status = V1ScanStatus::Found;
        result.start = start;
        result.length = length;
        return result;
    }
}

V1ScanResult ScanV1LogFrame(const uint8_t* data, size_t size)
{
    V1ScanResult result;
    size_t pos = 0;
    for (;;) {
        const size_t start = FindStart(data, size, pos);
        if (start >= size || size - start < kV1LogFrameOverhead) {
            return result;
        }
        const uint8_t* frame = data + start;
        const size_t remaining = size - start;
        // A rejected log candidate skips only its own start byte, unlike the command scan's
        // 13-byte skip.
        pos = start + 1;
        if (!VerifyV1Crc8(frame, kV1HeaderCrcCovered + 1)) {
            continue;
        }
        const size_t length = ReadLe16(frame + kV1OffsetLength) & kV1LogLengthMask;
        if (length < kV1LogFrameOverhead) {
            continue;
        }
        if (length > remaining) {
            // start stays 0 here; any CRC-16 failures counted so far are still returned.
            result.status = V1ScanStatus::None;
            return result;
        }
        if (!VerifyV1Crc16(frame, length)) {
            ++result.crc16_errors;
            continue;
        }
        result.status = V1ScanStatus::Found;
        result.start = start;
        result.length = length;
        return result;
    }
}
