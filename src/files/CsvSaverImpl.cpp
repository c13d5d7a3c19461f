#include "files/CsvSaverImpl.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <QFile>

#include "files/csv_format.h"
#include "files/parallel_jobs.h"

namespace {

// Rows are formatted in blocks of this many records, a block per thread at a time, and written
// in order.
constexpr size_t kBlockRecords = 32768;
// Fewer records are formatted in the caller's thread alone.
constexpr size_t kThreadedFrom = 4 * kBlockRecords;
constexpr unsigned kMaxThreads = 8;

bool WriteAll(QFile& file, const char* data, size_t size)
{
    return file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
}

void FormatBlock(const PclPointDetail* begin, const PclPointDetail* end, std::vector<char>& out,
                 size_t& fill)
{
    fill = 0;
    for (const PclPointDetail* p = begin; p != end; ++p) {
        if (out.size() < fill + kCsvMaxRowSize) {
            out.resize(std::max(out.size() * 2, fill + kCsvMaxRowSize));
        }
        fill += FormatCsvRow(*p, CsvRowStyle::Saver, out.data() + fill);
    }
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
    const char* header = CsvHeader(CsvRowStyle::Saver);
    bool ok = WriteAll(file, header, std::strlen(header));
    const unsigned threads =
        points.size() < kThreadedFrom
            ? 1
            : std::min(std::max(1u, std::thread::hardware_concurrency()), kMaxThreads);
    std::vector<std::vector<char>> blocks(threads);
    std::vector<size_t> fills(threads);
    for (size_t first = 0; ok && first < points.size(); first += threads * kBlockRecords) {
        const size_t count = std::min(threads * kBlockRecords, points.size() - first);
        const size_t jobs = (count + kBlockRecords - 1) / kBlockRecords;
        RunInParallel(jobs, threads, [&](size_t j) {
            const size_t begin = first + j * kBlockRecords;
            const size_t end = std::min(begin + kBlockRecords, points.size());
            FormatBlock(points.data() + begin, points.data() + end, blocks[j], fills[j]);
        });
        for (size_t j = 0; ok && j < jobs; ++j) {
            ok = WriteAll(file, blocks[j].data(), fills[j]);
        }
    }
    file.close();
    if (!ok) {
        QFile::remove(m_fileName);
        return -1;
    }
    return 1;
}
