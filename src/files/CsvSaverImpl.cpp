#include "files/CsvSaverImpl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include <QFile>

#include "files/csv_format.h"
#include "files/parallel_jobs.h"

namespace {

// Rows are formatted in blocks of this many records on several threads, a few blocks ahead of
// the one written, and written in order.
constexpr size_t kBlockRecords = 16384;
// Fewer records are formatted in the caller's thread alone.
constexpr size_t kThreadedFrom = 8 * kBlockRecords;
constexpr unsigned kMaxThreads = 8;

bool WriteAll(QFile& file, const char* data, size_t size)
{
    return file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
}

// A block's rows: room for the longest rows, of which only what the rows fill is ever touched,
// kept from block to block.
struct Block {
    std::unique_ptr<char[]> text{new char[kBlockRecords * kCsvMaxRowSize]};
    size_t fill = 0;
};

void FormatBlock(const PclPointDetail* begin, const PclPointDetail* end, Block& out)
{
    char* at = out.text.get();
    for (const PclPointDetail* p = begin; p != end; ++p) {
        at += FormatCsvRow(*p, CsvRowStyle::Saver, at);
    }
    out.fill = static_cast<size_t>(at - out.text.get());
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
    // The caller's thread writes while the helpers make the blocks.
    const unsigned helpers =
        points.size() < kThreadedFrom
            ? 0
            : std::min(std::max(2u, std::thread::hardware_concurrency()), kMaxThreads) - 1;
    const size_t blocks = (points.size() + kBlockRecords - 1) / kBlockRecords;
    // Two blocks per helper in flight: each has the next one to make while the oldest is
    // written.
    const size_t inFlight = helpers == 0 ? 1 : 2 * helpers;
    std::vector<Block> buffers(inFlight);
    ok = ok && RunInOrder(
                   blocks, helpers, inFlight,
                   [&](size_t block, size_t slot) {
                       const size_t begin = block * kBlockRecords;
                       const size_t end = std::min(begin + kBlockRecords, points.size());
                       FormatBlock(points.data() + begin, points.data() + end, buffers[slot]);
                   },
                   [&](size_t, size_t slot) {
                       return WriteAll(file, buffers[slot].text.get(), buffers[slot].fill);
                   });
    file.close();
    if (!ok) {
        QFile::remove(m_fileName);
        return -1;
    }
    return 1;
}
