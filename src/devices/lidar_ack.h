#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QMap>
#include <QString>
#include <QVector>

#include "core/ExtrinsicPose.h"
#include "protocols/sdk/sdk_command_set.h"

// Readers of the data a sensor sends back in its acknowledgements: the bytes after the return
// code (or, for the pushed exception status, the whole payload). Every reader checks the size
// before it reads; multi-byte values are little-endian.

// Heartbeat: work state, one further byte, status code.
constexpr size_t kLidarHeartbeatDataSize = 6;
struct LidarHeartbeat {
    uint8_t workState = 0;
    uint32_t statusCode = 0;
};
std::optional<LidarHeartbeat> ReadLidarHeartbeat(const uint8_t* data, size_t size);

// Device information: the four firmware version bytes.
constexpr size_t kLidarDeviceInfoDataSize = 4;
// "%1.%2.%3%4", each byte as at least two decimal digits: 3, 8, 0, 0 give "03.08.0000".
QString FormatFirmwareVersion(const std::array<uint8_t, 4>& bytes);
std::optional<QString> ReadLidarFirmwareVersion(const uint8_t* data, size_t size);

// Extrinsics: roll, pitch, yaw in degrees as floats, then x, y, z in whole millimetres.
constexpr size_t kLidarExtrinsicsDataSize = 24;
struct LidarExtrinsicsMm {
    float roll = 0.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};
std::optional<LidarExtrinsicsMm> ReadLidarExtrinsics(const uint8_t* data, size_t size);
// Millimetres divided by 1000 in single precision.
ExtrinsicPose ExtrinsicsToPose(const LidarExtrinsicsMm& extrinsics);
// Metres multiplied by 1000 in single precision and truncated toward zero; a value outside the
// 32-bit range is clamped to it.
LidarExtrinsicsMm PoseToExtrinsics(const ExtrinsicPose& pose);

// IP information: mode byte, then address, mask and gateway as octets in dotted order. Some
// devices answer with the mode byte and the address only.
constexpr size_t kLidarIpInfoShortSize = 5;
constexpr size_t kLidarIpInfoFullSize = 13;
struct LidarIpInfo {
    uint8_t mode = 0;
    std::array<uint8_t, 4> address{};
    std::array<uint8_t, 4> mask{};
    std::array<uint8_t, 4> gateway{};
};
// Any successful reply: the bytes a short reply does not carry count as 0 (five bytes give a
// zero mask and gateway, none an all-zero record) and nothing is read past size. A longer reply
// is read as far as the record goes. Empty only for a null data pointer with a size.
std::optional<LidarIpInfo> ReadLidarIpInfo(const uint8_t* data, size_t size);

// Read configuration parameters: three bytes (the 16-bit value and the byte after the return
// code), then entries of a 16-bit key, a 16-bit length and the value. The entries that end
// within size, in order; the walk stops at the first entry cut short.
QVector<KeyValueParam> WalkConfigParamReply(const uint8_t* data, size_t size);

// Firmware type text: a 16-bit length, then that many Latin-1 characters (as many as there
// are). The text is space-separated "key:value" pairs.
struct FirmwareTypeInfo {
    bool hasData = false;          // false for a reply without data
    bool wellFormed = false;       // every part is exactly one key and one value
    QMap<QString, QString> pairs;  // the first value of each key; empty when not well formed
    bool application = false;      // "FmType" is "App"
};
FirmwareTypeInfo ParseFirmwareTypeText(const uint8_t* data, size_t size);

// The exception status the sensor pushes (0/0x07): exactly set, id and a 32-bit status code.
constexpr size_t kLidarExceptionPayloadSize = 6;
std::optional<uint32_t> ReadLidarExceptionStatus(const uint8_t* payload, size_t size);
