#include "files/CsvSaverImpl.h"

#include <cstring>
#include <memory>

#include <QFile>

#include "files/csv_format.h"

namespace {

// Rows are formatted into one buffer and written in pieces of about 1 MiB.
constexpr size_t kFlushAt = size_t{1} << 20;

bool WriteAll(QFile& file, const char* data, size_t size)
{
    return file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
}

}  // namespace

CsvSaverImpl::CsvSaverImpl() : QObject(nullptr) {}

void CsvSaverImpl::SetFileName(const QString& fileName)
{
    m_fileName = fileName;
}

int CsvSaverImpl::Save(const std::vector<PclPointDetail>& points)
{
    if (points.empty()) {
        return -1;
    }
    // Binary mode: the CR LF of each line reaches the file unchanged.
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        return -1;
    }
    const std::unique_ptr<char[]> buffer(new char[kFlushAt + kCsvMaxRowSize]);
    const char* header = CsvHeader(CsvRowStyle::Saver);
    size_t fill = std::strlen(header);
    std::memcpy(buffer.get(), header, fill);
    bool ok = true;
    for (const PclPointDetail& point : points) {
        fill += FormatCsvRow(point, CsvRowStyle::Saver, buffer.get() + fill);
        if (fill >= kFlushAt) {
            ok = WriteAll(file, buffer.get(), fill);
            fill = 0;
            if (!ok) {
                break;
            }
        }
    }
    ok = ok && WriteAll(file, buffer.get(), fill);
    file.close();
    if (!ok) {
        QFile::remove(m_fileName);
        return -1;
    }
    return 1;
}
