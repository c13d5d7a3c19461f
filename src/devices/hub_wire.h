#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>

#include "core/ExtrinsicPose.h"

// The data a hub exchanges about the sensors behind it (command set 2): readers of the
// acknowledgement data and the request builders the hub's operation handler fills itself.
// "Data" is what follows the return code. Codes travel in 16-byte fields; a code is read up to
// its first zero byte and at most 15 characters, as every broadcast code is, so the 16th byte
// of a full field is never taken.

constexpr size_t kHubCodeFieldSize = 16;

// 2/0x00: count, then 23-byte entries.
constexpr size_t kHubListEntrySize = 23;
constexpr size_t kHubListTypeAt = 16;
constexpr size_t kHubListFirmwareAt = 17;
constexpr size_t kHubListSlotAt = 21;
constexpr size_t kHubListLidarIdAt = 22;
static_assert(kHubListLidarIdAt + 1 == kHubListEntrySize, "list entry adds up");

// 2/0x05: count, then 22-byte entries.
constexpr size_t kHubStatusEntrySize = 22;
constexpr size_t kHubStatusWorkStateAt = 16;
constexpr size_t kHubStatusRainFogAt = 17;
constexpr size_t kHubStatusCodeAt = 18;
static_assert(kHubStatusCodeAt + 4 == kHubStatusEntrySize, "status entry adds up");

// 2/0x04: count, then 41-byte entries: result, code, three float angles, three int32 mm.
constexpr size_t kHubPoseEntrySize = 41;
constexpr size_t kHubPoseCodeAt = 1;
constexpr size_t kHubPoseAnglesAt = 17;
constexpr size_t kHubPoseMmAt = 29;
static_assert(kHubPoseMmAt + 12 == kHubPoseEntrySize, "pose entry adds up");

// 2/0x0A, 0x0C, 0x0E: count, then 18-byte entries: result, code, value.
constexpr size_t kHubValueEntrySize = 18;
constexpr size_t kHubValueCodeAt = 1;
constexpr size_t kHubValueAt = 17;
static_assert(kHubValueAt + 1 == kHubValueEntrySize, "value entry adds up");

// Whole acknowledgement payload of 2/0x01, 0x09, 0x0B, 0x0D: set, id, return code, count at
// byte 3, then 17-byte entries from byte 4: result, code.
constexpr size_t kHubResultCountAt = 3;
constexpr size_t kHubResultEntriesAt = 4;
constexpr size_t kHubResultEntrySize = 17;

// 2/0x10: 22-byte heads (byte 0 unused, code, three unused bytes, 16-bit parameter count),
// each followed by its parameters: 16-bit key, 16-bit length, value.
constexpr size_t kHubConfigHeadSize = 22;
constexpr size_t kHubConfigCodeAt = 1;
constexpr size_t kHubConfigCountAt = 20;
static_assert(kHubConfigCountAt + 2 == kHubConfigHeadSize, "config head adds up");
constexpr size_t kHubConfigParamHeadSize = 4;

// Requests: a count byte, then per sensor a code and a mode byte (2/0x01, 2/0x07) or a code
// and a pose (2/0x03); at most 1500 bytes.
constexpr size_t kHubRequestMax = 1500;
constexpr size_t kHubCodeByteEntrySize = 17;
constexpr size_t kHubPoseRequestEntrySize = 40;
constexpr size_t kHubMaxCodeByteEntries = (kHubRequestMax - 1) / kHubCodeByteEntrySize;
constexpr size_t kHubMaxPoseEntries = (kHubRequestMax - 1) / kHubPoseRequestEntrySize;
static_assert(kHubMaxCodeByteEntries == 88 && kHubMaxPoseEntries == 37, "frame limits");

struct HubSubLidarListEntry {
    int deviceType = 0;
    uint8_t firmware[4] = {};
    int slot = 0;
    int lidarId = 0;
};

struct HubSubLidarStatusEntry {
    int workState = 0;
    int rainFog = 0;
    uint32_t statusCode = 0;
};

struct HubConfigValue {
    QString code;
    uint16_t key = 0;
    uint8_t value = 0;
};

// A code field's text: up to the first zero byte, at most 15 characters, Latin-1.
QString ReadHubCodeField(const uint8_t* field);

// Counted entries: the first data byte counts them, a count beyond the entries present is cut
// to those present. In the list a code's later entry wins, elsewhere its first.
QMap<QString, HubSubLidarListEntry> ReadHubSubLidarList(const uint8_t* data, size_t size);
QMap<QString, HubSubLidarStatusEntry> ReadHubSubLidarStatus(const uint8_t* data, size_t size);
// x, y, z arrive in millimetres and leave in metres.
QMap<QString, ExtrinsicPose> ReadHubSubLidarPoses(const uint8_t* data, size_t size);
// Only entries whose result byte is 0.
QMap<QString, uint8_t> ReadHubSubLidarValues(const uint8_t* data, size_t size);

// The per-sensor results of a set command, read from its whole payload; a code's later entry
// wins. Empty when the payload ends before its count.
QMap<QString, uint8_t> ReadHubSetResults(const uint8_t* payload, size_t size);

// Every parameter of the configuration reply, in order, until a head or parameter would end
// past size; a parameter with no value bytes is passed over.
std::vector<HubConfigValue> ReadHubSubLidarConfig(const uint8_t* data, size_t size);

// "%1.%2.%3%4", each byte as at least two decimal digits.
QString HubFirmwareText(const uint8_t firmware[4]);

// nullopt when there are more entries than a request holds.
std::optional<std::vector<uint8_t>> HubCodeByteRequest(const QMap<QString, uint8_t>& values);
std::optional<std::vector<uint8_t>> HubCodeByteRequest(const QStringList& codes, uint8_t value);
// x, y, z go out as millimetres: metres times 1000, truncated toward zero.
std::optional<std::vector<uint8_t>> HubPoseRequest(const QMap<QString, ExtrinsicPose>& poses);
