#pragma once

#include <array>
#include <cstdint>

#include <QString>

// IP settings as the settings pages fill them and the SDK command carries them: mode (0
// dynamic, 1 static), then address, mask and gateway, each as the four octets of its dotted
// form in order. 16 bytes, copied by value.
struct IpConfig {
    int32_t mode = 0;
    std::array<uint8_t, 4> address{};
    std::array<uint8_t, 4> mask{};
    std::array<uint8_t, 4> gateway{};
};
static_assert(sizeof(IpConfig) == 16, "mode and three four-octet fields");

// What a proxy tells about its sensor. Addresses are numbers with the first octet of the
// dotted form in the most significant byte; the firmware version is "%1.%2.%3%4".
struct LidarInfo {
    int32_t state = 0;
    int32_t workState = 0;         // 0 initializing, 1 normal, 2 power saving, 3 standby, 4 error
    uint32_t statusCode = 0;       // bits 30-31: 0 normal, 1 warning, 2 error
    int32_t coordinateSystem = 0;  // 0 Cartesian, 1 spherical
    uint8_t fan = 0;
    uint8_t returnMode = 0;
    uint8_t imuRate = 0;
    uint8_t highSensitivity = 0;
    uint8_t scanPattern = 0;
    QString firmwareVersion;
    int32_t ipMode = 0;
    uint32_t ipAddress = 0;
    uint32_t ipMask = 0;
    uint32_t ipGateway = 0;
    bool rainFog = false;
};

// The first octet of octets becomes the most significant byte.
constexpr uint32_t OctetsToIpNumber(const std::array<uint8_t, 4>& octets)
{
    return (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) |
           uint32_t{octets[3]};
}
