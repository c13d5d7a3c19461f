/*
 * Create builds a package reader and runs Validate once, storing its result. An invalid package is
 * still returned, and its ReadChunk returns 0. Validate reads and parses the header, takes the
 * version and payload size, and reads the MD5 stored right behind the payload. It then checks CRC,
 * device type and flag, hashes the file, and checks the file name and the version's first number
 * against the device model. Only a package that passes every check gets an upgrade request.
 * ReadChunk serves payload bytes by an offset counted from the end of the header.
 */
#include "firmware/FirmwarePackageFile.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QFileInfo>

namespace {

constexpr qint64 kHashChunk = 64 * 1024;

}  // namespace

std::unique_ptr<FirmwarePackageFile> FirmwarePackageFile::Create(const QString& path,
                                                                 int deviceType)
{
    std::unique_ptr<FirmwarePackageFile> package(new FirmwarePackageFile(path, deviceType));
    package->m_valid = package->Validate();
    return package;
}

FirmwarePackageFile::FirmwarePackageFile(const QString& path, int deviceType)
    : m_path(path), m_deviceType(deviceType), m_file(path)
{
}

FirmwarePackageFile::~FirmwarePackageFile()
{
    m_file.close();
}

bool FirmwarePackageFile::Validate()
{
    // The checks run in this order and the first failing one ends them.
    if (!m_file.open(QIODevice::ReadOnly) ||
        m_file.read(reinterpret_cast<char*>(m_header.data()), kPackageHeaderSize) !=
            static_cast<qint64>(kPackageHeaderSize)) {
        return false;
    }
    const auto header = ReadFirmwarePackageHeader(m_header.data(), m_header.size());
    if (!header) {
        return false;
    }
    m_version = FirmwareVersionText(header->version);
    m_payloadSize = header->payloadSize;
    const qint64 fileSize = m_file.size();
    // qint64 arithmetic keeps the header size plus a 32-bit payload size from overflowing.
    const qint64 payloadEnd = static_cast<qint64>(kPackageHeaderSize) + m_payloadSize;
    // An empty payload would make the upgrade divide by a size of 0.
    if (m_payloadSize == 0 || fileSize < payloadEnd) {
        return false;
    }
    // The stored MD5 is read at payloadEnd, so a file must also hold kMd5Size bytes behind the
    // payload.
    if (fileSize < payloadEnd + static_cast<qint64>(kMd5Size) || !m_file.seek(payloadEnd) ||
        m_file.read(reinterpret_cast<char*>(m_md5.data()), kMd5Size) !=
            static_cast<qint64>(kMd5Size)) {
        return false;
    }
    if (header->storedCrc != header->computedCrc || header->deviceType != m_deviceType ||
        header->flag != kPackageFlag) {
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!m_file.seek(0)) {
        return false;
    }
    // Everything but the last kMd5Size bytes of the file is hashed, in chunks of at most 64 KiB.
    // An empty read fails validation instead of looping forever.
    for (qint64 left = fileSize - static_cast<qint64>(kMd5Size); left > 0;) {
        const QByteArray chunk = m_file.read(std::min(left, kHashChunk));
        if (chunk.isEmpty()) {
            return false;
        }
        hash.addData(chunk);
        left -= chunk.size();
    }
    const QByteArray digest = hash.result();
    // The digest must match the stored bytes exactly.
    if (!std::equal(m_md5.begin(), m_md5.end(),
                    reinterpret_cast<const uint8_t*>(digest.constData()))) {
        return false;
    }
    const QFileInfo info(m_path);
    if (info.suffix() != QLatin1String("bin")) {
        return false;
    }
    if (!MatchesFirmwareName(info.completeBaseName(), m_deviceType, m_version)) {
        return false;
    }
    const FirmwareModel* model = FindFirmwareModel(m_deviceType);
    bool isNumber = false;
    // Only the first dotted field counts: a version of "3.1.7" passes when the model's
    // firstVersion is 3. A non-numeric field fails.
    const int first = m_version.section('.', 0, 0).toInt(&isNumber, 10);
    if (model == nullptr || !isNumber || first != model->firstVersion) {
        return false;
    }
    m_request = MakeUpgradeRequest(*header);
    return true;
}

int FirmwarePackageFile::ReadChunk(uint32_t offset, uint8_t* buffer, int length)
{
    if (!m_valid || buffer == nullptr || length <= 0 || offset >= m_payloadSize) {
        return 0;
    }
    // The count is clamped to the payload end. With a payload of 1000 bytes, offset 900 and length
    // 512, 100 bytes are read.
    const qint64 count = std::min<qint64>(length, m_payloadSize - offset);
    if (!m_file.seek(static_cast<qint64>(kPackageHeaderSize) + offset) ||
        m_file.read(reinterpret_cast<char*>(buffer), count) != count) {
        return -1;
    }
    return static_cast<int>(count);
}
