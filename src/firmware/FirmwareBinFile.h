#pragma once

#include <array>
#include <cstdint>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "firmware/image_header.h"

// Reads a firmware file for a first-generation upgrade: mode 1 a first-generation image with its
// 41-byte header, whose data (and, after it, the 16-byte trailer) is read chunk by chunk; mode 0
// any file read raw from its start (the hub's combined package). The file stays open until
// destruction and is never read whole.
// Not a QObject; one thread at a time (an upgrade worker, or the GUI thread that checks a
// picked file).
class FirmwareBinFile {
public:
    static constexpr int kModeRaw = 0;
    static constexpr int kModeHeader = 1;

    // An open failure, a header that fails its checks, an image with no data (57 bytes or
    // fewer) and a file too large for an int size all leave the reader invalid.
    FirmwareBinFile(const QString& path, int mode);
    ~FirmwareBinFile();
    FirmwareBinFile(const FirmwareBinFile&) = delete;
    FirmwareBinFile& operator=(const FirmwareBinFile&) = delete;

    bool IsValid() const { return m_valid; }
    // Mode 1: the file size - 57; mode 0: the file size.
    int GetDataSize() const { return m_dataSize; }
    // Up to length bytes from the read position, which advances by the count. Only the end of
    // the file stops it: in mode 1 the last reads deliver the trailer too. 0 at the end or on an
    // invalid reader, -1 when the file cannot be read.
    int ReadChunk(uint8_t* buffer, int length);
    // Mode 1: the 16 header bytes 23 to 38. Mode 0: the MD5 of the whole file, the read position
    // kept. Empty on an invalid reader or a failed read.
    void GetMd5(QByteArray& md5);
    // Mode 1: the header's version text; empty otherwise.
    const QString& GetVersion() const { return m_version; }
    const QString& GetPath() const { return m_path; }

private:
    bool m_valid = false;
    QFile m_file;
    int m_mode = kModeRaw;
    int m_dataSize = 0;
    qint64 m_readPos = 0;
    QString m_version;
    QString m_path;
    std::array<uint8_t, kFirmwareBinHeaderSize> m_header{};
};
