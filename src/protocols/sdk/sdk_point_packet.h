#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// What the point receiver needs of a point packet: the data type byte and the packet length
// it fixes. A packet carries no length of its own, so a reader of the concatenated stream
// steps by these lengths; only datagrams of exactly this length may enter that stream.
constexpr size_t kSdkPointOffsetDataType = 9;
constexpr size_t kSdkPointHeaderSize = 18;
constexpr uint8_t kSdkPointMaxDataType = 8;

// The packet length of a data type, nullopt for a type that is not defined.
std::optional<size_t> SdkPointPacketLength(uint8_t dataType);

// True when the datagram is one whole packet: its data type is defined and its length is that
// type's packet length.
bool IsWholeSdkPointPacket(const uint8_t* data, size_t size);
