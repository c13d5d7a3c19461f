/*
 * Reads and writes the fixed byte layouts of the firmware formats. It decodes the two header kinds
 * into structs holding both the stored and the recomputed CRC, checks a first-generation header,
 * copies an SDK header into an upgrade request, and encodes the combined package's header and
 * entry heads. The file-name helpers tie a firmware file name to a device type's model word and
 * turn its version text into the four numbers an entry head carries. Each function works only on
 * its arguments and constant tables.
 */
#include "firmware/image_header.h"

#include <algorithm>

#include <QRegularExpression>
#include <QStringList>

#include "core/byte_io.h"
#include "core/crc.h"

namespace {

// FindFirmwareModel searches this table front to back on the device type alone.
constexpr FirmwareModel kModels[] = {
    {0, "HUB", 8},   {1, "ARKEL", 3}, {2, "FASTA", 7},   {3, "ELMET", 6},
    {4, "IVREL", 9}, {5, "HESTA", 4}, {6, "BRENNO", 10}, {7, "GORVA", 11},
};

}  // namespace

std::optional<FirmwareBinHeader> ReadFirmwareBinHeader(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kFirmwareBinHeaderSize) {
        return std::nullopt;
    }
    FirmwareBinHeader header;
    header.tag = ReadLe32(data + kFirmwareBinTagAt);
    for (int i = 0; i < 4; ++i) {
        // The four version bytes are stored last part first, so reading them backwards gives first
        // part first: bytes 00 00 07 03 at offsets 5 to 8 give 3, 7, 0, 0.
        header.version[i] = data[kFirmwareBinVersionAt + 3 - i];
    }
    header.mark = data[kFirmwareBinMarkAt];
    std::copy(data + kFirmwareBinMd5At, data + kFirmwareBinMd5At + kMd5Size, header.md5.begin());
    header.storedCrc = ReadLe16(data + kFirmwareBinCrcAt);
    // Recomputed over every byte before the CRC field, so validity comes down to comparing the two
    // values.
    header.computedCrc = CalcV1Crc16(data, kFirmwareBinCrcAt, kFirmwareBinCrcInitial);
    return header;
}

bool IsValidFirmwareBinHeader(const FirmwareBinHeader& header)
{
    // All three must hold; a wrong tag or mark fails even when the CRC matches.
    return header.tag == kFirmwareBinTag && header.mark == kFirmwareBinMark &&
           header.storedCrc == header.computedCrc;
}

std::optional<FirmwarePackageHeader> ReadFirmwarePackageHeader(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kPackageHeaderSize) {
        return std::nullopt;
    }
    FirmwarePackageHeader header;
    for (int i = 0; i < 4; ++i) {
        header.version[i] = data[kPackageVersionAt + 3 - i];
    }
    header.payloadSize = ReadLe32(data + kPackagePayloadSizeAt);
    header.requestFirst = data[kPackageRequestFirstAt];
    header.deviceType = data[kPackageDeviceTypeAt];
    header.flag = data[kPackageFlagAt];
    header.completeFirst = data[kPackageCompleteFirstAt];
    header.completeSecond = data[kPackageCompleteSecondAt];
    std::copy(data + kPackageBlockAt, data + kPackageBlockAt + kPackageBlockSize,
              header.block.begin());
    header.storedCrc = ReadLe16(data + kPackageCrcAt);
    // Computed here but not compared; a caller decides validity from storedCrc and computedCrc.
    header.computedCrc = CalcV1Crc16(data, kPackageCrcAt, kPackageCrcInitial);
    return header;
}

FirmwareUpgradeRequest MakeUpgradeRequest(const FirmwarePackageHeader& header)
{
    FirmwareUpgradeRequest request;
    request.requestFirst = header.requestFirst;
    request.payloadSize = header.payloadSize;
    request.flag = header.flag;
    request.deviceType = header.deviceType;
    request.completeFirst = header.completeFirst;
    request.completeSecond = header.completeSecond;
    request.block = header.block;
    return request;
}

QString FirmwareVersionText(const uint8_t version[4])
{
    // The width is only a minimum, so a part above 99 prints in full and the text is then longer.
    return QString("%1.%2.%3%4")
        .arg(version[0], 2, 10, QChar('0'))
        .arg(version[1], 2, 10, QChar('0'))
        .arg(version[2], 2, 10, QChar('0'))
        .arg(version[3], 2, 10, QChar('0'));
}

const FirmwareModel* FindFirmwareModel(int deviceType)
{
    for (const FirmwareModel& model : kModels) {
        if (model.deviceType == deviceType) {
            return &model;
        }
    }
    return nullptr;
}

bool MatchesFirmwareName(const QString& completeBaseName, int deviceType, const QString& version)
{
    const FirmwareModel* model = FindFirmwareModel(deviceType);
    if (model == nullptr) {
        return false;
    }
    const QStringList parts = completeBaseName.split('_', Qt::KeepEmptyParts, Qt::CaseSensitive);
    return parts.size() == 4 && parts[0] == QLatin1String("QUEND") &&
           parts[1] == QLatin1String(model->word) && parts[2] == QLatin1String("FW") &&
           parts[3] == version;
}

std::optional<std::array<uint8_t, 4>> ParseFirmwareNameVersion(const QString& version)
{
    // Static, so the pattern is built once; it is anchored, so 03.07.0000 matches but 3.07.0000
    // and 03.07.00000 do not.
    static const QRegularExpression kForm("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{2})([0-9]{2})$");
    const QRegularExpressionMatch match = kForm.match(version);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    std::array<uint8_t, 4> numbers{};
    for (int i = 0; i < 4; ++i) {
        // Each capture is two digits, so each value is 0 to 99: 03.07.1234 gives 3, 7, 12, 34.
        numbers[i] = static_cast<uint8_t>(match.captured(i + 1).toInt());
    }
    return numbers;
}

std::array<uint8_t, kBigPackHeaderSize> EncodeBigPackHeader(uint32_t totalSize, uint8_t count)
{
    std::array<uint8_t, kBigPackHeaderSize> header{};
    WriteLe32(header.data() + kBigPackMagicAt, kBigPackMagic);
    WriteLe32(header.data() + kBigPackTotalSizeAt, totalSize);
    header[kBigPackOneAt] = 1;
    header[kBigPackCountAt] = count;
    // CRC-8 over bytes 0 to 9 with its own initial value; it is written last because it covers the
    // total and the count.
    header[kBigPackCrcAt] = CalcCrc8(header.data(), kBigPackCrcAt, kBigPackCrcInitial);
    return header;
}

std::array<uint8_t, kBigPackEntryHeadSize> EncodeBigPackEntryHead(
    uint8_t deviceType, uint32_t entrySize, const std::array<uint8_t, 4>& version)
{
    std::array<uint8_t, kBigPackEntryHeadSize> head{};
    head[kBigPackEntryTypeAt] = deviceType;
    WriteLe32(head.data() + kBigPackEntrySizeAt, entrySize);
    head[kBigPackEntryOneAt] = 1;
    // The version goes in first part first, unlike the reversed order inside first-generation
    // image headers.
    std::copy(version.begin(), version.end(), head.begin() + kBigPackEntryVersionAt);
    return head;
}
