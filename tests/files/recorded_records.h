/*
 * Builds packet records of data types 0 to 8 byte by byte with GoldenBytes. Alongside each record
 * it builds the decoded point each return must give, computed from the written integers by
 * Cartesian or Spherical. MakeRecord writes the shared header through RecordHeader and then the
 * type's point layout, and TypedRecordSize gives the byte size each type must reach. The decoding
 * tests compare the decoder's output with these expectations, so a change to a layout here must
 * change the bytes and the returns together, in the same order.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "golden_bytes.h"

// Packet records of every data type, typed field by field from the recorded-file layout, with
// the point each return must decode to, worked out here from the typed values alone.

struct ExpectedReturn {
    // Expected decoded values of one return: local coordinates in metres, plus either the raw
    // integers in the ori fields (Cartesian types) or radius, theta and phi (spherical types). The
    // other set stays at 0.
    float localX = 0.0f;
    float localY = 0.0f;
    float localZ = 0.0f;
    uint8_t reflectivity = 0;
    uint8_t tag = 0;
    int32_t oriX = 0;
    int32_t oriY = 0;
    int32_t oriZ = 0;
    uint32_t radius = 0;
    uint32_t theta = 0;
    uint32_t phi = 0;
    uint8_t dataType = 0;
};

struct TypedRecord {
    // bytes holds the whole record, header included. returns lists the expected points in the
    // order they appear in it, and is empty for type 6.
    std::vector<uint8_t> bytes;
    std::vector<ExpectedReturn> returns;
};

inline float MmToM(int64_t mm)
{
    // The integer is rounded to float, divided in double and rounded back to float; for example
    // 1000 mm gives 1.0f and -2000 mm gives -2.0f.
    return static_cast<float>(static_cast<double>(static_cast<float>(mm)) / 1000.0);
}

inline ExpectedReturn Cartesian(uint8_t type, int32_t x, int32_t y, int32_t z, uint8_t refl,
                                uint8_t tag)
{
    ExpectedReturn r;
    r.localX = MmToM(x);
    r.localY = MmToM(y);
    r.localZ = MmToM(z);
    r.reflectivity = refl;
    r.tag = tag;
    r.oriX = x;
    r.oriY = y;
    r.oriZ = z;
    r.dataType = type;
    return r;
}

inline ExpectedReturn Spherical(uint8_t type, uint32_t depth, uint16_t theta, uint16_t phi,
                                uint8_t refl, uint8_t tag)
{
    // theta and phi are in hundredths of a degree and are turned into radians with a float pi. For
    // example, theta 9000 and phi 0 give 90° and 0°, so x is the depth in metres and y and z are
    // near 0.
    const float d = MmToM(depth);
    const float thetaDeg = static_cast<float>(theta / 100.0);
    const float phiDeg = static_cast<float>(phi / 100.0);
    const float t = thetaDeg / 180.0f * 3.1415925f;
    const float p = phiDeg / 180.0f * 3.1415925f;
    ExpectedReturn r;
    r.localX = d * std::sin(t) * std::cos(p);
    r.localY = d * std::sin(t) * std::sin(p);
    r.localZ = d * std::cos(t);
    r.reflectivity = refl;
    r.tag = tag;
    r.radius = depth;
    r.theta = theta;
    r.phi = phi;
    r.dataType = type;
    return r;
}

// Record header: device index, packet version 5, slot 1, LiDAR index 2, reserved 0, error code
// 0x01020304, timestamp type 1, the data type, timestamp 1234567.
inline void RecordHeader(GoldenBytes& b, uint8_t deviceIndex, uint8_t type)
{
    // 19 bytes in all: five single bytes, the 4-byte error code, two single bytes and the 8-byte
    // timestamp. The data type lands at byte 10.
    b.U8(deviceIndex).U8(5).U8(1).U8(2).U8(0).U32(0x01020304).U8(1).U8(type).I64(1234567);
}

// A record of data type 0 to 8 whose values change from point to point (seed shifts them).
inline TypedRecord MakeRecord(uint8_t deviceIndex, uint8_t type, int seed = 0)
{
    TypedRecord t;
    GoldenBytes b;
    RecordHeader(b, deviceIndex, type);
    // seed shifts x, y, reflectivity and depth but not z, tag, theta or phi, so frames built with
    // different seeds differ only in the shifted fields.
    auto x = [seed](int k) { return 1000 + 7 * k + seed; };
    auto y = [seed](int k) { return -2000 - 3 * k - seed; };
    auto z = [](int k) { return 11 * k - 300; };
    auto refl = [seed](int k) { return static_cast<uint8_t>((k * 5 + seed) % 256); };
    auto tag = [](int k) { return static_cast<uint8_t>(k % 16); };
    auto depth = [seed](int k) { return static_cast<uint32_t>(5000 + 13 * k + seed); };
    auto theta = [](int k) { return static_cast<uint16_t>((k * 170) % 18000); };
    auto phi = [](int k) { return static_cast<uint16_t>((k * 360) % 36000); };
    switch (type) {
        case 0:
            for (int k = 0; k < 100; ++k) {
                b.I32(x(k)).I32(y(k)).I32(z(k)).U8(refl(k));
                t.returns.push_back(Cartesian(0, x(k), y(k), z(k), refl(k), 0));
            }
            break;
        case 1:
            for (int k = 0; k < 100; ++k) {
                b.U32(depth(k)).U16(theta(k)).U16(phi(k)).U8(refl(k));
                t.returns.push_back(Spherical(1, depth(k), theta(k), phi(k), refl(k), 0));
            }
            break;
        case 2:
            for (int k = 0; k < 96; ++k) {
                b.I32(x(k)).I32(y(k)).I32(z(k)).U8(refl(k)).U8(tag(k));
                t.returns.push_back(Cartesian(2, x(k), y(k), z(k), refl(k), tag(k)));
            }
            break;
        case 3:
            for (int k = 0; k < 96; ++k) {
                b.U32(depth(k)).U16(theta(k)).U16(phi(k)).U8(refl(k)).U8(tag(k));
                t.returns.push_back(Spherical(3, depth(k), theta(k), phi(k), refl(k), tag(k)));
            }
            break;
        case 4:
            // Types 4 and 7 group 2 or 3 Cartesian returns. The return index k = group ×
            // returns-per-group + r keeps the values running across groups.
            for (int g = 0; g < 48; ++g) {
                for (int r = 0; r < 2; ++r) {
                    const int k = 2 * g + r;
                    b.I32(x(k)).I32(y(k)).I32(z(k)).U8(refl(k)).U8(tag(k));
                    t.returns.push_back(Cartesian(4, x(k), y(k), z(k), refl(k), tag(k)));
                }
            }
            break;
        case 5:
            // The spherical multi-return types write one theta/phi pair per group, taken from the
            // group number g, followed by each return's depth, reflectivity and tag. All returns
            // of a group therefore share their angles.
            for (int g = 0; g < 48; ++g) {
                b.U16(theta(g)).U16(phi(g));
                for (int r = 0; r < 2; ++r) {
                    const int k = 2 * g + r;
                    b.U32(depth(k)).U8(refl(k)).U8(tag(k));
                    t.returns.push_back(Spherical(5, depth(k), theta(g), phi(g), refl(k), tag(k)));
                }
            }
            break;
        case 6:
            // The inertial record is 24 filler bytes with no returns.
            b.Fill(0x3C, 24);
            break;
        case 7:
            for (int g = 0; g < 30; ++g) {
                for (int r = 0; r < 3; ++r) {
                    const int k = 3 * g + r;
                    b.I32(x(k)).I32(y(k)).I32(z(k)).U8(refl(k)).U8(tag(k));
                    t.returns.push_back(Cartesian(7, x(k), y(k), z(k), refl(k), tag(k)));
                }
            }
            break;
        case 8:
            for (int g = 0; g < 30; ++g) {
                b.U16(theta(g)).U16(phi(g));
                for (int r = 0; r < 3; ++r) {
                    const int k = 3 * g + r;
                    b.U32(depth(k)).U8(refl(k)).U8(tag(k));
                    t.returns.push_back(Spherical(8, depth(k), theta(g), phi(g), refl(k), tag(k)));
                }
            }
            break;
        // Any other type gives the header alone, with no returns.
        default:
            break;
    }
    t.bytes = b.Bytes();
    return t;
}

// The record sizes of the recorded-file layout, index byte included.
inline size_t TypedRecordSize(uint8_t type)
{
    // Each size is the 19-byte header plus the points. Type 0 is 19 + 100 × 13 = 1319, type 5 is
    // 19 + 48 × (4 + 2 × 6) = 787, and type 6 is 19 + 24 = 43. Types beyond 8 give 0.
    static const size_t kSizes[9] = {1319, 919, 1363, 979, 1363, 787, 43, 1279, 679};
    return type < 9 ? kSizes[type] : 0;
}
