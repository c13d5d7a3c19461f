/*
 * Checks the point packet helpers against fixed tables: the packet length and return count for
 * each data type, the header fields read from golden bytes, and how WalkPointStream splits a byte
 * run into packets. The walk stops at a type with a length of 0 and never reports a packet whose
 * bytes are not all present. The other tests pin the millimetre and hundredths-of-degree
 * conversions and the two-level tag filter to exact float and boolean results.
 */
#include "points/point_packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "golden_packets.h"

namespace {

// A length of 0 marks a type the table does not define, here 9 and 255, while type 6 has a length
// of 42 but no returns.
TEST(PointPacket, LengthsAndReturnsPerDataType)
{
    struct Case {
        uint8_t type;
        size_t length;
        size_t returns;
    };
    const Case kCases[] = {
        {0, 1318, 100}, {1, 918, 100}, {2, 1362, 96}, {3, 978, 96}, {4, 1362, 96},
        {5, 786, 96},   {6, 42, 0},    {7, 1278, 90}, {8, 678, 90}, {9, 0, 0},  // not defined
        {255, 0, 0},
    };
    for (const Case& c : kCases) {
        // The cast makes the trace print the type as a number instead of as a uint8_t character.
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(PointPacketLength(c.type), c.length);
        EXPECT_EQ(PointPacketReturnCount(c.type), c.returns);
    }
}

TEST(PointPacket, ReadsTheHeader)
{
    const std::vector<uint8_t> bytes = golden::Header(2);
    const auto h = ReadPointPacketHeader(bytes.data(), bytes.size());
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->version, 0x05);
    EXPECT_EQ(h->slot, 0x03);
    EXPECT_EQ(h->lidarId, 0x02);
    EXPECT_EQ(h->reserved, 0xAA);
    EXPECT_EQ(h->errorCode, 0x04030201u);
    EXPECT_EQ(h->timestampType, 0x01);
    EXPECT_EQ(h->dataType, 2);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(h->timestamp[i], 0x10 + i);
    }
    // 17 bytes is one short of the header, so the read needs at least 18 bytes and fails below
    // that.
    EXPECT_FALSE(ReadPointPacketHeader(bytes.data(), 17).has_value());
}

TEST(PointPacket, WalkStopsAtUnknownTypesAndIncompletePackets)
{
    const std::vector<uint8_t> t2 = golden::Type2();
    const std::vector<uint8_t> t6 = golden::Type6();
    std::vector<uint8_t> t9 = golden::Type6();
    // Overwriting byte 9 turns the copy into a packet of the undefined type 9.
    t9[9] = 9;
    std::vector<uint8_t> twoAndAHalf = golden::Concat({t2, t2, t2});
    // Two whole type 2 packets, 2 × 1362 = 2724 bytes, plus 681 bytes of a third; only the 2724
    // are walked.
    twoAndAHalf.resize(1362 * 2 + 681);

    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        std::vector<size_t> lengths;
        size_t walked;
    };
    const Case kCases[] = {
        {"type 2 then type 6 make 1404 bytes and two packets",
         golden::Concat({t2, t6}),
         {1362, 42},
         1404},
        {"a half packet at the end is left", twoAndAHalf, {1362, 1362}, 2724},
        {"type 9 first ends the walk at once", golden::Concat({t9, t2}), {}, 0},
        {"type 9 behind a packet ends the walk there", golden::Concat({t6, t9, t2}), {42}, 42},
        {"fewer bytes than a header", std::vector<uint8_t>(t2.begin(), t2.begin() + 17), {}, 0},
        {"a header without its points", std::vector<uint8_t>(t2.begin(), t2.begin() + 18), {}, 0},
        {"one byte short of a packet", std::vector<uint8_t>(t2.begin(), t2.end() - 1), {}, 0},
        {"nothing", {}, {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        std::vector<size_t> lengths;
        // The return value counts the bytes of the packets handed to the callback; bytes after
        // them, such as a partial packet, stay unwalked.
        const size_t walked =
            WalkPointStream(c.bytes.data(), c.bytes.size(),
                            [&](const uint8_t*, size_t length) { lengths.push_back(length); });
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(walked, c.walked);
    }
}

// Equality is exact, so each expected value must be the same single-precision float that the
// conversion yields.
TEST(PointPacket, UnitConversion)
{
    struct Case {
        int32_t mm;
        float metres;
    };
    const Case kCases[] = {
        {1000, 1.0f},
        {-2000, -2.0f},
        {500, 0.5f},
        {1, 0.001f},
        {-1, -0.001f},
        {123456, 123.456f},
        {0, 0.0f},
        // Beyond 2^24 the millimetre value is rounded to single precision first.
        {16777217, 16777.216f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mm);
        EXPECT_EQ(MillimetresToMetres(c.mm), c.metres);
    }
    // 4294967295 becomes 4294967296.0f, and scaled by a thousandth it rounds to the nearest float,
    // where the spacing is 0.5, giving 4294967.5.
    EXPECT_EQ(MillimetresToMetres(uint32_t{4294967295u}), 4294967.5f);
    EXPECT_EQ(HundredthsOfDegreeToRadians(0), 0.0f);
    // 18000 hundredths are 180 degrees, which come out as π rounded to 3.1415925f; the 90 and 45
    // degree cases use the same float expression so that they compare equal.
    EXPECT_EQ(HundredthsOfDegreeToRadians(18000), 3.1415925f);
    EXPECT_EQ(HundredthsOfDegreeToRadians(9000), 90.0f / 180.0f * 3.1415925f);
    EXPECT_EQ(HundredthsOfDegreeToRadians(4500), 45.0f / 180.0f * 3.1415925f);
}

// Bits 0-1 hold level A and bits 2-3 hold level B; a nonzero threshold in a level drops tags whose
// value there is from 1 up to the threshold, while a value of 0 is kept. For filter 0x5, tag 0x06
// has A = 2 and B = 1, so B drops it; tag 0x0A has 2 in both and passes.
TEST(PointPacket, TagFilterHasOneThresholdPerLevel)
{
    struct Case {
        int32_t filter;
        uint8_t tag;
        bool passes;
    };
    const Case kCases[] = {
        {0x0, 0x0F, true},   // no filter keeps everything
        {0x1, 0x01, false},  // level A 1 dropped at threshold 1
        {0x1, 0x02, true},   // level A 2 kept
        {0x1, 0x03, true},  {0x1, 0x00, true},
        {0x3, 0x01, false},  // threshold 3 drops every level
        {0x3, 0x02, false}, {0x3, 0x03, false},
        {0x4, 0x04, false},                     // level B 1 dropped at threshold 1
        {0x4, 0x08, true},  {0x4, 0x01, true},  // level A untouched by a threshold in B
        {0x5, 0x05, false},                     // both levels are checked
        {0x5, 0x06, false}, {0x5, 0x0A, true},
        {0x3, 0xF0, true},  // bits 4 to 7 are not levels
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " tag " << int(c.tag));
        EXPECT_EQ(PassesTagFilter(c.tag, c.filter), c.passes);
    }
}

}  // namespace
