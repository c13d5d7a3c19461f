#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/device_types.h"
#include "protocols/sdk/sdk_wire.h"
#include "protocols/v1/v1_wire.h"

// The two discovery broadcasts, read with pure functions: an SDK frame of 34 bytes heard on
// port 55000 and a first-generation frame of 32 bytes heard on port 50000.

constexpr uint16_t kSdkBroadcastPort = 55000;
constexpr uint16_t kV1BroadcastPort = 50000;

// Both broadcasts carry the code and the type byte at the same places.
constexpr size_t kBroadcastOffsetCode = 11;
constexpr size_t kBroadcastOffsetType = kBroadcastOffsetCode + kBroadcastCodeSize;

// SDK: the frame header, set 0 / id 0, code, type, two reserved bytes, the frame CRC-32.
constexpr size_t kSdkBroadcastOffsetCmdSet = kSdkHeaderSize;
constexpr size_t kSdkBroadcastOffsetCmdId = kSdkHeaderSize + 1;
constexpr size_t kSdkBroadcastOffsetReserved = kBroadcastOffsetType + 1;
constexpr size_t kSdkBroadcastOffsetCrc = kSdkBroadcastOffsetReserved + 2;
constexpr size_t kSdkBroadcastLength = kSdkBroadcastOffsetCrc + kSdkTrailerSize;
constexpr uint8_t kSdkBroadcastCmdSet = 0;
constexpr uint8_t kSdkBroadcastCmdId = 0;
static_assert(kSdkBroadcastOffsetCmdId + 1 == kBroadcastOffsetCode, "code follows the id");
static_assert(kSdkBroadcastLength == 34, "an SDK broadcast is 34 bytes");

// V1: the frame header with set 0x32 / id 0x21, code, type, the command port, the CRC-16.
constexpr size_t kV1BroadcastOffsetPort = kBroadcastOffsetType + 1;
constexpr size_t kV1BroadcastOffsetCrc = kV1BroadcastOffsetPort + 2;
constexpr size_t kV1BroadcastLength = kV1BroadcastOffsetCrc + kV1TrailerSize;
constexpr uint8_t kV1BroadcastCmdSet = 0x32;
constexpr uint8_t kV1BroadcastCmdId = 0x21;
static_assert(kV1HeaderSize == kBroadcastOffsetCode, "code follows the id");
static_assert(kV1BroadcastLength == 32, "a V1 broadcast is 32 bytes");

// Datagrams this long or longer are not read as broadcasts.
constexpr size_t kBroadcastDatagramLimit = 1024;

struct DeviceModel {
    int32_t kind = DeviceKind::kUnknown;
    int32_t type = 0;
};

// The type byte of each generation mapped to kind and type. Bytes of 0x80 and above are
// negative on the wire and count as unknown.
DeviceModel SdkDeviceModel(uint8_t typeByte);
DeviceModel V1DeviceModel(uint8_t typeByte);

// Every valid broadcast in one datagram, in order. senderIp is the datagram's source address
// (first octet most significant); an SDK device's command port is the datagram's source port,
// a first-generation device's the one its broadcast carries. Frames are searched from each
// start byte: a candidate that fails a check is passed over by one byte, and one whose length
// field reaches past the datagram ends the search.
std::vector<DiscoveredDevice> ParseSdkBroadcasts(const uint8_t* data, size_t size,
                                                 uint32_t senderIp, uint16_t senderPort);
std::vector<DiscoveredDevice> ParseV1Broadcasts(const uint8_t* data, size_t size,
                                                uint32_t senderIp);
