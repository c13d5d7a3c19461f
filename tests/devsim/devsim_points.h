#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ExtrinsicPose.h"

// Point packets as sensors stream them: an 18-byte header (version, slot, sensor id, reserved,
// 32-bit error code, timestamp type, data type, 8-byte timestamp) and a fixed number of points
// whose layout the data type selects. Packets are built once per scan over a small scene and
// only stamped (timestamp, error code) when sent.
namespace devsim {

constexpr size_t kPointHeaderSize = 18;
constexpr int kImuDataType = 6;
constexpr uint8_t kPacketVersion = 5;

struct PointTypeInfo {
    uint8_t dataType;
    uint16_t packetSize;
    uint16_t pointsPerPacket;
    uint16_t pointSize;
    bool spherical;
    uint8_t returns;  // 0 for the IMU sample
    bool tag;
};

constexpr PointTypeInfo kPointTypes[] = {
    {0, 1318, 100, 13, false, 1, false},  // x, y, z int32 mm, reflectivity
    {1, 918, 100, 9, true, 1, false},     // depth uint32 mm, theta, phi uint16, reflectivity
    {2, 1362, 96, 14, false, 1, true},    // as 0, then tag
    {3, 978, 96, 10, true, 1, true},      // as 1, then tag
    {4, 1362, 48, 28, false, 2, true},    // two returns of type 2
    {5, 786, 48, 16, true, 2, true},      // theta, phi, two returns (depth, reflectivity, tag)
    {6, 42, 1, 24, false, 0, false},      // IMU: gyro x, y, z, acc x, y, z, float32
    {7, 1278, 30, 42, false, 3, true},    // three returns of type 2
    {8, 678, 30, 22, true, 3, true},      // theta, phi, three returns
};

constexpr bool PointTableAddsUp()
{
    for (const PointTypeInfo& t : kPointTypes) {
        if (kPointHeaderSize + size_t{t.pointsPerPacket} * t.pointSize != t.packetSize) {
            return false;
        }
    }
    return true;
}
static_assert(PointTableAddsUp(), "packet length = 18 + points x point size");

// Null for a data type outside 0 to 8.
const PointTypeInfo* FindPointType(int dataType);
// The data type a sensor streams after a change of coordinate system (0 Cartesian,
// 1 spherical): 0/2/4/7 and 1/3/5/8 pair up; the IMU type stays.
int DataTypeForCoordinates(int dataType, int coordinateSystem);
int CoordinateSystemOf(int dataType);

struct ScanSetup {
    int dataType = 0;
    ExtrinsicPose pose;  // where the sensor stands in the scene
    int points = 1000;   // returns-carrying points (IMU samples for type 6) per scan
    uint8_t slot = 0;
    uint8_t lidarId = 1;
};

// One scan of the scene as whole packets back to back: a raster of 120 x 40 degrees (azimuth
// -60 to 60, elevation -25 to 15) seen from the pose, rounded up to whole packets. Misses come
// out as zero points. Empty for an unknown data type or a point count below 1.
std::vector<uint8_t> BuildScanPackets(const ScanSetup& scan);

// Writes the send-time fields of one packet.
void StampPacket(uint8_t* packet, uint64_t timestampNs, uint32_t errorCode);

}  // namespace devsim
