/*
 * Accepts a datagram only when its data-type byte names a known packet type whose fixed length
 * equals the datagram's size exactly.
 */
#include "protocols/sdk/sdk_point_packet.h"

#include "points/point_packet.h"

std::optional<size_t> SdkPointPacketLength(uint8_t dataType)
{
    const size_t length = PointPacketLength(dataType);
    if (length == 0) {
        return std::nullopt;
    }
    return length;
}

bool IsWholeSdkPointPacket(const uint8_t* data, size_t size)
{
    // The type byte must lie inside the datagram.
    if (size <= kPacketDataTypeAt) {
        return false;
    }
    const std::optional<size_t> length = SdkPointPacketLength(data[kPacketDataTypeAt]);
    return length && *length == size;
}
