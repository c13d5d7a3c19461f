#pragma once

// Point packets typed by hand from the packet layouts: a header, the first points of the
// packet, then zeros up to the packet's length (zero points decode as points at the origin).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace golden {

inline std::vector<uint8_t> Header(uint8_t dataType)
{
    return {
        0x05,                                                // version
        0x03,                                                // slot
        0x02,                                                // lidar id
        0xAA,                                                // reserved
        0x01,     0x02, 0x03, 0x04,                          // error code 0x04030201
        0x01,                                                // timestamp type
        dataType,                                            // data type
        0x10,     0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,  // timestamp
    };
}

// Header, then points, then zeros up to length bytes.
inline std::vector<uint8_t> Packet(uint8_t dataType, const std::vector<uint8_t>& points,
                                   size_t length)
{
    const std::vector<uint8_t> header = Header(dataType);
    std::vector<uint8_t> p(length, 0);
    std::copy(header.begin(), header.end(), p.begin());
    std::copy(points.begin(), points.end(), p.begin() + static_cast<ptrdiff_t>(header.size()));
    return p;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Type 0: 100 points of 13 bytes, 1318 bytes.
inline std::vector<uint8_t> Type0()
{
    return Packet(0,
                  {
                      0xE8, 0x03, 0x00, 0x00,  // x 1000
                      0x30, 0xF8, 0xFF, 0xFF,  // y -2000
                      0xF4, 0x01, 0x00, 0x00,  // z 500
                      0x1E,                    // reflectivity 30
                      0xFF, 0xFF, 0xFF, 0xFF,  // x -1
                      0x00, 0x00, 0x00, 0x00,  // y 0
                      0x40, 0xE2, 0x01, 0x00,  // z 123456
                      0xFF,                    // reflectivity 255
                  },
                  1318);
}

// Type 1: 100 points of 9 bytes, 918 bytes.
inline std::vector<uint8_t> Type1()
{
    return Packet(1,
                  {
                      0xD0, 0x07, 0x00, 0x00,  // depth 2000
                      0x28, 0x23,              // theta 9000
                      0x00, 0x00,              // phi 0
                      0x5A,                    // reflectivity 90
                      0xE8, 0x03, 0x00, 0x00,  // depth 1000
                      0x28, 0x23,              // theta 9000
                      0x28, 0x23,              // phi 9000
                      0x00,                    // reflectivity 0
                  },
                  918);
}

// Type 2: 96 points of 14 bytes, 1362 bytes.
inline std::vector<uint8_t> Type2()
{
    return Packet(2,
                  {
                      0xE8, 0x03, 0x00, 0x00,  // x 1000
                      0x30, 0xF8, 0xFF, 0xFF,  // y -2000
                      0xF4, 0x01, 0x00, 0x00,  // z 500
                      0x0F,                    // reflectivity 15
                      0x01,                    // tag: level A 1
                      0x00, 0x00, 0x00, 0x00,  // x 0
                      0xB8, 0x0B, 0x00, 0x00,  // y 3000
                      0x0C, 0xFE, 0xFF, 0xFF,  // z -500
                      0x78,                    // reflectivity 120
                      0x06,                    // tag: level A 2, level B 1
                  },
                  1362);
}

// Type 3: 96 points of 10 bytes, 978 bytes.
inline std::vector<uint8_t> Type3()
{
    return Packet(3,
                  {
                      0x88, 0x13, 0x00, 0x00,  // depth 5000
                      0x94, 0x11,              // theta 4500
                      0x50, 0x46,              // phi 18000
                      0x3C,                    // reflectivity 60
                      0x04,                    // tag: level B 1
                  },
                  978);
}

// Type 4: 48 points of two 14-byte returns, 1362 bytes.
inline std::vector<uint8_t> Type4()
{
    return Packet(4,
                  {
                      0xE8, 0x03, 0x00, 0x00,  // return 1: x 1000
                      0x00, 0x00, 0x00, 0x00,  //           y 0
                      0x00, 0x00, 0x00, 0x00,  //           z 0
                      0x96,                    //           reflectivity 150
                      0x00,                    //           tag 0
                      0xD0, 0x07, 0x00, 0x00,  // return 2: x 2000
                      0x00, 0x00, 0x00, 0x00,  //           y 0
                      0x00, 0x00, 0x00, 0x00,  //           z 0
                      0xFF,                    //           reflectivity 255
                      0x02,                    //           tag: level A 2
                  },
                  1362);
}

// Type 5: 48 points of 16 bytes (angles, then two 6-byte returns), 786 bytes.
inline std::vector<uint8_t> Type5()
{
    return Packet(5,
                  {
                      0x28, 0x23,              // theta 9000
                      0x00, 0x00,              // phi 0
                      0xB8, 0x0B, 0x00, 0x00,  // return 1: depth 3000
                      0x1E,                    //           reflectivity 30
                      0x00,                    //           tag 0
                      0xA0, 0x0F, 0x00, 0x00,  // return 2: depth 4000
                      0x5A,                    //           reflectivity 90
                      0x01,                    //           tag: level A 1
                  },
                  786);
}

// Type 6: one 24-byte IMU sample, 42 bytes.
inline std::vector<uint8_t> Type6()
{
    return Packet(6,
                  {
                      0x00, 0x00, 0x80, 0x3F,  // gyro x 1.0f
                      0x00, 0x00, 0x00, 0x40,  // gyro y 2.0f
                      0x00, 0x00, 0x40, 0x40,  // gyro z 3.0f
                      0x00, 0x00, 0x80, 0x40,  // acc x 4.0f
                      0x00, 0x00, 0xA0, 0x40,  // acc y 5.0f
                      0x00, 0x00, 0xC0, 0x40,  // acc z 6.0f
                  },
                  42);
}

// Type 7: 30 points of three 14-byte returns, 1278 bytes.
inline std::vector<uint8_t> Type7()
{
    return Packet(7,
                  {
                      0xE8, 0x03, 0x00, 0x00,  // return 1: x 1000
                      0x00, 0x00, 0x00, 0x00,  //           y 0
                      0x00, 0x00, 0x00, 0x00,  //           z 0
                      0x00,                    //           reflectivity 0
                      0x00,                    //           tag 0
                      0x00, 0x00, 0x00, 0x00,  // return 2: x 0
                      0xE8, 0x03, 0x00, 0x00,  //           y 1000
                      0x00, 0x00, 0x00, 0x00,  //           z 0
                      0x1E,                    //           reflectivity 30
                      0x00,                    //           tag 0
                      0x00, 0x00, 0x00, 0x00,  // return 3: x 0
                      0x00, 0x00, 0x00, 0x00,  //           y 0
                      0xE8, 0x03, 0x00, 0x00,  //           z 1000
                      0xFF,                    //           reflectivity 255
                      0x08,                    //           tag: level B 2
                  },
                  1278);
}

// Type 8: 30 points of 22 bytes (angles, then three 6-byte returns), 678 bytes.
inline std::vector<uint8_t> Type8()
{
    return Packet(8,
                  {
                      0x00, 0x00,              // theta 0
                      0x28, 0x23,              // phi 9000
                      0xE8, 0x03, 0x00, 0x00,  // return 1: depth 1000
                      0x00,                    //           reflectivity 0
                      0x00,                    //           tag 0
                      0xD0, 0x07, 0x00, 0x00,  // return 2: depth 2000
                      0x0F,                    //           reflectivity 15
                      0x00,                    //           tag 0
                      0x00, 0x00, 0x00, 0x00,  // return 3: depth 0
                      0x00,                    //           reflectivity 0
                      0x0C,                    //           tag: level B 3
                  },
                  678);
}

}  // namespace golden
