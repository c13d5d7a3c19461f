#include "protocols/sdk/SdkFrameCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/crc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Handshake command, sequence number 1, for host 192.168.1.10, point port 50001 and command
// port 50002.
const Bytes kHandshakeFrame = {
    0xAA,                    // start
    0x01,                    // version
    0x19, 0x00,              // total length 25 = 12 + 13
    0x00,                    // frame type: command
    0x01, 0x00,              // sequence number 1
    0x38, 0x32,              // header CRC-16 over bytes 0-6, init 0x5155, low byte first
    0x00, 0x01,              // command set 0, id 1 (handshake)
    0xC0, 0xA8, 0x01, 0x0A,  // 192.168.1.10 in dotted order
    0x51, 0xC3,              // point port 50001
    0x52, 0xC3,              // command port 50002
    0x51, 0xC3,              // point port again
    0x53, 0x24, 0x1C, 0x55,  // frame CRC-32 over bytes 0-20, init 0x454E440A, LSB first
};

// Its acknowledgement: set 0, id 1, return code 0.
const Bytes kHandshakeAck = {
    0xAA, 0x01,              // start, version
    0x10, 0x00,              // total length 16
    0x01,                    // frame type: acknowledgement
    0x01, 0x00,              // sequence number 1
    0x80, 0x39,              // header CRC-16
    0x00, 0x01, 0x00,        // set 0, id 1, return code 0
    0xBB, 0x0A, 0xE7, 0xD8,  // frame CRC-32
};

// A frame without set and id: 13 bytes.
const Bytes kEmptyFrame = {
    0xAA, 0x01, 0x0D, 0x00,  // start, version, total length 13
    0x00, 0x00, 0x00,        // command, sequence number 0
    0xB0, 0xB2,              // header CRC-16
    0xE8, 0xD2, 0x0C, 0x88,  // frame CRC-32
};

// First-generation "enter upgrade" as the SDK stack sends it to a loader, sequence number 5.
const Bytes kLoaderEnterUpgrade = {
    0x55,                    // start
    0x16, 0x04,              // length word: 22 | 0x0400
    0xFC,                    // CRC-8 over bytes 0-2, init 0x77
    0x0A,                    // sender: type 10, index 0
    0xAD,                    // receiver: type 13, index 5
    0x05, 0x00,              // sequence number 5
    0x40,                    // flags
    0x00, 0x07,              // command set 0, id 7
    0x01, 0x00, 0x00, 0x00,  // payload: 1, then eight zeros
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x2F, 0x4D,  // CRC-16 over bytes 0-19, init 0x3692, low byte first
};

// The loader's reply: set 0, id 7, return byte 0.
const Bytes kLoaderReply = {
    0x55, 0x0E, 0x04,  // start, length word 14 | 0x0400
    0x66,              // CRC-8
    0xAD, 0x0A,        // sender (type 13, index 5), receiver (type 10)
    0x05, 0x00,        // sequence number 5
    0x00,              // flags
    0x00, 0x07,        // set 0, id 7
    0x00,              // return byte
    0x93, 0x26,        // CRC-16
};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Assembles a frame from the layout with the shared CRCs, for frames too long to type: the
// length field is written as given, so it may disagree with the bytes.
Bytes SdkFrame(size_t payloadLen, uint16_t lengthField, uint8_t fill = 0x5A)
{
    Bytes f = {
        0xAA, 0x01, static_cast<uint8_t>(lengthField), static_cast<uint8_t>(lengthField >> 8), 0x01,
        0x07, 0x00};
    const uint16_t h = CalcCrc16(f.data(), 7, 0x5155);
    f.push_back(static_cast<uint8_t>(h));
    f.push_back(static_cast<uint8_t>(h >> 8));
    f.insert(f.end(), payloadLen, fill);
    const uint32_t c = CalcCrc32(f.data(), f.size(), 0x454E440A);
    for (int i = 0; i < 4; ++i) {
        f.push_back(static_cast<uint8_t>(c >> (8 * i)));
    }
    return f;
}

Bytes SdkFrame(size_t payloadLen)
{
    return SdkFrame(payloadLen, static_cast<uint16_t>(payloadLen + 13));
}

TEST(SdkFrameCodec, PacksTheHandshakeByteForByte)
{
    SdkFrameCodec codec;
    codec.SetSeq(1);
    const Bytes payload(kHandshakeFrame.begin() + 9, kHandshakeFrame.end() - 4);
    Bytes out(64, 0xEE);
    ASSERT_EQ(codec.PackFrame(payload.data(), static_cast<int>(payload.size()), out.data(), 64),
              25);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 25), kHandshakeFrame);
}

TEST(SdkFrameCodec, PackRefusesAFrameAsLongAsTheBuffer)
{
    SdkFrameCodec codec;
    const uint8_t payload[10] = {};
    uint8_t out[24];
    EXPECT_EQ(codec.PackFrame(payload, 10, out, 23), -1);
    EXPECT_EQ(codec.PackFrame(payload, 10, out, 24), 23);
    EXPECT_EQ(out[4], 0) << "every packed frame is a command";
    EXPECT_EQ(codec.PackFrame(payload, -1, out, 24), -1);
}

TEST(SdkFrameCodec, PackedFrameParsesBack)
{
    SdkFrameCodec codec;
    codec.SetSeq(0xBEEF);
    const Bytes payload = {0x01, 0x04, 0x01};
    uint8_t buffer[64];
    int available = codec.PackFrame(payload.data(), 3, buffer, sizeof buffer);
    ASSERT_EQ(available, 16);
    uint8_t header[9];
    uint8_t out[16];
    ASSERT_EQ(SdkFrameCodec::ParseFrame(buffer, available, header, out, sizeof out), 3);
    EXPECT_EQ(Bytes(out, out + 3), payload);
    const SdkFrameHeader h = DecodeSdkHeader(header);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.length, 16);
    EXPECT_EQ(h.type, 0);
    EXPECT_EQ(h.seq, 0xBEEF);
}

struct ParseCase {
    const char* why;
    Bytes buffer;
    int payloadCapacity;
    std::vector<int> results;  // one per call, in order
    int availableAfter;
};

TEST(SdkFrameCodec, ParseFrame)
{
    Bytes badTrailer = kHandshakeAck;
    badTrailer.back() ^= 0x01;
    Bytes swappedHeaderCrc = kHandshakeAck;
    std::swap(swappedHeaderCrc[7], swappedHeaderCrc[8]);
    // A frame whose payload holds a whole valid frame: refused for its size, it gives way to
    // the inner one, and its own 4 CRC bytes stay behind.
    Bytes nested = SdkFrame(kHandshakeAck.size(), kHandshakeAck.size() + 13);
    std::copy(kHandshakeAck.begin(), kHandshakeAck.end(), nested.begin() + 9);
    {
        const uint32_t c = CalcCrc32(nested.data(), nested.size() - 4, 0x454E440A);
        for (int i = 0; i < 4; ++i) {
            nested[nested.size() - 4 + i] = static_cast<uint8_t>(c >> (8 * i));
        }
    }

    const ParseCase kCases[] = {
        {"one acknowledgement", kHandshakeAck, 1500, {3, 0}, 0},
        {"garbage before the frame goes with it",
         Concat({{0x00, 0xAA, 0x13, 0x55}, kHandshakeAck}),
         1500,
         {3},
         0},
        {"two frames come out in two calls",
         Concat({kHandshakeFrame, kHandshakeAck}),
         1500,
         {12, 3, 0},
         0},
        {"an empty frame is consumed and reports 0",
         Concat({kEmptyFrame, kHandshakeAck}),
         1500,
         {0, 3},
         0},
        {"total length 1400 is accepted", SdkFrame(1387), 1500, {1387}, 0},
        {"total length 1401 is refused although both CRCs match", SdkFrame(1388), 1500, {0}, 0},
        {"length field 3 is refused without reading past the bytes", SdkFrame(0, 3), 1500, {0}, 0},
        {"length field 0 is refused", SdkFrame(0, 0), 1500, {0}, 0},
        {"length field beyond the bytes at hand", SdkFrame(4, 40), 1500, {0}, 0},
        {"fewer than 13 bytes after the start byte",
         Bytes(kHandshakeAck.begin(), kHandshakeAck.begin() + 12),
         1500,
         {0},
         0},
        {"frame CRC-32 damaged", badTrailer, 1500, {0}, 0},
        {"header CRC bytes swapped", swappedHeaderCrc, 1500, {0}, 0},
        {"payload larger than the capacity is skipped by one byte", nested, 15, {3}, 4},
        {"payload exactly the capacity", kHandshakeAck, 3, {3}, 0},
        {"payload one above the capacity", kHandshakeAck, 2, {0}, 0},
        {"no start byte at all", Bytes(20, 0x11), 1500, {0}, 0},
    };
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.why);
        // Exactly as large as the bytes, so that a read beyond them trips the sanitizer.
        Bytes buffer = c.buffer;
        int available = static_cast<int>(buffer.size());
        uint8_t header[9];
        Bytes payload(static_cast<size_t>(c.payloadCapacity));
        for (int want : c.results) {
            EXPECT_EQ(SdkFrameCodec::ParseFrame(buffer.data(), available, header, payload.data(),
                                                c.payloadCapacity),
                      want);
        }
        EXPECT_EQ(available, c.availableAfter);
    }
}

TEST(SdkFrameCodec, ParseFrameCopiesHeaderAndPayload)
{
    Bytes buffer = Concat({{0x01, 0x02}, kHandshakeFrame, kHandshakeAck});
    int available = static_cast<int>(buffer.size());
    uint8_t header[9];
    uint8_t payload[32];
    ASSERT_EQ(SdkFrameCodec::ParseFrame(buffer.data(), available, header, payload, 32), 12);
    EXPECT_EQ(Bytes(header, header + 9),
              Bytes(kHandshakeFrame.begin(), kHandshakeFrame.begin() + 9));
    EXPECT_EQ(Bytes(payload, payload + 12),
              Bytes(kHandshakeFrame.begin() + 9, kHandshakeFrame.end() - 4));
    ASSERT_EQ(available, static_cast<int>(kHandshakeAck.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + available), kHandshakeAck)
        << "the rest moves to the front";

    int none = 0;
    EXPECT_EQ(SdkFrameCodec::ParseFrame(buffer.data(), none, header, payload, 32), 0);
    int negative = -5;
    EXPECT_EQ(SdkFrameCodec::ParseFrame(buffer.data(), negative, header, payload, 32), 0);
    EXPECT_EQ(negative, -5);
}

TEST(SdkFrameCodec, PacksTheLoaderCommandByteForByte)
{
    SdkFrameCodec codec;
    codec.SetSeq(5);
    const Bytes payload = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes out(64);
    ASSERT_EQ(codec.PackV1Frame(payload.data(), 9, out.data(), 64, 0, 7), 22);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 22), kLoaderEnterUpgrade);

    EXPECT_EQ(codec.PackV1Frame(payload.data(), 9, out.data(), 22, 0, 7), -1) << "strict";
    EXPECT_EQ(codec.PackV1Frame(payload.data(), 9, out.data(), 23, 0, 7), 22);
    Bytes big(1011);
    Bytes wide(2048);
    EXPECT_EQ(codec.PackV1Frame(big.data(), 1010, wide.data(), 2048, 50, 192), 1023);
    EXPECT_EQ(codec.PackV1Frame(big.data(), 1011, wide.data(), 2048, 50, 192), -1)
        << "its length would not fit 10 bits";
}

TEST(SdkFrameCodec, ParseV1Frame)
{
    Bytes badCrc8 = kLoaderReply;
    badCrc8[3] ^= 0xFF;
    Bytes shortLength = kLoaderReply;  // length word 12, CRC-8 recomputed
    shortLength[1] = 0x0C;
    shortLength[3] = CalcCrc8(shortLength.data(), 3, 0x77);
    Bytes longLength = kLoaderReply;  // length word 15, one byte more than there is
    longLength[1] = 0x0F;
    longLength[3] = CalcCrc8(longLength.data(), 3, 0x77);

    const ParseCase kCases[] = {
        {"the loader's reply", kLoaderReply, 1024, {1}, 0},
        {"garbage before the reply", Concat({{0x55, 0x00}, kLoaderReply}), 1024, {1}, 0},
        {"two replies in two calls", Concat({kLoaderReply, kLoaderReply}), 1024, {1, 1}, 0},
        {"header CRC-8 damaged", badCrc8, 1024, {0}, 0},
        {"length word below 13", shortLength, 1024, {0}, 0},
        {"length word beyond the bytes", longLength, 1024, {0}, 0},
        {"payload above the capacity", kLoaderReply, 0, {0}, 0},
    };
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.why);
        Bytes buffer = c.buffer;
        int available = static_cast<int>(buffer.size());
        uint8_t header[11];
        Bytes payload(static_cast<size_t>(c.payloadCapacity) + 1);
        for (int want : c.results) {
            EXPECT_EQ(SdkFrameCodec::ParseV1Frame(buffer.data(), available, header, payload.data(),
                                                  c.payloadCapacity),
                      want);
        }
        EXPECT_EQ(available, c.availableAfter);
    }

    Bytes buffer = kLoaderReply;
    int available = static_cast<int>(buffer.size());
    uint8_t header[11];
    uint8_t payload[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(SdkFrameCodec::ParseV1Frame(buffer.data(), available, header, payload, 4), 1);
    EXPECT_EQ(Bytes(header, header + 11), Bytes(kLoaderReply.begin(), kLoaderReply.begin() + 11));
    EXPECT_EQ(payload[0], 0x00) << "the payload starts after the command id";
}

}  // namespace
