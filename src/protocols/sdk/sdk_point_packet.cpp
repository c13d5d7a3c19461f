#include "protocols/sdk/sdk_point_packet.h"

namespace {

struct PacketShape {
    size_t points;
    size_t pointSize;
};

// Per data type: points per packet and bytes per point, after the 18-byte header.
constexpr PacketShape kShapes[kSdkPointMaxDataType + 1] = {
    {100, 13},  // 0 Cartesian
    {100, 9},   // 1 spherical
    {96, 14},   // 2 Cartesian with tag
    {96, 10},   // 3 spherical with tag
    {48, 28},   // 4 Cartesian, two returns
    {48, 16},   // 5 spherical, two returns
    {1, 24},    // 6 IMU sample
    {30, 42},   // 7 Cartesian, three returns
    {30, 22},   // 8 spherical, three returns
};

}  // namespace

std::optional<size_t> SdkPointPacketLength(uint8_t dataType)
{
    if (dataType > kSdkPointMaxDataType) {
        return std::nullopt;
    }
    return kSdkPointHeaderSize + kShapes[dataType].points * kShapes[dataType].pointSize;
}

bool IsWholeSdkPointPacket(const uint8_t* data, size_t size)
{
    if (size <= kSdkPointOffsetDataType) {
        return false;
    }
    const std::optional<size_t> length = SdkPointPacketLength(data[kSdkPointOffsetDataType]);
    return length && *length == size;
}
