#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <QFile>
#include <QString>

#include "firmware/image_header.h"

// Reads an SDK firmware package for one device type: validates it whole when it is created and
// then hands out its payload chunk by chunk from the open file; nothing is read into memory
// whole (the MD5 check streams the file too).
// Not a QObject; one thread at a time (an upgrade worker, or the GUI thread that checks a
// picked file). Owned by its caller through the factory's single-owner holder.
class FirmwarePackageFile {
public:
    // Runs the checks at once; the result is never null, valid or not.
    static std::unique_ptr<FirmwarePackageFile> Create(const QString& path, int deviceType);
    ~FirmwarePackageFile();
    FirmwarePackageFile(const FirmwarePackageFile&) = delete;
    FirmwarePackageFile& operator=(const FirmwarePackageFile&) = delete;

    bool IsValid() const { return m_valid; }
    // Meaningful for a valid package only.
    FirmwareUpgradeRequest GetUpgradeRequest() const { return m_request; }
    // The header's version text, once the header has been read.
    const QString& GetVersion() const { return m_version; }
    // Copies min(length, payload size - offset) payload bytes from offset on; 0 at or past the
    // end and on an invalid package, -1 when the file cannot be read.
    int ReadChunk(uint32_t offset, uint8_t* buffer, int length);

private:
    FirmwarePackageFile(const QString& path, int deviceType);
    bool Validate();

    QString m_path;
    bool m_valid = false;
    int m_deviceType = 0;
    std::array<uint8_t, kPackageHeaderSize> m_header{};
    std::array<uint8_t, kMd5Size> m_md5{};
    QFile m_file;
    uint32_t m_payloadSize = 0;
    QString m_version;
    FirmwareUpgradeRequest m_request;
};
