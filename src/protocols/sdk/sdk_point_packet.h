#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// What the point receiver needs of a point packet: the packet length its data type fixes. A
// packet carries no length of its own, so a reader of the concatenated stream steps by these
// lengths; only datagrams of exactly this length may enter that stream. The lengths come from
// the one table of packet layouts (pointcloud/point_packet.h).

// The packet length of a data type, nullopt for a type that is not defined.
std::optional<size_t> SdkPointPacketLength(uint8_t dataType);

// True when the datagram is one whole packet: its data type is defined and its length is that
// type's packet length.
bool IsWholeSdkPointPacket(const uint8_t* data, size_t size);
