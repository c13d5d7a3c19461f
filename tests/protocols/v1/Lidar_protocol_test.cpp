/*
 * Checks the V1 frame codec byte for byte. Frames are packed with a start byte, a length word, a
 * CRC-8 over the first three bytes and a CRC-16 trailer. Command and log frames are parsed back
 * out of a receive buffer that each call shortens. The senders build each command's payload and
 * hand the finished frame to a Lidar_ctrl_writer. RecordingWriter keeps what a sender would put on
 * the link, and ReadSent decodes it field by field. Receiver, command set and sequence number are
 * state on the Lidar_protocol object, set before the send they apply to. The cipher block test
 * also relies on the key held inside Aes256.
 */
#include "protocols/v1/Lidar_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc.h"
#include "protocols/v1/Aes256.h"
#include "protocols/v1/Lidar_ctrl_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the link's control interface: keeps every frame and answers with a chosen
// byte count (the whole frame by default).
class RecordingWriter : public Lidar_ctrl_writer {
public:
    // Keeps the frame, then reports shortBy bytes fewer than given, or -1 when shortBy is
    // negative. For example, shortBy 14 on a 14-byte disconnect frame reports 0 bytes written.
    int write_ctrl_data_to_interface(const unsigned char* data, int len) override
    {
        frames.emplace_back(data, data + len);
        return shortBy < 0 ? -1 : len - shortBy;
    }
    std::vector<Bytes> frames;
    // 0 reports the whole frame as written. Set it before a send to make the write look short or
    // failed.
    int shortBy = 0;
};

// A frame with 9 payload bytes and sequence number 5: 0/7, command frame to 13/5.
const Bytes kNineByteFrame = {
    0x55,        // start
    0x16, 0x04,  // length word 0x0416: 22 | 0x0400
    0xFC,        // CRC-8 over bytes 0-2, init 0x77
    0x0A,        // sender: type 10, index 0
    0xAD,        // receiver: type 13, index 5
    0x05, 0x00,  // sequence number 5
    0x20,        // flags: bit 7 clear, frame type 1 (command)
    0x00,        // command set 0
    0x07,        // command id 7
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // payload
    0xFF, 0x31,  // CRC-16 over bytes 0-19, init 0x3692, low byte first
};

// The handshake for host 192.168.1.10 and data port 50001, sequence number 0, set 50.
const Bytes kHandshake = {
    0x55,                    // start
    0x13, 0x04,              // length word: 19 | 0x0400
    0x03,                    // CRC-8
    0x0A, 0xAD,              // sender, receiver 13/5
    0x00, 0x00,              // sequence number 0
    0x80,                    // flags: bit 7 set, frame type 0 (handshake)
    0x32, 0x21,              // command set 50, id 33
    0x0A, 0x01, 0xA8, 0xC0,  // 192.168.1.10 as a little-endian number
    0x51, 0xC3,              // data port 50001
    0x33, 0xF4,              // CRC-16
};

// Replies of the device to the host: 50/196 with return code 0, sequence number 9; 50/34
// with sequence number 2; 50/36 without payload, sequence number 3.
const Bytes kProgressReply = {0x55, 0x0E, 0x04, 0x66, 0x0A, 0xAD, 0x09,
                              0x00, 0x20, 0x32, 0xC4, 0x00, 0x7A, 0x88};
// Placed after kProgressReply in the two-frame case, it shows that each ParseFrame call takes
// exactly one frame off the front.
const Bytes kDisconnectReply = {0x55, 0x0E, 0x04, 0x66, 0x0A, 0xAD, 0x02,
                                0x00, 0x20, 0x32, 0x22, 0x00, 0x16, 0x18};
// At 13 bytes this frame is header and trailer only. ParseFrame consumes it and returns 0, so a 0
// result alone does not mean nothing was taken.
const Bytes kEmptyReply = {0x55, 0x0D, 0x04, 0x33, 0x0A, 0xAD, 0x03,
                           0x00, 0x20, 0x32, 0x24, 0x6B, 0x64};

// Log frame: tag 0x1234, payload "ABC".
const Bytes kLogFrame = {
    0x55,              // start
    0x0B, 0x00,        // length 11
    0xF8,              // CRC-8
    0x34, 0x12,        // tag
    0x41, 0x42, 0x43,  // payload
    0x0D, 0x27,        // CRC-16
};

// Joins the parts in order, used to put junk or a second frame before or after a frame.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Assembles a command frame from the layout with the shared CRCs, for frames too long to type.
Bytes V1Frame(size_t payloadLen, uint16_t lengthWord)
{
    // The length word is written as given, low byte first, and is not derived from payloadLen. The
    // caller keeps its low ten bits equal to payloadLen + 13: for example, 0x07FF has low bits
    // 0x3FF = 1023 = 1010 + 13.
    Bytes f = {0x55, static_cast<uint8_t>(lengthWord), static_cast<uint8_t>(lengthWord >> 8)};
    // The CRC-8 covers only the start byte and the length word, with init 0x77, as in every frame
    // in this file.
    f.push_back(CalcCrc8(f.data(), 3, 0x77));
    // These seven bytes bring the header to 11 bytes, so the payload starts at offset 11, where
    // ReadSent and ParseFrame expect it.
    f.insert(f.end(), {0xAD, 0x0A, 0x01, 0x00, 0x20, 0x32, 0x12});
    f.insert(f.end(), payloadLen, 0x3C);
    // The CRC-16 covers every byte so far, header and payload, with init 0x3692. It is appended
    // low byte first.
    const uint16_t c = CalcV1Crc16(f.data(), f.size(), 0x3692);
    f.push_back(static_cast<uint8_t>(c));
    f.push_back(static_cast<uint8_t>(c >> 8));
    return f;
}

// PackFrame returns header and trailer (13 bytes) plus the payload, so 9 gives 22 and 1010 gives
// 1023. A 1011-byte payload would make 1024, which is refused with -1.
TEST(Lidar_protocol, PackFrameByteForByte)
{
    Lidar_protocol protocol(nullptr);
    // The sequence number comes from the object, not from PackFrame's arguments, and 5 appears at
    // bytes 6-7 of kNineByteFrame.
    protocol.SetSequenceNumber(5);
    const Bytes payload = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes out(1024);
    ASSERT_EQ(
        protocol.PackFrame(out.data(), payload.data(), 9, 7, 0, 0, V1FrameType::Command, 13, 5),
        22);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 22), kNineByteFrame);

    // big holds 1011 bytes, so both calls read valid memory and only the length argument decides
    // acceptance.
    const Bytes big(1011, 0x3C);
    EXPECT_EQ(
        protocol.PackFrame(out.data(), big.data(), 1010, 7, 0, 0, V1FrameType::Command, 13, 5),
        1023);
    EXPECT_EQ(
        protocol.PackFrame(out.data(), big.data(), 1011, 7, 0, 0, V1FrameType::Command, 13, 5), -1);
}

TEST(Lidar_protocol, PackedFrameParsesBack)
{
    Lidar_protocol protocol(nullptr);
    protocol.SetSequenceNumber(5);
    const Bytes payload = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    uint8_t buffer[64];
    // 0x12 becomes the command id and 50 the command set; the frame is 22 bytes.
    int count =
        protocol.PackFrame(buffer, payload.data(), 9, 0x12, 50, 0, V1FrameType::Command, 13, 5);
    uint8_t out[kV1MaxPayload];
    V1FrameInfo info;
    // ParseFrame returns the payload length and lowers count by the bytes it consumed, which is
    // why count is 0 at the end.
    ASSERT_EQ(Lidar_protocol::ParseFrame(buffer, count, out, info), 9);
    EXPECT_EQ(Bytes(out, out + 9), payload);
    EXPECT_EQ(info.cmd_set, 50);
    EXPECT_EQ(info.cmd_id, 0x12);
    EXPECT_EQ(info.seq_num, 5);
    EXPECT_EQ(info.payload_len, 9);
    // ret_code is read from the first payload byte, here 9.
    EXPECT_EQ(info.ret_code, 9);
    // The sender byte 0x0A splits as type in the low five bits and index in the top three: type
    // 10, index 0.
    EXPECT_EQ(info.sender_type, 10);
    EXPECT_EQ(info.sender_index, 0);
    EXPECT_EQ(count, 0);
}

// Each entry of results is the expected return of one ParseFrame call on the same shrinking
// buffer, in order. left is what must remain at the front afterwards.
struct ParseCase {
    const char* why;
    Bytes buffer;
    std::vector<int> results;  // one per call
    Bytes left;                // what stays at the front afterwards
};

TEST(Lidar_protocol, ParseFrame)
{
    // Flipping bit 7 of the CRC-16 high byte leaves the CRC-8 valid, so only the trailer check
    // rejects the frame.
    Bytes badTrailer = kProgressReply;
    badTrailer.back() ^= 0x80;
    // The length word becomes 0x0405, whose low ten bits are 5, below the 13-byte minimum. With
    // the CRC-8 recomputed, only the length check rejects it.
    Bytes shortLength = kProgressReply;  // length word 5, CRC-8 recomputed
    shortLength[1] = 0x05;
    shortLength[3] = CalcCrc8(shortLength.data(), 3, 0x77);
    // 0xFC sets bits 10-15 and clears bits 8-9, so the low ten bits stay 14. With both CRCs
    // recomputed, the frame still parses as the normal reply.
    Bytes markedLength = kProgressReply;  // bits 10-15 all set
    markedLength[2] = 0xFC;
    markedLength[3] = CalcCrc8(markedLength.data(), 3, 0x77);
    // 12 is the 14-byte frame without its 2-byte trailer.
    const uint16_t markedCrc = CalcV1Crc16(markedLength.data(), 12, 0x3692);
    markedLength[12] = static_cast<uint8_t>(markedCrc);
    markedLength[13] = static_cast<uint8_t>(markedCrc >> 8);
    // A start byte followed by twelve zeros: 13 bytes that push the reply to offset 13.
    const Bytes garbage13 = {0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    // These cases show how far a rejected start byte reaches. With a 3-byte prefix, the reply at
    // offset 3 is lost and the buffer is emptied; after garbage13, the reply at offset 13 parses.
    // With 13 of a 14-byte reply, the two junk bytes go and the partial frame is kept for later
    // bytes. A lone 12 bytes, fewer than any frame, are dropped.
    const ParseCase kCases[] = {
        {"one reply", kProgressReply, {1}, {}},
        {"two frames come out in two calls",
         Concat({kProgressReply, kDisconnectReply}),
         {1, 1},
         {}},
        {"an incomplete frame stays, the bytes before it go",
         Concat({{0x01, 0x02}, Bytes(kProgressReply.begin(), kProgressReply.end() - 1)}),
         {0},
         Bytes(kProgressReply.begin(), kProgressReply.end() - 1)},
        {"a bad start byte hides a frame within its next 12 bytes",
         Concat({{0x55, 0x00, 0x00}, kProgressReply}),
         {0},
         {}},
        {"a frame 13 bytes after a bad start byte is found",
         Concat({garbage13, kProgressReply}),
         {1},
         {}},
        {"an empty payload is consumed and reports 0",
         Concat({kEmptyReply, kProgressReply}),
         {0, 1},
         {}},
        {"12 bytes are emptied",
         Bytes(kProgressReply.begin(), kProgressReply.begin() + 12),
         {0},
         {}},
        {"length word below 13 is passed over", shortLength, {0}, {}},
        {"trailer CRC damaged", badTrailer, {0}, {}},
        {"upper length bits are ignored", markedLength, {1}, {}},
        {"largest payload", V1Frame(1010, 0x07FF), {1010}, {}},
    };
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.why);
        Bytes buffer = c.buffer;
        // count is in and out: the buffer size on entry. ParseFrame lowers it and moves what
        // remains to the front, which the final check compares with left.
        int count = static_cast<int>(buffer.size());
        uint8_t payload[kV1MaxPayload];
        V1FrameInfo info;
        for (int want : c.results) {
            EXPECT_EQ(Lidar_protocol::ParseFrame(buffer.data(), count, payload, info), want);
        }
        ASSERT_EQ(count, static_cast<int>(c.left.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count), c.left);
    }

    Bytes buffer = kProgressReply;
    int negative = -1;
    uint8_t payload[kV1MaxPayload];
    V1FrameInfo info;
    // A negative count returns 0 and leaves count at -1.
    EXPECT_EQ(Lidar_protocol::ParseFrame(buffer.data(), negative, payload, info), 0);
    EXPECT_EQ(negative, -1);
}

// A log frame is start byte, length word, CRC-8, a 2-byte tag, the payload and a CRC-16: 8 bytes
// plus payload, so "ABC" makes 11. Its length word carries no 0x0400 bit.
TEST(Lidar_protocol, ParseLogFrame)
{
    Bytes badTrailer = kLogFrame;
    // Byte 9 is the CRC-16 low byte. Flipping its bit 0 keeps the CRC-8 valid, so only the trailer
    // fails and is logged.
    badTrailer[9] ^= 0x01;
    // 7 is below the 8-byte overhead, so this frame is passed over without a log line.
    Bytes shortLength = kLogFrame;  // length 7
    shortLength[1] = 0x07;
    shortLength[3] = CalcCrc8(shortLength.data(), 3, 0x77);
    // 12 claims one byte more than the 11 present. Unlike ParseFrame with a partial frame, the
    // buffer is emptied and 0 returned.
    Bytes longLength = kLogFrame;  // length 12, one more than there is
    longLength[1] = 0x0C;
    longLength[3] = CalcCrc8(longLength.data(), 3, 0x77);

    struct Case {
        const char* why;
        Bytes buffer;
        int want;
        int countAfter;
        int crcErrorLines;
    };
    // With a bad trailer first, the error line is written and the scan moves on one byte to the
    // good frame, so that call still returns 3 and leaves nothing. With two good frames, one call
    // takes only the first and leaves its 11-byte twin.
    const Case kCases[] = {
        {"one log frame", kLogFrame, 3, 0, 0},
        {"a bad CRC-16 is reported and the search goes on one byte later",
         Concat({badTrailer, kLogFrame}), 3, 0, 1},
        {"length below 8 is passed over", Concat({shortLength, kLogFrame}), 3, 0, 0},
        {"length beyond the bytes empties the buffer", longLength, 0, 0, 0},
        {"fewer than 8 bytes", Bytes(kLogFrame.begin(), kLogFrame.begin() + 7), 0, 0, 0},
        {"two log frames leave the second", Concat({kLogFrame, kLogFrame}), 3, 11, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        std::ostringstream log;
        // Each case gets a fresh protocol and stream, so one case's CRC error lines do not carry
        // into the next case's log check.
        Lidar_protocol protocol(nullptr);
        protocol.SetLogStream(&log);
        Bytes buffer = c.buffer;
        int count = static_cast<int>(buffer.size());
        uint8_t payload[kV1LogMaxPayload];
        uint16_t tag = 0;
        // The return is the payload length, 3. The tag bytes 0x34, 0x12 are read low byte first as
        // 0x1234.
        ASSERT_EQ(protocol.ParseLogFrame(buffer.data(), count, payload, tag), c.want);
        EXPECT_EQ(count, c.countAfter);
        std::string expectedLog;
        for (int i = 0; i < c.crcErrorLines; ++i) {
            expectedLog += "crc 16 error\n";
        }
        EXPECT_EQ(log.str(), expectedLog);
        if (c.want > 0) {
            EXPECT_EQ(tag, 0x1234);
            EXPECT_EQ(Bytes(payload, payload + 3), (Bytes{'A', 'B', 'C'}));
        }
    }
}

// Reads a frame that a sender wrote, field by field from the layout.
struct SentFrame {
    // Type in the low five bits and index in the top three: 0xCD is 13 | 6 << 5.
    uint8_t receiver;
    // Little-endian, from bytes 6-7.
    uint16_t seq;
    // The frame type sits in bits 5-6 (0x20 command, 0x40 heartbeat); the handshake has bit 7 set
    // and type 0.
    uint8_t flags;
    uint8_t set;
    uint8_t id;
    Bytes payload;
};

// Every fixed field is checked with EXPECT, so a malformed frame is reported but still decoded.
// The length word must be the frame size with bit 10 set, e.g. 22 gives 0x0416. The sender byte
// must be 0x0A. The payload is bytes 11 up to the 2-byte trailer.
SentFrame ReadSent(const Bytes& f)
{
    EXPECT_GE(f.size(), 13u);
    EXPECT_EQ(f[0], 0x55);
    EXPECT_EQ(f[1] | (f[2] << 8), static_cast<int>(f.size()) | 0x0400);
    EXPECT_EQ(f[3], CalcCrc8(f.data(), 3, 0x77));
    EXPECT_EQ(f[4], 0x0A);
    EXPECT_TRUE(VerifyV1Crc16(f.data(), f.size()));
    return {f[5],  static_cast<uint16_t>(f[6] | (f[7] << 8)), f[8], f[9],
            f[10], Bytes(f.begin() + 11, f.end() - 2)};
}

TEST(Lidar_protocol, HandshakeByteForByte)
{
    RecordingWriter writer;
    Lidar_protocol protocol(&writer);
    protocol.SetReceiver(13, 5);
    // The address is sent as a little-endian number, 0x0A 0x01 0xA8 0xC0, and port 50001 as 0x51
    // 0xC3. Together they make a 6-byte payload and a 19-byte frame, whose length is the return
    // value.
    EXPECT_EQ(protocol.SendHandshake("192.168.1.10", 50001), 19) << "frame length, not 1";
    ASSERT_EQ(writer.frames.size(), 1u);
    EXPECT_EQ(writer.frames[0], kHandshake);
    // An address that does not parse is refused with -1.
    EXPECT_EQ(protocol.SendHandshake("not an address", 50001), -1);
    // Disconnect also returns its frame length, 13 plus a 1-byte payload.
    EXPECT_EQ(protocol.SendDisconnect(), 14) << "frame length, not 1";
}

TEST(Lidar_protocol, Senders)
{
    // These 16 bytes are copied to the front of the payloads of commands 165 to 173.
    const uint8_t block[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                               0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    const Bytes blockBytes(block, block + 16);
    const Bytes digest(16, 0xD5);
    // Command 21 sends these eight bytes after a leading zero byte.
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t data[3] = {0xA1, 0xA2, 0xA3};

    // The set, id, flags, receiver byte and payload that one sender's single frame must carry.
    struct Case {
        const char* why;
        std::function<int(Lidar_protocol&)> send;
        uint8_t set;
        uint8_t id;
        uint8_t flags;
        uint8_t receiver;
        Bytes payload;
    };
    // The link uses set 50 and receiver 13/6 (0xCD); the heartbeat keeps 13/5 (0xAD).
    const Case kCases[] = {
        {"heartbeat: twice the interval, frame type 2, heartbeat receiver",
         [](Lidar_protocol& p) { return p.SendHeartbeat(2000); },
         50,
         35,
         0x40,
         0xAD,
         {0xA0, 0x0F, 0x00, 0x00}},
        {"request enter upgrade",
         [](Lidar_protocol& p) { return p.SendRequestEnterUpgrade(3, 4, 0x01020304); },
         0,
         7,
         0x20,
         0xCD,
         {
             0x03,                    // device byte
             0x04,                    // second byte
             0x04, 0x03, 0x02, 0x01,  // 32-bit value
             0x00, 0x00, 0x00,        // three zero bytes
         }},
        {"start firmware flash",
         [](Lidar_protocol& p) { return p.SendStartFirmwareFlash(0x00123456, 2); },
         0,
         8,
         0x20,
         0xCD,
         {0x02, 0x56, 0x34, 0x12, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"firmware data",
         [&](Lidar_protocol& p) { return p.SendFirmwareData(data, 0x0102, 3, 2); },
         0,
         9,
         0x20,
         0xCD,
         {
             0x02,                    // device byte
             0x02, 0x01, 0x00, 0x00,  // packet index
             0x03, 0x00,              // length
             0xA1, 0xA2, 0xA3,        // data
         }},
        {"firmware MD5", [&](Lidar_protocol& p) { return p.SendFirmwareMd5(digest.data(), 2); }, 0,
         10, 0x20, 0xCD, Concat({{0x02}, digest})},
        {"reboot after upgrade",
         [](Lidar_protocol& p) { return p.SendRebootAfterUpgrade(1, 100, 2); },
         0,
         11,
         0x20,
         0xCD,
         {0x02, 0x01, 0x64, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"sub-lidars enter upgrade",
         [&](Lidar_protocol& p) { return p.SendSubLidarsEnterUpgrade(data, 3); },
         50,
         192,
         0x20,
         0xCD,
         {0x01, 0xA1, 0xA2, 0xA3}},
        {"sub-lidars enter upgrade without data",
         [](Lidar_protocol& p) { return p.SendSubLidarsEnterUpgrade(nullptr, 0); },
         50,
         192,
         0x20,
         0xCD,
         {0x00, 0x00}},
        {"start sub-lidar flash",
         [](Lidar_protocol& p) { return p.SendStartSubLidarFirmwareFlash(0x10, 7); },
         50,
         193,
         0x20,
         0xCD,
         {0x07, 0x10, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"sub-lidar firmware data",
         [&](Lidar_protocol& p) { return p.SendSubLidarFirmwareData(data, 1, 1, 7); },
         50,
         194,
         0x20,
         0xCD,
         {0x07, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xA1}},
        {"sub-lidar MD5",
         [&](Lidar_protocol& p) { return p.SendSubLidarFirmwareMd5(digest.data(), 7); }, 50, 195,
         0x20, 0xCD, Concat({{0x07}, digest})},
        {"sub-lidar progress",
         [](Lidar_protocol& p) { return p.SendQuerySubLidarUpgradeProgress(); },
         50,
         196,
         0x20,
         0xCD,
         {0x00}},
        {"18",
         [](Lidar_protocol& p) { return p.SendReadStatus(1, 0x0200); },
         50,
         18,
         0x20,
         0xCD,
         {0x01, 0, 0, 0, 0x00, 0x02, 0, 0}},
        {"19",
         [&](Lidar_protocol& p) { return p.SendDataBlock(5, data, 2); },
         50,
         19,
         0x20,
         0xCD,
         {0x05, 0, 0, 0, 0x02, 0, 0, 0, 0xA1, 0xA2}},
        {"20",
         [](Lidar_protocol& p) { return p.SendPointDataSwitch(1); },
         50,
         20,
         0x20,
         0xCD,
         {0x01}},
        {"21",
         [&](Lidar_protocol& p) { return p.SendCommand21(eight); },
         50,
         21,
         0x20,
         0xCD,
         {0x00, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"22", [](Lidar_protocol& p) { return p.SendCommand22(9); }, 50, 22, 0x20, 0xCD, {0x09}},
        {"25",
         [](Lidar_protocol& p) { return p.SendCommand25(0x1234); },
         50,
         25,
         0x20,
         0xCD,
         {0x34, 0x12}},
        {"26",
         [](Lidar_protocol& p) { return p.SendCommand26(0x0102); },
         50,
         26,
         0x20,
         0xCD,
         {0x02, 0x01}},
        {"27", [](Lidar_protocol& p) { return p.SendWorkMode(1); }, 50, 27, 0x20, 0xCD, {0x01}},
        {"28",
         [](Lidar_protocol& p) { return p.SendBrightness(300); },
         50,
         28,
         0x20,
         0xCD,
         {0x2C, 0x01}},
        {"29",
         [](Lidar_protocol& p) { return p.SendCommand29(7); },
         50,
         29,
         0x20,
         0xCD,
         {0x07, 0x00}},
        {"30", [](Lidar_protocol& p) { return p.SendLogSwitch(0); }, 50, 30, 0x20, 0xCD, {0x00}},
        {"37",
         [](Lidar_protocol& p) { return p.SendCommand37(0x0A0B0C0D); },
         50,
         37,
         0x20,
         0xCD,
         {0x0D, 0x0C, 0x0B, 0x0A}},
        {"38", [](Lidar_protocol& p) { return p.SendCommand38(); }, 50, 38, 0x20, 0xCD, {0x00}},
        {"39",
         [](Lidar_protocol& p) { return p.SendCommand39(1); },
         50,
         39,
         0x20,
         0xCD,
         {0x01, 0, 0, 0}},
        {"40",
         [](Lidar_protocol& p) { return p.SendCommand40(2); },
         50,
         40,
         0x20,
         0xCD,
         {0x02, 0, 0, 0}},
        {"42",
         [](Lidar_protocol& p) { return p.SendCommand42(4, 0x05060708); },
         50,
         42,
         0x20,
         0xCD,
         {0x04, 0x08, 0x07, 0x06, 0x05}},
        {"43",
         [](Lidar_protocol& p) { return p.SendCommand43(3); },
         50,
         43,
         0x20,
         0xCD,
         {0x03, 0, 0, 0}},
        {"160", [](Lidar_protocol& p) { return p.SendCommand160(); }, 50, 160, 0x20, 0xCD, {0x00}},
        {"161", [](Lidar_protocol& p) { return p.SendCommand161(6); }, 50, 161, 0x20, 0xCD, {0x06}},
        {"162",
         [](Lidar_protocol& p) { return p.SendCommand162(6, 7); },
         50,
         162,
         0x20,
         0xCD,
         {0x06, 0x07}},
        {"165", [&](Lidar_protocol& p) { return p.SendCommand165(block); }, 50, 165, 0x20, 0xCD,
         blockBytes},
        {"166", [&](Lidar_protocol& p) { return p.SendCommand166(block, 1, 2); }, 50, 166, 0x20,
         0xCD, Concat({blockBytes, {0x01, 0, 0, 0, 0x02, 0, 0, 0}})},
        {"167", [&](Lidar_protocol& p) { return p.SendCommand167(block); }, 50, 167, 0x20, 0xCD,
         blockBytes},
        {"168", [&](Lidar_protocol& p) { return p.SendCommand168(block); }, 50, 168, 0x20, 0xCD,
         blockBytes},
        {"169",
         [&](Lidar_protocol& p) { return p.SendCommand169(block, 1.0f, -2.0f, 1, -1, 2, 3); }, 50,
         169, 0x20, 0xCD,
         Concat({blockBytes,
                 {
                     0x00, 0x00, 0x80, 0x3F,  // 1.0f
                     0x00, 0x00, 0x00, 0xC0,  // -2.0f
                     0x01, 0x00, 0x00, 0x00,  // 1
                     0xFF, 0xFF, 0xFF, 0xFF,  // -1
                     0x02, 0x00, 0x00, 0x00,  // 2
                     0x03, 0x00, 0x00, 0x00,  // 3
                 }})},
        {"170", [&](Lidar_protocol& p) { return p.SendCommand170(block); }, 50, 170, 0x20, 0xCD,
         blockBytes},
        {"171",
         [](Lidar_protocol& p) { return p.SendCommand171(0x11); },
         50,
         171,
         0x20,
         0xCD,
         {0x11, 0, 0, 0}},
        {"172", [](Lidar_protocol& p) { return p.SendCommand172(); }, 50, 172, 0x20, 0xCD, {0x00}},
        {"173", [&](Lidar_protocol& p) { return p.SendCommand173(block, 0x22, 0x33); }, 50, 173,
         0x20, 0xCD, Concat({blockBytes, {0x22, 0, 0, 0, 0x33}})},
        {"174", [](Lidar_protocol& p) { return p.SendCommand174(); }, 50, 174, 0x20, 0xCD, {0xFF}},
        {"general 1 goes to the receiver it names",
         [](Lidar_protocol& p) { return p.SendGeneralCommand1(3, 2); },
         0,
         1,
         0x20,
         0x43,
         {}},
        {"general 80",
         [&](Lidar_protocol& p) { return p.SendGeneralCommand80(8, 3, data); },
         0,
         80,
         0x20,
         0xCD,
         {0x08, 0x03, 0x00, 0xA1, 0xA2, 0xA3}},
        {"general 81",
         [](Lidar_protocol& p) { return p.SendGeneralCommand81(8); },
         0,
         81,
         0x20,
         0xCD,
         {0x08}},
        {"general 255",
         [](Lidar_protocol& p) { return p.SendGeneralCommand255(); },
         0,
         255,
         0x20,
         0xCD,
         {}},
    };
    // Multi-byte values go out low byte first. The heartbeat interval 2000 is doubled to 4000 =
    // 0x0FA0, giving A0 0F 00 00. Brightness 300 = 0x012C gives 2C 01. The floats are IEEE
    // little-endian, so 1.0f is 00 00 80 3F.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        RecordingWriter writer;
        Lidar_protocol protocol(&writer);
        // The first SetReceiver fixes the heartbeat receiver, 13/5 = 0xAD. The second becomes the
        // receiver of every other command, 13/6 = 0xCD. General command 1 names its own: 3/2 = 3 |
        // 2 << 5 = 0x43.
        protocol.SetReceiver(13, 5);
        protocol.SetReceiver(13, 6);
        // Commands in the chosen set go out with 50. The upgrade commands 7-11 and the general
        // commands stay at set 0 even with 50 chosen.
        protocol.SetCommandSet(50);
        // 0x0304 goes out as 0x04 0x03, and every frame carries this number unchanged.
        protocol.SetSequenceNumber(0x0304);
        // These senders return 1 on success, not the byte count that SendHandshake and
        // SendDisconnect return.
        EXPECT_EQ(c.send(protocol), 1);
        ASSERT_EQ(writer.frames.size(), 1u);
        const SentFrame f = ReadSent(writer.frames[0]);
        EXPECT_EQ(f.set, c.set);
        EXPECT_EQ(f.id, c.id);
        EXPECT_EQ(f.flags, c.flags);
        EXPECT_EQ(f.receiver, c.receiver);
        EXPECT_EQ(f.seq, 0x0304);
        EXPECT_EQ(f.payload, c.payload);
    }
}

// The limits follow from the 1010-byte payload ceiling. Firmware data adds a device byte, a 4-byte
// index and a 2-byte length, so 1003 bytes fit and 1004 do not. A data block adds 8 bytes, so 1002
// fit. Sub-lidars enter upgrade adds one byte, so 1009 fit.
TEST(Lidar_protocol, SendersRefuseWhatCannotGoOut)
{
    // 1100 bytes keep every case reading valid memory, so the length argument alone decides
    // acceptance.
    const Bytes big(1100, 0x77);
    struct Case {
        const char* why;
        std::function<int(Lidar_protocol&)> send;
        int want;
    };
    const Case kCases[] = {
        {"firmware data filling the largest frame",
         [&](Lidar_protocol& p) { return p.SendFirmwareData(big.data(), 0, 1003, 0); }, 1},
        {"firmware data one byte beyond it",
         [&](Lidar_protocol& p) { return p.SendFirmwareData(big.data(), 0, 1004, 0); }, -1},
        {"firmware data of negative length",
         [&](Lidar_protocol& p) { return p.SendFirmwareData(big.data(), 0, -1, 0); }, -1},
        {"sub-lidar data one byte beyond",
         [&](Lidar_protocol& p) { return p.SendSubLidarFirmwareData(big.data(), 0, 1004, 0); }, -1},
        {"sub-lidars enter upgrade: 1010-byte payload",
         [&](Lidar_protocol& p) { return p.SendSubLidarsEnterUpgrade(big.data(), 1009); }, 1},
        {"sub-lidars enter upgrade: 1011-byte payload",
         [&](Lidar_protocol& p) { return p.SendSubLidarsEnterUpgrade(big.data(), 1010); }, -1},
        {"data block at the limit",
         [&](Lidar_protocol& p) { return p.SendDataBlock(0, big.data(), 1002); }, 1},
        {"data block beyond",
         [&](Lidar_protocol& p) { return p.SendDataBlock(0, big.data(), 1003); }, -1},
        {"general 80 with 29 bytes",
         [&](Lidar_protocol& p) { return p.SendGeneralCommand80(0, 29, big.data()); }, 1},
        {"general 80 with 30 bytes",
         [&](Lidar_protocol& p) { return p.SendGeneralCommand80(0, 30, big.data()); }, -1},
        {"general 80 with a negative length",
         [&](Lidar_protocol& p) { return p.SendGeneralCommand80(0, -1, big.data()); }, -1},
        {"cipher block longer than a block",
         [&](Lidar_protocol& p) { return p.SendCipherBlock(big.data(), 17, 0); }, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        RecordingWriter writer;
        Lidar_protocol protocol(&writer);
        EXPECT_EQ(c.send(protocol), c.want);
        // A refused send writes nothing: the writer must hold exactly one frame on 1 and none
        // otherwise.
        EXPECT_EQ(writer.frames.size(), c.want == 1 ? 1u : 0u);
    }
}

TEST(Lidar_protocol, AShortOrMissingWriteIsAFailure)
{
    // Without a writer, every sender fails with -1 before anything is built or sent.
    Lidar_protocol orphan(nullptr);
    EXPECT_EQ(orphan.SendHeartbeat(2000), -1);
    EXPECT_EQ(orphan.SendHandshake("127.0.0.1", 50001), -1);
    EXPECT_EQ(orphan.SendQuerySubLidarUpgradeProgress(), -1);

    // 1 reports 13 of 14 bytes, 14 reports 0 bytes and -1 reports an error. Every write shorter
    // than the frame is a failure, and disconnect then returns -1 rather than the partial count.
    for (int shortBy : {1, 14, -1}) {
        SCOPED_TRACE(shortBy);
        RecordingWriter writer;
        writer.shortBy = shortBy;  // 14 bytes short of a 14-byte frame: nothing written
        Lidar_protocol protocol(&writer);
        EXPECT_EQ(protocol.SendDisconnect(), -1);
        EXPECT_EQ(protocol.SendQuerySubLidarUpgradeProgress(), -1);
    }
}

// Only the first SetReceiver after construction or ClearHeartbeatReceiver becomes the heartbeat
// receiver. Before any call, the heartbeat goes to 0x00. Later calls move only the other commands,
// e.g. 2/1 gives 0x22.
TEST(Lidar_protocol, HeartbeatKeepsTheReceiverOfTheConnect)
{
    RecordingWriter writer;
    Lidar_protocol protocol(&writer);
    ASSERT_EQ(protocol.SendHeartbeat(1000), 1);
    protocol.SetReceiver(13, 6);
    protocol.SetReceiver(2, 1);
    ASSERT_EQ(protocol.SendHeartbeat(1000), 1);
    ASSERT_EQ(protocol.SendDisconnect(), 14);
    protocol.ClearHeartbeatReceiver();
    protocol.SetReceiver(3, 0);
    ASSERT_EQ(protocol.SendHeartbeat(1000), 1);
    // SetSerialDefaults puts the receiver back to 13/5 (0xAD) and the command set to 50, as the
    // last frame shows.
    protocol.SetSerialDefaults();
    ASSERT_EQ(protocol.SendDisconnect(), 14);

    ASSERT_EQ(writer.frames.size(), 5u);
    EXPECT_EQ(ReadSent(writer.frames[0]).receiver, 0x00) << "none taken yet";
    EXPECT_EQ(ReadSent(writer.frames[1]).receiver, 0xCD) << "the first receiver set";
    EXPECT_EQ(ReadSent(writer.frames[2]).receiver, 0x22) << "commands follow the last one";
    EXPECT_EQ(ReadSent(writer.frames[3]).receiver, 0x03) << "taken again after clearing";
    const SentFrame serial = ReadSent(writer.frames[4]);
    EXPECT_EQ(serial.receiver, 0xAD);
    EXPECT_EQ(serial.set, 50);
}

// The key is held inside Aes256, shared with every other test, so this test clears it first and
// clears it again at the end.
TEST(Lidar_protocol, CipherBlockNeedsAKey)
{
    RecordingWriter writer;
    Lidar_protocol protocol(&writer);
    const uint8_t data[2] = {0x00, 0x11};
    ASSERT_TRUE(Aes256::SetKey(nullptr, 0));
    // Without a key the block is refused with -1, and no frame reaches the writer.
    EXPECT_EQ(protocol.SendCipherBlock(data, 2, 9), -1);
    EXPECT_TRUE(writer.frames.empty());

    // With the FIPS-197 key and a zero chaining value the block is the plain enciphering of
    // the zero-padded data.
    uint8_t key[32];
    // Key bytes 0 to 31, the same key as the FIPS-197 case in the Aes256 tests.
    for (int i = 0; i < 32; ++i) {
        key[i] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(Aes256::SetKey(key, sizeof key));
    // A null chaining value is zero, so the XOR leaves the block unchanged and the sent block
    // equals a plain EncryptBlock of the padded data.
    ASSERT_TRUE(Aes256::SetChainingValue(nullptr, 0));
    ASSERT_EQ(protocol.SendCipherBlock(data, 2, 9), 1);
    ASSERT_EQ(writer.frames.size(), 1u);
    const SentFrame f = ReadSent(writer.frames[0]);
    EXPECT_EQ(f.id, 44);
    // 17 bytes: the 16-byte cipher block followed by the third argument, 9.
    ASSERT_EQ(f.payload.size(), 17u);
    // The 14 bytes after the two data bytes are zero-initialised, matching the zero padding of the
    // sent block.
    uint8_t expected[16] = {0x00, 0x11};
    ASSERT_TRUE(Aes256::EncryptBlock(expected));
    EXPECT_EQ(Bytes(f.payload.begin(), f.payload.begin() + 16), Bytes(expected, expected + 16));
    EXPECT_EQ(f.payload[16], 9);
    // Leaves no key behind, so the next test starts from the keyless state the Aes256 fixture also
    // expects.
    Aes256::SetKey(nullptr, 0);
}

}  // namespace
