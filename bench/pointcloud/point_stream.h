/*
 * Builds a deterministic synthetic point stream for the benchmarks: packets laid end to end, each
 * with its header fields set and its points filled through the data type's layout table. A small
 * linear congruential generator seeded from the type and the variant supplies every value, so
 * equal arguments always give equal bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_io.h"
#include "points/point_packet.h"

namespace bench {

// A simple scene: points within 100 m, mixed reflectivity, one return in eight tagged. Streams
// of different variants hold different points.
inline std::vector<uint8_t> MakeStream(uint8_t type, size_t packets, uint32_t variant = 0)
{
    // The type indexes the layout table unchecked, so it must be a type the table holds.
    const PointTypeLayout& l = kPointTypeLayouts[type];
    std::vector<uint8_t> stream(packets * l.packetLength, 0);
    // Type 2 gives seed 12347 with variant 0 and 20266 with variant 1.
    uint32_t seed = 12345u + type + 7919u * variant;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of this generator repeat quickly, so they are shifted away.
        return seed >> 8;
    };
    for (size_t p = 0; p < packets; ++p) {
        uint8_t* packet = stream.data() + p * l.packetLength;
        packet[0] = 5;
        packet[kPacketDataTypeAt] = type;
        WriteLe64(packet + kPacketTimestampAt, 1000000ull * p);
        uint8_t* point = packet + kPointPacketHeaderSize;
        // A type with no returns gets header-only packets whose point bytes stay zero.
        for (unsigned i = 0; i < l.pointCount && l.returnCount > 0; ++i, point += l.pointSize) {
            if (l.spherical) {
                WriteLe16(point + l.thetaAt, static_cast<uint16_t>(next() % 18000));
                WriteLe16(point + l.phiAt, static_cast<uint16_t>(next() % 36000));
            }
            for (unsigned k = 0; k < l.returnCount; ++k) {
                uint8_t* ret = point + l.firstReturnAt + k * l.returnStride;
                if (l.spherical) {
                    WriteLe32(ret + l.valueAt, next() % 100000);
                } else {
                    for (int axis = 0; axis < 3; ++axis) {
                        // Each axis falls in -100000 to 99999 mm.
                        const int32_t mm = static_cast<int32_t>(next() % 200000) - 100000;
                        WriteLe32(ret + l.valueAt + 4 * axis, static_cast<uint32_t>(mm));
                    }
                }
                ret[l.reflectivityAt] = static_cast<uint8_t>(next());
                if (l.tagged) {
                    // About one return in eight gets tag 0x01.
                    ret[l.tagAt] = (next() % 8 == 0) ? 0x01 : 0x00;
                }
            }
        }
    }
    return stream;
}

}  // namespace bench
