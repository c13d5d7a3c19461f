#include "firmware/big_pack.h"

#include <cstdint>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "devices/DeviceHub.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"
#include "firmware/image_header.h"

namespace {

constexpr qint64 kCopyChunk = 64 * 1024;

bool WriteAll(QFile& file, const uint8_t* data, qint64 size)
{
    return file.write(reinterpret_cast<const char*>(data), size) == size;
}

bool IsFirstGenerationSensor(int type)
{
    return type == DeviceType::kArkel || type == DeviceType::kFasta || type == DeviceType::kElmet;
}

// The entry's version numbers when path is a valid image for type whose name carries the
// header's version.
std::optional<std::array<uint8_t, 4>> CheckImage(const QString& path, int type)
{
    const FirmwareBinFile image(path, FirmwareBinFile::kModeHeader);
    const QString fileName = QFileInfo(path).fileName();
    if (!image.IsValid() || !fileName.endsWith(QLatin1String(".bin"))) {
        return std::nullopt;
    }
    const QString baseName = fileName.chopped(4);
    const QString version = baseName.section('_', 3);
    if (!MatchesFirmwareName(baseName, type, image.GetVersion())) {
        return std::nullopt;
    }
    return ParseFirmwareNameVersion(version);
}

bool AppendImage(QFile& pack, const QString& path, int type, const std::array<uint8_t, 4>& version)
{
    QFile image(path);
    if (!image.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = image.size();
    if (size + static_cast<qint64>(kBigPackEntryHeadSize) > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    const auto head = EncodeBigPackEntryHead(
        static_cast<uint8_t>(type), static_cast<uint32_t>(size + kBigPackEntryHeadSize), version);
    if (!WriteAll(pack, head.data(), head.size())) {
        return false;
    }
    qint64 copied = 0;
    while (copied < size) {
        const QByteArray chunk = image.read(std::min(kCopyChunk, size - copied));
        if (chunk.isEmpty() ||
            !WriteAll(pack, reinterpret_cast<const uint8_t*>(chunk.constData()), chunk.size())) {
            return false;
        }
        copied += chunk.size();
    }
    return true;
}

int Build(const QMap<QString, HubSubLidarInfo>& subLidars, const QStringList& children,
          const QMap<int, QString>& imagePaths, BigPackFile& pack)
{
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/quend-big-pack-XXXXXX"));
    if (!folder->isValid()) {
        return -1;
    }
    const QString path = folder->filePath(QLatin1String(kBigPackFileName));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return -1;
    }
    const std::array<uint8_t, kBigPackHeaderSize> placeholder{};
    if (!WriteAll(file, placeholder.data(), placeholder.size())) {
        return -1;
    }
    QSet<QString> written;
    int count = 0;
    for (const QString& child : children) {
        const auto record = subLidars.constFind(child);
        if (record == subLidars.constEnd() || !IsFirstGenerationSensor(record->deviceType)) {
            return -1;
        }
        const int type = record->deviceType;
        const QString imagePath = imagePaths.value(type);
        if (written.contains(imagePath)) {
            continue;
        }
        const auto version = CheckImage(imagePath, type);
        if (!version || !AppendImage(file, imagePath, type, *version)) {
            return -1;
        }
        written.insert(imagePath);
        ++count;
    }
    const qint64 total = file.size();
    if (count == 0 || count > std::numeric_limits<uint8_t>::max() ||
        total > std::numeric_limits<uint32_t>::max()) {
        return -1;
    }
    const auto header =
        EncodeBigPackHeader(static_cast<uint32_t>(total), static_cast<uint8_t>(count));
    if (!file.seek(0) || !WriteAll(file, header.data(), header.size()) || !file.flush()) {
        return -1;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        return -1;
    }
    pack.folder = std::move(folder);
    pack.path = path;
    return 1;
}

}  // namespace

BigPackFile::BigPackFile() = default;
BigPackFile::~BigPackFile() = default;
BigPackFile::BigPackFile(BigPackFile&&) noexcept = default;
BigPackFile& BigPackFile::operator=(BigPackFile&&) noexcept = default;

int BuildBigPack(const QMap<QString, HubSubLidarInfo>& subLidars, const QStringList& children,
                 const QMap<int, QString>& imagePaths, BigPackFile& pack)
{
    pack = BigPackFile();
    return Build(subLidars, children, imagePaths, pack);
}

int BuildBigPack(const DeviceHub& hub, const QStringList& children,
                 const QMap<int, QString>& imagePaths, BigPackFile& pack)
{
    QMap<QString, HubSubLidarInfo> subLidars;
    hub.GetSubLidarInfos(subLidars);
    return BuildBigPack(subLidars, children, imagePaths, pack);
}
