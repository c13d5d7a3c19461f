/*
 * Checks the fixed datagram length of each SDK point-packet data type, and the check that a buffer
 * holds exactly one whole packet of the type named at its byte 9.
 */
#include "protocols/sdk/sdk_point_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(SdkPointPacket, LengthOfEveryDataType)
{
    // 18-byte header plus points times point size.
    const size_t kLengths[] = {1318, 918, 1362, 978, 1362, 786, 42, 1278, 678};
    // Types 0 to 8 each have a length, indexed straight into kLengths; 9 and 255 have none and
    // give std::nullopt.
    for (uint8_t type = 0; type <= 8; ++type) {
        SCOPED_TRACE(static_cast<int>(type));
        EXPECT_EQ(SdkPointPacketLength(type), kLengths[type]);
    }
    EXPECT_EQ(SdkPointPacketLength(9), std::nullopt);
    EXPECT_EQ(SdkPointPacketLength(255), std::nullopt);
}

TEST(SdkPointPacket, OnlyAWholePacketOfItsOwnTypePasses)
{
    struct Case {
        const char* why;
        uint8_t type;
        size_t size;
        bool whole;
    };
    const Case kCases[] = {
        {"type 0 at its length", 0, 1318, true},    {"IMU sample at its length", 6, 42, true},
        {"one byte short", 0, 1317, false},         {"one byte over", 0, 1319, false},
        {"length of another type", 1, 1318, false}, {"undefined type", 9, 1318, false},
        {"ends before the type byte", 0, 9, false}, {"empty", 0, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // The ten spare bytes keep index 9 writable in the 0- and 9-byte cases. Only c.size is
        // passed, so with size 9 the type byte lies one past the end and the packet is not whole.
        std::vector<uint8_t> datagram(c.size + 10, 0);
        datagram[9] = c.type;
        EXPECT_EQ(IsWholeSdkPointPacket(datagram.data(), c.size), c.whole);
    }
}

}  // namespace
