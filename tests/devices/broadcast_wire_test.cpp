/*
 * Tests ParseSdkBroadcasts and ParseV1Broadcasts on the shared frames and on variants made by
 * joining them, cutting them short or flipping one bit. Each case lists the devices expected, in
 * order. Expect checks each device's code, its NUL-ended code field, the sender address, the port,
 * kind, type and protocol number (0 for SDK, 1 for V1). A last test fixes both generations'
 * byte-to-model tables, bytes above 0x7F included.
 */
#include "devices/broadcast_wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "broadcast_frames.h"

namespace {

using namespace broadcast_frames;

constexpr uint32_t kSender = 0x7F000002;  // 127.0.0.2
constexpr uint16_t kSenderPort = 65002;

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Cut(const Bytes& b, size_t size)
{
    // size must not exceed b.size(). Cut(kSdkElmet, 33), for example, drops the last CRC byte.
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes Flip(Bytes b, size_t at)
{
    // The cases flip a stored CRC byte, so the CRC no longer matches the bytes it covers. at must
    // lie inside b.
    b[at] ^= 0x01;
    return b;
}

struct Want {
    std::string code;
    int kind;
    int type;
    uint16_t port;
};

struct Case {
    const char* why;
    Bytes bytes;
    std::vector<Want> want;
};

void Expect(const std::vector<DiscoveredDevice>& got, const std::vector<Want>& want, int protocol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(got[i].code), want[i].code);
        // The last byte of the code field must stay NUL even when the broadcast's 16-character
        // code has none, so such a code comes back with 15 characters.
        EXPECT_EQ(got[i].code[kBroadcastCodeSize - 1], '\0');
        EXPECT_EQ(got[i].ip, kSender);
        EXPECT_EQ(got[i].port, want[i].port);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].protocol, protocol);
    }
}

TEST(BroadcastWire, SdkBroadcasts)
{
    // SDK frames carry no port, so the sender's port is expected. Byte 3 maps to kind 1, type 3,
    // and 0xFF maps to kind 0, type 0.
    const Want elmet{"QS0300000000012", 1, 3, kSenderPort};
    const Want fullCode{"ABCDEFGHIJKLMNO", 0, 0, kSenderPort};
    const Case kCases[] = {
        {"one broadcast; the port is the sender's", kSdkElmet, {elmet}},
        {"a 16-character code keeps 15, an unknown type is kind 0", kSdkFullCode, {fullCode}},
        {"two back to back", Concat({kSdkElmet, kSdkFullCode}), {elmet, fullCode}},
        {"garbage before the frame is skipped", Concat({{0x01, 0x55, 0x00}, kSdkElmet}), {elmet}},
        {"another command is ignored", kSdkOtherCommand, {}},
        {"another length is ignored", kSdkLength35, {}},
        {"a length field of 2 is refused; the search goes on",
         Concat({kSdkLength2, kSdkElmet}),
         {elmet}},
        {"bad header CRC", Flip(kSdkElmet, 7), {}},
        {"bad frame CRC", Flip(kSdkElmet, 33), {}},
        {"cut off at the end", Cut(kSdkElmet, 33), {}},
        {"a cut second frame is dropped", Concat({kSdkElmet, Cut(kSdkFullCode, 20)}), {elmet}},
        {"fewer than 13 bytes", Cut(kSdkElmet, 12), {}},
        {"a start byte whose length reaches past the datagram drops the rest",
         Concat({{0xAA, 0x01, 0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kSdkElmet}),
         {}},
        {"a first-generation broadcast is not an SDK one", kV1Arkel, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        Expect(ParseSdkBroadcasts(c.bytes.data(), c.bytes.size(), kSender, kSenderPort), c.want, 0);
    }
}

TEST(BroadcastWire, V1Broadcasts)
{
    // V1 frames carry a little-endian port: 0xE8 0xFD is 65000 and 0x51 0xC3 is 50001. Type byte 0
    // maps to kind 1, type 1, and 0xFF maps to kind 1, type 255.
    const Want arkel{"QV0100000000034", 1, 1, 65000};
    const Want fullCode{"ABCDEFGHIJKLMNO", 1, 255, 50001};
    const Case kCases[] = {
        {"one broadcast; the port is the one carried", kV1Arkel, {arkel}},
        {"16-character code, unknown type, upper length bits set", kV1FullCode, {fullCode}},
        {"two back to back", Concat({kV1Arkel, kV1FullCode}), {arkel, fullCode}},
        {"garbage before the frame is skipped", Concat({{0x01, 0xAA, 0x00}, kV1Arkel}), {arkel}},
        {"another command id is ignored", kV1OtherId, {}},
        {"another command set is ignored", kV1OtherSet, {}},
        {"a length field of 2 is refused; the search goes on",
         Concat({kV1Length2, kV1Arkel}),
         {arkel}},
        {"bad header CRC", Flip(kV1Arkel, 3), {}},
        {"bad frame CRC", Flip(kV1Arkel, 31), {}},
        {"cut off at the end", Cut(kV1Arkel, 31), {}},
        {"a cut second frame is dropped", Concat({kV1Arkel, Cut(kV1FullCode, 20)}), {arkel}},
        {"an SDK broadcast is not a first-generation one", kSdkElmet, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        Expect(ParseV1Broadcasts(c.bytes.data(), c.bytes.size(), kSender), c.want, 1);
    }
}

TEST(BroadcastWire, EmptyInput)
{
    // A null pointer with size 0 must give an empty list without the pointer being read.
    EXPECT_TRUE(ParseSdkBroadcasts(nullptr, 0, kSender, kSenderPort).empty());
    EXPECT_TRUE(ParseV1Broadcasts(nullptr, 0, kSender).empty());
}

TEST(BroadcastWire, TypeMaps)
{
    struct Row {
        uint8_t byte;
        int sdkKind, sdkType;
        int v1Kind, v1Type;
    };
    // The same byte can differ between the two tables: 5 is SDK kind 1, type 5 but V1 kind 2, type
    // 0. SDK bytes from 8 up give 0, 0, while unlisted V1 bytes give kind 1, type 255.
    const Row kRows[] = {
        // byte, SDK kind and type, V1 kind and type
        {0, 2, 0, 1, 1},      {1, 1, 1, 1, 2},      {2, 1, 2, 1, 255},  {3, 1, 3, 1, 255},
        {4, 2, 4, 1, 3},      {5, 1, 5, 2, 0},      {6, 1, 6, 2, 4},    {7, 1, 7, 1, 5},
        {8, 0, 0, 1, 6},      {9, 0, 0, 1, 7},      {10, 0, 0, 1, 255}, {0x7F, 0, 0, 1, 255},
        {0x80, 0, 0, 1, 255}, {0xFF, 0, 0, 1, 255},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(static_cast<int>(r.byte));
        EXPECT_EQ(SdkDeviceModel(r.byte).kind, r.sdkKind);
        EXPECT_EQ(SdkDeviceModel(r.byte).type, r.sdkType);
        EXPECT_EQ(V1DeviceModel(r.byte).kind, r.v1Kind);
        EXPECT_EQ(V1DeviceModel(r.byte).type, r.v1Type);
    }
}

}  // namespace
