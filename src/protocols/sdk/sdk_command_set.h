#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// The vocabulary of the SDK protocol: command sets and ids, the request data each command
// carries and the acknowledgement fields read back. A frame payload is the command set, the
// command id, then the data; in an acknowledgement the first data byte is the return code
// (0 = success). Multi-byte numbers are little-endian. Builders return nullopt for a request
// that must not be sent.

enum class SdkCommandSet : uint8_t { General = 0, Lidar = 1, Hub = 2 };

enum class SdkGeneralCommandId : uint8_t {
    Broadcast = 0x00,
    Handshake = 0x01,
    DeviceInfo = 0x02,
    Heartbeat = 0x03,
    Sampling = 0x04,
    CoordinateSystem = 0x05,
    Disconnect = 0x06,
    ExceptionStatus = 0x07,
    SetIpConfig = 0x08,
    IpInfo = 0x09,
    Reboot = 0x0A,
    WriteConfigParams = 0x0B,
    ReadConfigParams = 0x0C,
    RequestUpgrade = 0x20,
    UpgradeData = 0x21,
    CompleteTransfer = 0x22,
    UpgradeProgress = 0x23,
    MulticastSearch = 0xE0,
    MulticastReset = 0xE1,
    FirmwareTypeText = 0xFF,
};

enum class SdkLidarCommandId : uint8_t {
    SetWorkMode = 0x00,
    SetExtrinsics = 0x01,
    GetExtrinsics = 0x02,
    RainFogSuppression = 0x03,
    SetFan = 0x04,
    GetFanState = 0x05,
    SetReturnMode = 0x06,
    GetReturnMode = 0x07,
    SetImuRate = 0x08,
    GetImuRate = 0x09,
};

enum class SdkHubCommandId : uint8_t {
    SubLidarList = 0x00,
    SetSubLidarMode = 0x01,
    SlotPower = 0x02,
    SetSubLidarExtrinsics = 0x03,
    GetSubLidarExtrinsics = 0x04,
    SubLidarStatus = 0x05,
    HubSwitch = 0x06,
    SubLidarRainFog = 0x07,
    SlotPowerState = 0x08,
    SetSubLidarFans = 0x09,
    GetSubLidarFans = 0x0A,
    SetSubLidarReturnModes = 0x0B,
    GetSubLidarReturnModes = 0x0C,
    SetSubLidarImuRates = 0x0D,
    GetSubLidarImuRates = 0x0E,
    WriteSubLidarConfig = 0x0F,
    ReadSubLidarConfig = 0x10,
};

// First-generation commands that the SDK stack sends to a device's loader.
constexpr uint16_t kSdkLoaderPort = 60000;
constexpr uint8_t kSdkLoaderGeneralSet = 0;
constexpr uint8_t kSdkLoaderEnterUpgradeId = 7;
constexpr uint8_t kSdkLoaderSubLidarSet = 50;
constexpr uint8_t kSdkLoaderSubLidarsEnterUpgradeId = 192;
// The loader accepts with 0, or with 167 when it first reboots into itself.
constexpr uint8_t kSdkLoaderRebooting = 167;
constexpr bool IsSdkLoaderAccepted(uint8_t retCode)
{
    return retCode == 0 || retCode == kSdkLoaderRebooting;
}

constexpr uint8_t kSdkReturnSuccess = 0;
// Return codes of the upgrade request; a busy device is asked again every 200 ms, at most
// 10 times.
constexpr uint8_t kSdkUpgradeReady = 0;
constexpr uint8_t kSdkUpgradeBusy = 2;
constexpr int kSdkUpgradeRetryIntervalMs = 200;
constexpr int kSdkUpgradeRetryLimit = 10;

// Acknowledgement payload: command set, command id, return code, then the data.
constexpr size_t kSdkAckOffsetSet = 0;
constexpr size_t kSdkAckOffsetId = 1;
constexpr size_t kSdkAckOffsetReturnCode = 2;
constexpr size_t kSdkAckHeaderSize = 3;

// Request data is at most the data field of a command record.
constexpr size_t kSdkMaxRequestData = 1500;
constexpr size_t kSdkMaxConfigParamBytes = 1024;
constexpr size_t kSdkMaxConfigKeys = 510;
constexpr size_t kSdkMaxHubConfigEntries = 510;
constexpr size_t kSdkMaxUpgradeChunk = 1024;
constexpr size_t kSdkCompleteTransferBlockSize = 256;
// A broadcast code travels in 16 bytes: at most 15 characters, then zero bytes.
constexpr size_t kSdkCodeFieldSize = 16;
constexpr size_t kSdkCodeMaxChars = 15;

enum class SdkCoordinateSystem : uint8_t { Cartesian = 0, Spherical = 1 };
enum class SdkIpMode : uint8_t { Dynamic = 0, Static = 1 };
// Configuration parameter keys, each with a one-byte value.
enum class SdkConfigKey : uint16_t { HighSensitivity = 1, ScanPattern = 2 };

// One configuration parameter: on the wire its 16-bit key, the 16-bit length of its value,
// then the value bytes.
struct KeyValueParam {
    uint16_t key = 0;
    std::vector<uint8_t> value;
};

// The parameters of one sensor behind a hub, under its broadcast code.
struct SubLidarParams {
    QString code;
    QVector<KeyValueParam> params;
};

// Writes the first 15 characters of code (Latin-1) into field and zero-fills the rest of
// its 16 bytes.
void WriteSdkCodeField(uint8_t* field, const QString& code);

// 0/0x01: the host address's octets in dotted order (hostIp holds the first octet in its
// most significant byte), the point port, the command port, the point port again.
std::vector<uint8_t> SdkHandshakeData(uint32_t hostIp, uint16_t pointPort, uint16_t cmdPort);
// 0/0x08: mode, then address, mask and gateway as octets in dotted order.
std::vector<uint8_t> SdkIpConfigData(SdkIpMode mode, uint32_t address, uint32_t mask,
                                     uint32_t gateway);
// 0/0x0A: a 16-bit zero.
std::vector<uint8_t> SdkRebootData();
// 0/0x0B: the parameters back to back; refused when empty, above 1024 bytes or with a value
// longer than 65535 bytes.
std::optional<std::vector<uint8_t>> SdkWriteConfigParamsData(const QVector<KeyValueParam>& params);
// 0/0x0C: key count byte, then the keys of params; refused for no keys, or for more than its
// count byte can hold.
std::optional<std::vector<uint8_t>> SdkReadConfigParamsData(const QVector<KeyValueParam>& params);
// 0/0x20: the four values the firmware package supplies.
std::vector<uint8_t> SdkRequestUpgradeData(uint8_t a, uint8_t b, uint32_t c, uint8_t d);
// 0/0x21: offset, length, flag byte, three zero bytes, then the image bytes; refused above
// 1024 bytes.
std::optional<std::vector<uint8_t>> SdkUpgradeData(uint32_t offset, uint32_t length, uint8_t flag,
                                                   const uint8_t* data);
// 0/0x22: two bytes, then the 256-byte block.
std::vector<uint8_t> SdkCompleteTransferData(uint8_t a, uint8_t b, const uint8_t* block);
// 0/0xE1: the code field, then the value byte.
std::vector<uint8_t> SdkMulticastResetData(const QString& code, uint8_t value);
// 1/0x01: roll, pitch, yaw in degrees as floats, x, y, z in millimetres.
std::vector<uint8_t> SdkExtrinsicsData(float roll, float pitch, float yaw, int32_t x, int32_t y,
                                       int32_t z);
// 2/0x02: slot 1 to 9, then off 0 or on 1; anything else is refused.
std::optional<std::vector<uint8_t>> SdkHubSlotPowerData(uint8_t slot, uint8_t on);
// 2/0x09, 0x0B, 0x0D: entry count byte, then per entry the code field and the value byte.
std::optional<std::vector<uint8_t>> SdkHubCodeValueData(const QMap<QString, uint8_t>& values);
// 2/0x0A, 0x0C, 0x0E: code count byte, then the code fields.
std::optional<std::vector<uint8_t>> SdkHubCodeListData(const QStringList& codes);
// 2/0x0F: per sensor the code field, a 16-bit parameter count and the parameters; refused
// when empty or above 1024 bytes.
std::optional<std::vector<uint8_t>> SdkHubWriteSubLidarConfigData(
    const QVector<SubLidarParams>& entries);
// 2/0x10: per sensor the code field, a key count byte and the keys; 1 to 510 sensors.
std::optional<std::vector<uint8_t>> SdkHubReadSubLidarConfigData(
    const QVector<SubLidarParams>& entries);
// First-generation 0/7: 1, then eight zero bytes.
std::vector<uint8_t> SdkLoaderEnterUpgradeData();
// First-generation 50/192: 1, then the caller's bytes.
std::optional<std::vector<uint8_t>> SdkLoaderSubLidarsEnterUpgradeData(const uint8_t* data,
                                                                       size_t length);

// Readers of acknowledgement payloads (set, id, return code, data); nullopt when the bytes
// end before the field.
std::optional<uint8_t> ReadSdkReturnCode(const uint8_t* payload, size_t size);

// The return code and the 16-bit value and byte that follow it in the write- and
// read-parameter acknowledgements.
struct SdkParamAck {
    uint8_t retCode = 0;
    uint16_t value16 = 0;
    uint8_t value8 = 0;
};
std::optional<SdkParamAck> ReadSdkParamAck(const uint8_t* payload, size_t size);

// Parameters back to back, as the read-parameter acknowledgement carries them after its
// SdkParamAck fields; nullopt when one runs past size.
std::optional<QVector<KeyValueParam>> ReadKeyValueParams(const uint8_t* data, size_t size);

// The firmware type text after the return code and its 16-bit length, as Latin-1.
std::optional<QString> ReadSdkFirmwareTypeText(const uint8_t* payload, size_t size);
