/*
 * Runs DecodePointPacket on golden packets of data types 0 to 8 and checks every field of the
 * first returns it writes. It appends one detail record per return, a DisplayCloud point for each
 * return that passes the tag filter, and that point's record index. The first test sets a 90
 * degree yaw with an offset and reflectivity colouring, so both the local and the placed positions
 * are checked. The other tests cover exact values without a transform, hiding by tag, and refusal
 * of short or unknown packets.
 */
#include "points/point_decoding.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ExtrinsicTransform.h"
#include "golden_packets.h"

namespace {

// The expected values of one return: local metres, the raw Cartesian or spherical fields, the
// reflectivity, the tag and the reflectivity colour.
struct WantReturn {
    Point3f local;
    int32_t oriX, oriY, oriZ;
    uint32_t radius, theta, phi;
    uint8_t reflectivity, tag;
    ColorRgb colour;  // reflectivity colouring
};

// A packet, the number of records it should yield, and the expected values of its first few
// returns.
struct GoldenCase {
    const char* why;
    std::vector<uint8_t> packet;
    size_t records;
    std::vector<WantReturn> first;
};

// Positions are compared with a tolerance: the spherical ones go through single-precision sine
// and cosine, and the pose below through its rotation.
constexpr float kTolerance = 2e-5f;

// yaw 90 degrees then (10, 20, 30) m: (x, y, z) goes to (10 - y, 20 + x, 30 + z).
Point3f Placed(const Point3f& p)
{
    // Example: (1, -2, 0.5) goes to (12, 21, 30.5).
    return {10.0f - p.y, 20.0f + p.x, 30.0f + p.z};
}

// Each axis may differ from the wanted value by kTolerance at most.
void ExpectNear(const Point3f& got, const Point3f& want)
{
    EXPECT_NEAR(got.x, want.x, kTolerance);
    EXPECT_NEAR(got.y, want.y, kTolerance);
    EXPECT_NEAR(got.z, want.z, kTolerance);
}

std::vector<GoldenCase> GoldenCases()
{
    // Reflectivity colours matching the LidarColorCoding table: the number in each name is the
    // reflectivity.
    const ColorRgb r0{0, 0, 255}, r15{0, 127, 255}, r30{0, 255, 255}, r60{0, 255, 127},
        r90{0, 255, 0}, r120{127, 255, 0}, r150{255, 252, 0}, r255{255, 0, 0};
    // 5 * sin(45 degrees) = 3.5355339, so the type 3 return lies at x = -3.54 and z = 3.54.
    const float s45 = 3.5355339f;  // 5 m at 45 degrees
    return {
        {"type 0, Cartesian",
         golden::Type0(),
         100,
         {{{1.0f, -2.0f, 0.5f}, 1000, -2000, 500, 0, 0, 0, 30, 0, r30},
          {{-0.001f, 0.0f, 123.456f}, -1, 0, 123456, 0, 0, 0, 255, 0, r255}}},
        {"type 1, spherical, depth first",
         golden::Type1(),
         100,
         {{{2.0f, 0.0f, 0.0f}, 0, 0, 0, 2000, 9000, 0, 90, 0, r90},
          {{0.0f, 1.0f, 0.0f}, 0, 0, 0, 1000, 9000, 9000, 0, 0, r0}}},
        {"type 2, Cartesian with tag",
         golden::Type2(),
         96,
         {{{1.0f, -2.0f, 0.5f}, 1000, -2000, 500, 0, 0, 0, 15, 0x01, r15},
          {{0.0f, 3.0f, -0.5f}, 0, 3000, -500, 0, 0, 0, 120, 0x06, r120}}},
        {"type 3, spherical with tag",
         golden::Type3(),
         96,
         {{{-s45, 0.0f, s45}, 0, 0, 0, 5000, 4500, 18000, 60, 0x04, r60}}},
        {"type 4, two Cartesian returns",
         golden::Type4(),
         96,
         {{{1.0f, 0.0f, 0.0f}, 1000, 0, 0, 0, 0, 0, 150, 0, r150},
          {{2.0f, 0.0f, 0.0f}, 2000, 0, 0, 0, 0, 0, 255, 0x02, r255}}},
        {"type 5, two spherical returns share the angles",
         golden::Type5(),
         96,
         {{{3.0f, 0.0f, 0.0f}, 0, 0, 0, 3000, 9000, 0, 30, 0, r30},
          {{4.0f, 0.0f, 0.0f}, 0, 0, 0, 4000, 9000, 0, 90, 0x01, r90}}},
        {"type 6, IMU, nothing to decode", golden::Type6(), 0, {}},
        {"type 7, three Cartesian returns",
         golden::Type7(),
         90,
         {{{1.0f, 0.0f, 0.0f}, 1000, 0, 0, 0, 0, 0, 0, 0, r0},
          {{0.0f, 1.0f, 0.0f}, 0, 1000, 0, 0, 0, 0, 30, 0, r30},
          {{0.0f, 0.0f, 1.0f}, 0, 0, 1000, 0, 0, 0, 255, 0x08, r255}}},
        {"type 8, three spherical returns share the angles",
         golden::Type8(),
         90,
         {{{0.0f, 0.0f, 1.0f}, 0, 0, 0, 1000, 0, 9000, 0, 0, r0},
          {{0.0f, 0.0f, 2.0f}, 0, 0, 0, 2000, 0, 9000, 15, 0, r15},
          {{0.0f, 0.0f, 0.0f}, 0, 0, 0, 0, 0, 9000, 0, 0x0C, r0}}},
    };
}

TEST(PointDecoding, GoldenPacketsOfEveryDataType)
{
    ExtrinsicTransform transform;
    // Roll, pitch and yaw in degrees, then the offset in metres, as the Placed helper undoes.
    transform.Set({0.0f, 0.0f, 90.0f, 10.0f, 20.0f, 30.0f});
    LidarColorCoding coding;
    coding.SetColorMode(ColorCodingMode::Reflectivity);
    PointDecodeSettings settings;
    settings.transform = &transform;
    settings.colors = coding.LoadSettings();
    settings.deviceIndex = 7;

    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.why);
        // Three records already present: the decoder must append after them and number new records
        // from 3.
        std::vector<PclPointDetail> records(3);  // already there: indices count from 3
        DisplayCloud cloud;
        std::vector<int32_t> indices;
        ColorRgb colour;
        // Records, cloud and indices are appended in one pass; n is the count of new records.
        const size_t n = DecodePointPacket(c.packet.data(), c.packet.size(), settings, colour,
                                           {&records, &cloud, &indices});
        EXPECT_EQ(n, c.records);
        ASSERT_EQ(records.size(), 3 + c.records);
        ASSERT_EQ(cloud.size(), c.records);  // no tag filter: every return is shown
        ASSERT_EQ(indices.size(), c.records);
        for (size_t i = 0; i < c.first.size(); ++i) {
            SCOPED_TRACE(i);
            const WantReturn& w = c.first[i];
            const PclPointDetail& r = records[3 + i];
            EXPECT_EQ(r.device_index, 7);
            EXPECT_EQ(r.version, 0x05);
            EXPECT_EQ(r.slot, 0x03);
            EXPECT_EQ(r.lidar_id, 0x02);
            EXPECT_EQ(r.reserved, 0xAA);
            EXPECT_EQ(r.error_code, 0x04030201u);
            EXPECT_EQ(r.timestamp_type, 0x01);
            // Byte 9 of the packet carries the data type, which each record copies.
            EXPECT_EQ(r.data_type, c.packet[9]);
            EXPECT_EQ(r.timestamp[0], 0x10);
            EXPECT_EQ(r.timestamp[7], 0x17);
            ExpectNear({r.local_x, r.local_y, r.local_z}, w.local);
            // The placed position is the local one moved by the yaw and offset above.
            ExpectNear({r.x, r.y, r.z}, Placed(w.local));
            EXPECT_EQ(r.ori_x, w.oriX);
            EXPECT_EQ(r.ori_y, w.oriY);
            EXPECT_EQ(r.ori_z, w.oriZ);
            EXPECT_EQ(r.ori_radius, w.radius);
            EXPECT_EQ(r.ori_theta, w.theta);
            EXPECT_EQ(r.ori_phi, w.phi);
            EXPECT_EQ(r.reflectivity, w.reflectivity);
            EXPECT_EQ(r.tag, w.tag);
            EXPECT_EQ(r.index, 3 + i);
            // Set because a transform was supplied in the settings.
            EXPECT_EQ(r.extrinsic_enabled, 1);

            const DisplayPoint& d = cloud[i];
            EXPECT_EQ(d.x, r.x);
            EXPECT_EQ(d.y, r.y);
            EXPECT_EQ(d.z, r.z);
            // The cloud's w is 1, as a PCL point expects.
            EXPECT_EQ(d.w, 1.0f);
            EXPECT_EQ(d.r, w.colour.red);
            EXPECT_EQ(d.g, w.colour.green);
            EXPECT_EQ(d.b, w.colour.blue);
            EXPECT_EQ(d.a, 255);
            // Each shown point points back at its record, counting from 3.
            EXPECT_EQ(indices[i], static_cast<int32_t>(3 + i));
        }
    }
}

TEST(PointDecoding, ExactValuesWithoutATransform)
{
    LidarColorCoding coding;
    PointDecodeSettings settings;
    // No transform is set, so placed and local positions must be equal exactly.
    settings.colors = coding.LoadSettings();
    std::vector<PclPointDetail> records;
    DisplayCloud cloud;
    std::vector<int32_t> indices;
    ColorRgb colour;

    const std::vector<uint8_t> t0 = golden::Type0();
    DecodePointPacket(t0.data(), t0.size(), settings, colour, {&records, &cloud, &indices});
    ASSERT_EQ(records.size(), 100u);
    EXPECT_EQ(records[0].x, 1.0f);
    EXPECT_EQ(records[0].y, -2.0f);
    EXPECT_EQ(records[0].z, 0.5f);
    EXPECT_EQ(records[0].local_x, 1.0f);
    EXPECT_EQ(records[1].z, 123.456f);

    records.clear();
    const std::vector<uint8_t> t1 = golden::Type1();
    DecodePointPacket(t1.data(), t1.size(), settings, colour, {&records, &cloud, &indices});
    ASSERT_EQ(records.size(), 100u);
    // theta 90 degrees with the stored pi: cos is a little above 0, sin exactly 1.
    EXPECT_EQ(records[0].x, 2.0f);
    EXPECT_EQ(records[0].y, 0.0f);
    // 90 degrees worked from a pi stored just below the true value gives a cosine slightly above
    // zero, so z is tiny but positive.
    EXPECT_EQ(records[0].z, std::cos(3.1415925f / 2.0f) * 2.0f);
    EXPECT_GT(records[0].z, 0.0f);
    EXPECT_LT(records[0].z, 1e-6f);
}

TEST(PointDecoding, TagFilterHidesPointsButKeepsRecords)
{
    LidarColorCoding coding;
    PointDecodeSettings settings;
    settings.colors = coding.LoadSettings();
    // The type 2 packet's first return carries tag 0x01, so only that one is hidden.
    settings.tagFilter = 0x1;  // drops level A 1: the first point of the golden type 2 packet
    settings.highlight = false;
    std::vector<PclPointDetail> records;
    DisplayCloud cloud;
    std::vector<int32_t> indices;
    ColorRgb colour;
    const std::vector<uint8_t> t2 = golden::Type2();
    DecodePointPacket(t2.data(), t2.size(), settings, colour, {&records, &cloud, &indices});
    // All 96 returns keep their records; only the cloud loses one.
    EXPECT_EQ(records.size(), 96u);
    ASSERT_EQ(cloud.size(), 95u);
    // Indices start at 1 and end at 95, because record 0 has no point.
    EXPECT_EQ(indices.front(), 1);
    EXPECT_EQ(indices.back(), 95);
    EXPECT_EQ(cloud.front().y, 3.0f);
    // Highlight off gives alpha 30 in place of 255.
    EXPECT_EQ(cloud.front().a, 30);
}

TEST(PointDecoding, RefusesShortOrUnknownPackets)
{
    LidarColorCoding coding;
    PointDecodeSettings settings;
    settings.colors = coding.LoadSettings();
    std::vector<PclPointDetail> records;
    DisplayCloud cloud;
    std::vector<int32_t> indices;
    ColorRgb colour;
    std::vector<uint8_t> t2 = golden::Type2();
    // One byte short of a full packet is refused: no records are decoded.
    EXPECT_EQ(
        DecodePointPacket(t2.data(), t2.size() - 1, settings, colour, {&records, &cloud, &indices}),
        0u);
    // Data type 9 is outside the types 0 to 8 that are handled, so this packet is refused as well.
    t2[9] = 9;
    EXPECT_EQ(
        DecodePointPacket(t2.data(), t2.size(), settings, colour, {&records, &cloud, &indices}),
        0u);
    // Neither refusal left anything behind in the outputs.
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(cloud.empty());
}

}  // namespace
