#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QString>

// Byte layouts of the three firmware file formats: the first-generation image (41-byte header,
// image data, 16-byte trailer), the SDK package (286-byte header, payload, MD5 of everything
// before it) and the hub's combined package of first-generation images for the sensors behind
// it. Pure functions over bytes; every number is little-endian.

constexpr size_t kMd5Size = 16;

// First-generation image header.
constexpr size_t kFirmwareBinTagAt = 1;
constexpr size_t kFirmwareBinVersionAt = 5;  // fourth, third, second, first part
constexpr size_t kFirmwareBinMarkAt = 9;
constexpr size_t kFirmwareBinMd5At = 23;
constexpr size_t kFirmwareBinCrcAt = 39;
constexpr size_t kFirmwareBinHeaderSize = 41;
constexpr size_t kFirmwareBinTrailerSize = 16;
static_assert(kFirmwareBinMd5At + kMd5Size == kFirmwareBinCrcAt, "MD5 ends at the CRC");
static_assert(kFirmwareBinCrcAt + 2 == kFirmwareBinHeaderSize, "first-generation header adds up");
constexpr uint32_t kFirmwareBinTag = 0x01000001;
constexpr uint8_t kFirmwareBinMark = 1;
constexpr uint16_t kFirmwareBinCrcInitial = 0x3692;

struct FirmwareBinHeader {
    uint32_t tag = 0;
    uint8_t version[4] = {};  // first part first
    uint8_t mark = 0;
    std::array<uint8_t, kMd5Size> md5{};
    uint16_t storedCrc = 0;
    uint16_t computedCrc = 0;  // over bytes 0 to 38
};

// Empty when fewer than the header's bytes are given.
std::optional<FirmwareBinHeader> ReadFirmwareBinHeader(const uint8_t* data, size_t size);
// Tag, mark byte and CRC.
bool IsValidFirmwareBinHeader(const FirmwareBinHeader& header);

// SDK package header.
constexpr size_t kPackageVersionAt = 4;  // fourth, third, second, first part
constexpr size_t kPackagePayloadSizeAt = 8;
constexpr size_t kPackageRequestFirstAt = 12;
constexpr size_t kPackageDeviceTypeAt = 13;
constexpr size_t kPackageFlagAt = 14;
constexpr size_t kPackageCompleteFirstAt = 17;
constexpr size_t kPackageCompleteSecondAt = 18;
constexpr size_t kPackageBlockAt = 20;
constexpr size_t kPackageBlockSize = 256;
constexpr size_t kPackageCrcAt = 284;
constexpr size_t kPackageHeaderSize = 286;
static_assert(kPackageBlockAt + kPackageBlockSize + 8 == kPackageCrcAt, "block, 8 spare, CRC");
static_assert(kPackageCrcAt + 2 == kPackageHeaderSize, "package header adds up");
constexpr uint8_t kPackageFlag = 1;
constexpr uint16_t kPackageCrcInitial = 0;

struct FirmwarePackageHeader {
    uint8_t version[4] = {};  // first part first
    uint32_t payloadSize = 0;
    uint8_t requestFirst = 0;
    uint8_t deviceType = 0;
    uint8_t flag = 0;
    uint8_t completeFirst = 0;
    uint8_t completeSecond = 0;
    std::array<uint8_t, kPackageBlockSize> block{};
    uint16_t storedCrc = 0;
    uint16_t computedCrc = 0;  // over bytes 0 to 283
};

std::optional<FirmwarePackageHeader> ReadFirmwarePackageHeader(const uint8_t* data, size_t size);

// What the SDK sensor upgrade sends of a valid package. The values' meaning is the sensor's.
struct FirmwareUpgradeRequest {
    uint8_t requestFirst = 0;  // header byte 12
    uint32_t payloadSize = 0;
    uint8_t flag = 0;            // header byte 14, also the flag of every data command
    uint8_t deviceType = 0;      // header byte 13
    uint8_t completeFirst = 0;   // header byte 17
    uint8_t completeSecond = 0;  // header byte 18
    std::array<uint8_t, kPackageBlockSize> block{};
};

FirmwareUpgradeRequest MakeUpgradeRequest(const FirmwarePackageHeader& header);

// "%1.%2.%3%4", each part at least two decimal digits: 3, 7, 0, 0 gives 03.07.0000.
QString FirmwareVersionText(const uint8_t version[4]);

// The model word and the first version number a firmware file of a device type carries.
struct FirmwareModel {
    int deviceType;
    const char* word;
    int firstVersion;
};
// Null for a type without firmware files.
const FirmwareModel* FindFirmwareModel(int deviceType);

// A firmware file's complete base name is "QUEND_<model word>_FW_<version>", split at "_"
// exactly (case-sensitive, empty parts count).
bool MatchesFirmwareName(const QString& completeBaseName, int deviceType, const QString& version);

// A version in the "NN.NN.NNNN" form of the file names, as the four numbers a combined
// package entry carries (the third part split into two two-digit numbers); empty otherwise.
std::optional<std::array<uint8_t, 4>> ParseFirmwareNameVersion(const QString& version);

// Combined package for the sensors behind a hub: header, then entries of a 10-byte head
// followed by one whole first-generation image file.
constexpr size_t kBigPackMagicAt = 0;
constexpr size_t kBigPackTotalSizeAt = 4;
constexpr size_t kBigPackOneAt = 8;
constexpr size_t kBigPackCountAt = 9;
constexpr size_t kBigPackCrcAt = 10;
constexpr size_t kBigPackHeaderSize = 11;
static_assert(kBigPackCrcAt + 1 == kBigPackHeaderSize, "combined header adds up");
constexpr uint32_t kBigPackMagic = 0x4A534655;  // "UFSJ"
constexpr uint8_t kBigPackCrcInitial = 0x77;

constexpr size_t kBigPackEntryTypeAt = 0;
constexpr size_t kBigPackEntrySizeAt = 1;
constexpr size_t kBigPackEntryOneAt = 5;
constexpr size_t kBigPackEntryVersionAt = 6;
constexpr size_t kBigPackEntryHeadSize = 10;
static_assert(kBigPackEntryVersionAt + 4 == kBigPackEntryHeadSize, "entry head adds up");

std::array<uint8_t, kBigPackHeaderSize> EncodeBigPackHeader(uint32_t totalSize, uint8_t count);
// entrySize is the image file's size + 10.
std::array<uint8_t, kBigPackEntryHeadSize> EncodeBigPackEntryHead(
    uint8_t deviceType, uint32_t entrySize, const std::array<uint8_t, 4>& version);
