#pragma once

// Hub point packets typed by hand from the packet layout: the 18-byte header with the slot and
// sensor id of the sensor behind the hub, then the body filled with one marker byte, so that a
// packet found in a ring tells where it came from. Lengths per data type are written out here,
// not taken from the code under test.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace hubgolden {

// Packet lengths of data types 0 to 8.
constexpr size_t kLength[9] = {1318, 918, 1362, 978, 1362, 786, 42, 1278, 678};

inline std::vector<uint8_t> Packet(uint8_t dataType, uint8_t slot, uint8_t lidarId, uint8_t marker,
                                   size_t length)
{
    std::vector<uint8_t> p = {
        0x05,                                                // version
        slot,                                                // slot
        lidarId,                                             // sensor id
        0x00,                                                // reserved
        0x00,     0x00, 0x00, 0x00,                          // error code
        0x00,                                                // timestamp type
        dataType,                                            // data type
        0x01,     0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // timestamp
    };
    p.resize(length, marker);
    return p;
}

inline std::vector<uint8_t> Packet(uint8_t dataType, uint8_t slot, uint8_t lidarId, uint8_t marker)
{
    return Packet(dataType, slot, lidarId, marker, kLength[dataType]);
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The ring number of slot s and sensor id i, both from 1.
constexpr int Ring(int slot, int lidarId)
{
    return (slot - 1) * 3 + (lidarId - 1);
}

}  // namespace hubgolden
