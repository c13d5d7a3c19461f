/*
 * Writes the hub's combined package into a fresh temporary folder: a zeroed header placeholder,
 * then an entry head and a chunked copy for each distinct image, then the real header written back
 * over the placeholder with the total bytes written and the entry count. Each child is checked
 * against the hub's records, and its type's image against its name and header, before any of it is
 * written. On any failure -1 is returned and the folder, still held locally, is removed with its
 * partial file. Only a whole build moves the folder and path into the caller's BigPackFile.
 */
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

// The file is opened unbuffered, so a write that fails (a full disk, a size limit) fails here
// and not in a later flush; written counts what reached the file.
bool WriteAll(QFile& file, const uint8_t* data, qint64 size, qint64& written)
{
    // A short write counts as a failure, so written never includes part of a block.
    if (file.write(reinterpret_cast<const char*>(data), size) != size) {
        return false;
    }
    written += size;
    return true;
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
    // The header must be valid and the name must end in .bin before the name is read for a
    // version.
    if (!image.IsValid() || !fileName.endsWith(QLatin1String(".bin"))) {
        return std::nullopt;
    }
    const QString baseName = fileName.chopped(4);
    // Everything from the fourth underscore-separated field on: QUEND_<model word>_FW_03.07.0000
    // gives 03.07.0000, which MatchesFirmwareName then requires to equal the header's version.
    const QString version = baseName.section('_', 3);
    if (!MatchesFirmwareName(baseName, type, image.GetVersion())) {
        return std::nullopt;
    }
    return ParseFirmwareNameVersion(version);
}

bool AppendImage(QFile& pack, const QString& path, int type, const std::array<uint8_t, 4>& version,
                 qint64& written)
{
    QFile image(path);
    if (!image.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = image.size();
    // The entry's 32-bit size field counts the 10-byte head, so the image must fit in it together
    // with the head.
    if (size + static_cast<qint64>(kBigPackEntryHeadSize) > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    const auto head = EncodeBigPackEntryHead(
        static_cast<uint8_t>(type), static_cast<uint32_t>(size + kBigPackEntryHeadSize), version);
    if (!WriteAll(pack, head.data(), head.size(), written)) {
        return false;
    }
    qint64 copied = 0;
    // Copies at most 64 KiB per read: a 150 KiB image takes reads of 64, 64 and 22 KiB; an empty
    // read before the whole size is copied fails the build.
    while (copied < size) {
        const QByteArray chunk = image.read(std::min(kCopyChunk, size - copied));
        if (chunk.isEmpty() || !WriteAll(pack, reinterpret_cast<const uint8_t*>(chunk.constData()),
                                         chunk.size(), written)) {
            return false;
        }
        copied += chunk.size();
    }
    return true;
}

int Build(const QMap<QString, HubSubLidarInfo>& subLidars, const QStringList& children,
          const QMap<int, QString>& imagePaths, BigPackFile& pack)
{
    // Empty when TMPDIR names a folder that is not there; the package then goes nowhere rather
    // than into a folder under "/".
    const QString tempPath = QDir::tempPath();
    if (tempPath.isEmpty()) {
        return -1;
    }
    auto folder =
        std::make_unique<QTemporaryDir>(tempPath + QStringLiteral("/quend-big-pack-XXXXXX"));
    if (!folder->isValid()) {
        return -1;
    }
    const QString path = folder->filePath(QLatin1String(kBigPackFileName));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        return -1;
    }
    qint64 written = 0;
    const std::array<uint8_t, kBigPackHeaderSize> placeholder{};
    if (!WriteAll(file, placeholder.data(), placeholder.size(), written)) {
        return -1;
    }
    QSet<QString> packed;
    int count = 0;
    for (const QString& child : children) {
        const auto record = subLidars.constFind(child);
        if (record == subLidars.constEnd() || !IsFirstGenerationSensor(record->deviceType)) {
            return -1;
        }
        const int type = record->deviceType;
        // Children of one type share that type's image path, and a path already packed is skipped,
        // so each image becomes a single entry.
        const QString imagePath = imagePaths.value(type);
        if (packed.contains(imagePath)) {
            continue;
        }
        const auto version = CheckImage(imagePath, type);
        if (!version || !AppendImage(file, imagePath, type, *version, written)) {
            return -1;
        }
        packed.insert(imagePath);
        ++count;
    }
    // The count must fit the header's single byte and the total its 32-bit field; a build with no
    // entries also fails.
    if (count == 0 || count > std::numeric_limits<uint8_t>::max() ||
        written > std::numeric_limits<uint32_t>::max() || !file.flush()) {
        return -1;
    }
    // The total is what was written, every write checked, not the file's size: a file the
    // written bytes did not all reach must never be described as whole.
    const auto header =
        EncodeBigPackHeader(static_cast<uint32_t>(written), static_cast<uint8_t>(count));
    // A separate counter keeps written as the package total; with images of 1000 and 2000 bytes
    // that total is 11 + 1010 + 2010 = 3031.
    qint64 rewritten = 0;
    if (!file.seek(0) || !WriteAll(file, header.data(), header.size(), rewritten) ||
        !file.flush()) {
        return -1;
    }
    file.close();
    // close also flushes, so any error it leaves is checked before the build is reported whole.
    if (file.error() != QFileDevice::NoError) {
        return -1;
    }
    // Only now does pack take the folder; every earlier return lets the local holder remove it.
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
    // Emptied first, so a failed build leaves pack empty and any earlier package's folder is
    // removed.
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
