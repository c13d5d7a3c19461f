#pragma once

#include <cstdint>
#include <cstring>

#include <QString>

// The device model. A plain int wherever it travels.
namespace DeviceType {
constexpr int kHub = 0;
constexpr int kArkel = 1;
constexpr int kFasta = 2;
constexpr int kElmet = 3;
constexpr int kIvrel = 4;  // second-generation hub
constexpr int kHesta = 5;
constexpr int kBrenno = 6;
constexpr int kGorva = 7;
constexpr int kUnknownV1 = 255;  // a first-generation device of a type this system does not know
}  // namespace DeviceType

namespace DeviceKind {
constexpr int kUnknown = 0;  // only an SDK broadcast of a type this system does not know
constexpr int kSensor = 1;
constexpr int kHub = 2;
}  // namespace DeviceKind

// The protocol generation a device announced itself with.
namespace DeviceProtocol {
constexpr int kSdk = 0;
constexpr int kV1 = 1;
}  // namespace DeviceProtocol

// A broadcast code carries at most 15 characters; on the wire it fills a 16-byte field.
constexpr size_t kBroadcastCodeSize = 16;
constexpr size_t kBroadcastCodeMaxLength = kBroadcastCodeSize - 1;

// What one broadcast tells about one device. Copied by value.
struct DiscoveredDevice {
    char code[kBroadcastCodeSize] = {};  // NUL-terminated, NUL-padded
    uint32_t ip = 0;                     // sender address, first octet most significant
    uint16_t port = 0;                   // the device's command port
    int32_t kind = DeviceKind::kUnknown;
    int32_t type = 0;
    int32_t protocol = DeviceProtocol::kSdk;
};

// The code as the key of the per-device maps. Latin-1, so every byte stays one character and
// codes sort by their bytes.
inline QString BroadcastCodeText(const DiscoveredDevice& device)
{
    return QString::fromLatin1(device.code,
                               static_cast<int>(strnlen(device.code, kBroadcastCodeSize)));
}
