// An SDK package file, named after what its header claims so that the name checks pass
// whenever the bytes agree with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "firmware/FirmwarePackageFile.h"
#include "firmware/image_header.h"

namespace {

// Stops the run with an abort whenever a condition fails, so any broken rule counts as a crash.
void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so one folder lasts for the whole run and each input's file is made inside it.
    static QTemporaryDir dir;
    // When the input is too short to hold the device-type byte, type 7 is used; otherwise that
    // byte modulo 8 gives 0 to 7, e.g. 0x0B gives 3.
    const int type = size > kPackageDeviceTypeAt ? data[kPackageDeviceTypeAt] % 8 : 7;
    QString version = "11.06.0000";
    if (size >= kPackageVersionAt + 4) {
        // The four version bytes at offsets 4 to 7 are passed in reverse order before formatting;
        // shorter inputs keep the fixed version text.
        const uint8_t parts[4] = {data[7], data[6], data[5], data[4]};
        version = FirmwareVersionText(parts);
    }
    const QString path = dir.filePath(QString("QUEND_%1_FW_%2.bin")
                                          .arg(QLatin1String(FindFirmwareModel(type)->word))
                                          .arg(version));
    {
        // The inner scope closes the file, so every byte is flushed before Create opens it by
        // path.
        QFile file(path);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
              static_cast<qint64>(size));
    }
    const auto package = FirmwarePackageFile::Create(path, type);
    Check(package != nullptr);
    std::vector<uint8_t> buffer(1024);
    if (package->IsValid()) {
        const FirmwareUpgradeRequest request = package->GetUpgradeRequest();
        Check(request.payloadSize > 0);
        // A valid package must fit its header, payload and MD5 inside the bytes written.
        Check(static_cast<size_t>(kPackageHeaderSize) + request.payloadSize + kMd5Size <= size);
        uint32_t offset = 0;
        int count = 0;
        // Reads 1024-byte chunks until ReadChunk returns zero or less, adding each count to the
        // offset.
        while ((count = package->ReadChunk(offset, buffer.data(), 1024)) > 0) {
            offset += count;
        }
        // The loop must end on exactly 0, after reading the whole payload and nothing more.
        Check(count == 0 && offset == request.payloadSize);
    } else {
        // An invalid package must give no bytes at all.
        Check(package->ReadChunk(0, buffer.data(), 1024) == 0);
    }
    // The file is removed after each input, because the next input may build a different name.
    QFile::remove(path);
    return 0;
}
