/*
 * Opens a firmware file once in the constructor and checks it according to its mode, then serves
 * it in sequential chunks and an MD5. In header mode the header is read and checked up front, and
 * reading starts right behind it. The MD5 is the one stored in that header. In raw mode reading
 * starts at 0, and the MD5 is computed over the whole file when asked for. The reader stays
 * invalid unless every constructor check passes.
 */
#include "firmware/FirmwareBinFile.h"

#include <climits>

#include <QCryptographicHash>

namespace {

constexpr qint64 kHashChunk = 64 * 1024;

}  // namespace

FirmwareBinFile::FirmwareBinFile(const QString& path, int mode)
    : m_file(path), m_mode(mode), m_path(path)
{
    // An unknown mode or a failed open leaves m_valid false, so every later call returns 0 or an
    // empty result.
    if ((mode != kModeRaw && mode != kModeHeader) || !m_file.open(QIODevice::ReadOnly)) {
        return;
    }
    const qint64 fileSize = m_file.size();
    if (mode == kModeRaw) {
        if (fileSize > INT_MAX) {
            return;
        }
        m_dataSize = static_cast<int>(fileSize);
        m_readPos = 0;
        m_valid = true;
        return;
    }
    const qint64 minimum = kFirmwareBinHeaderSize + kFirmwareBinTrailerSize;
    // Without image data the upgrade would divide by a size of 0 or less.
    if (fileSize <= minimum || fileSize - minimum > INT_MAX) {
        return;
    }
    if (m_file.read(reinterpret_cast<char*>(m_header.data()), kFirmwareBinHeaderSize) !=
        static_cast<qint64>(kFirmwareBinHeaderSize)) {
        return;
    }
    const auto header = ReadFirmwareBinHeader(m_header.data(), m_header.size());
    if (!header || !IsValidFirmwareBinHeader(*header)) {
        return;
    }
    m_dataSize = static_cast<int>(fileSize - minimum);
    m_readPos = kFirmwareBinHeaderSize;
    m_version = FirmwareVersionText(header->version);
    m_valid = true;
}

FirmwareBinFile::~FirmwareBinFile()
{
    m_file.close();
}

int FirmwareBinFile::ReadChunk(uint8_t* buffer, int length)
{
    if (!m_valid || buffer == nullptr || length <= 0) {
        return 0;
    }
    // Seeking on every call keeps reads in sequence even after GetMd5 has moved the file position.
    if (!m_file.seek(m_readPos)) {
        return -1;
    }
    const qint64 count = m_file.read(reinterpret_cast<char*>(buffer), length);
    if (count < 0) {
        return -1;
    }
    // At the end of the file read returns 0, so the position stops moving and 0 is returned.
    m_readPos += count;
    return static_cast<int>(count);
}

void FirmwareBinFile::GetMd5(QByteArray& md5)
{
    md5.clear();
    if (!m_valid) {
        return;
    }
    if (m_mode == kModeHeader) {
        md5 = QByteArray(reinterpret_cast<const char*>(m_header.data()) + kFirmwareBinMd5At,
                         static_cast<int>(kMd5Size));
        return;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool readOk = m_file.seek(0);
    // An empty chunk before the end counts as a failed read, and md5 then stays empty.
    while (readOk && !m_file.atEnd()) {
        const QByteArray chunk = m_file.read(kHashChunk);
        readOk = !chunk.isEmpty();
        hash.addData(chunk);
    }
    // ReadChunk seeks to the read position itself, so nothing else needs restoring.
    if (readOk) {
        md5 = hash.result();
    }
}
