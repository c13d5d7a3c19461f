// A first-generation image file, read in both modes as an upgrade reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "firmware/FirmwareBinFile.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// The total a reader hands out chunk by chunk.
long long ReadToEnd(FirmwareBinFile& file)
{
    std::vector<uint8_t> buffer(1024);
    long long total = 0;
    int count = 0;
    // Reads in 1024-byte requests until ReadChunk returns 0 or less; each return must fit the
    // buffer, and the loop must end on exactly 0, so a negative return aborts.
    while ((count = file.ReadChunk(buffer.data(), static_cast<int>(buffer.size()))) > 0) {
        Check(count <= 1024);
        total += count;
    }
    Check(count == 0);
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so one temporary directory serves the whole run; each input truncates and rewrites
    // the same file inside it.
    static QTemporaryDir dir;
    const QString path = dir.filePath("QUEND_ARKEL_FW_03.07.0000.bin");
    {
        QFile file(path);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
              static_cast<qint64>(size));
    }
    FirmwareBinFile image(path, FirmwareBinFile::kModeHeader);
    if (image.IsValid()) {
        // A valid header-mode image keeps these size relations: a 100-byte file gives a data size
        // of 43 and reads back 59 bytes.
        Check(size > 57);
        Check(image.GetDataSize() == static_cast<int>(size) - 57);
        QByteArray md5;
        image.GetMd5(md5);
        Check(md5.size() == 16);
        Check(ReadToEnd(image) == static_cast<long long>(size) - 41);
    }
    // Raw mode must accept any input, an empty one included, reporting and reading back exactly
    // the file's size.
    FirmwareBinFile raw(path, FirmwareBinFile::kModeRaw);
    Check(raw.IsValid() && raw.GetDataSize() == static_cast<int>(size));
    QByteArray md5;
    raw.GetMd5(md5);
    Check(md5.size() == 16);
    Check(ReadToEnd(raw) == static_cast<long long>(size));
    return 0;
}
