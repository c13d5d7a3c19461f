#include "files/csv_loading.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>
#include <thread>

#include <QFile>

#include "files/csv_reading.h"
#include "files/parallel_jobs.h"

namespace {

constexpr unsigned kMaxThreads = 8;
// Memory is mapped in by pages of at least this size; slices of this size are a thread's job.
constexpr size_t kPageSize = 4096;
constexpr size_t kMapSlice = size_t{1} << 20;
// A row's separators: the fewest bytes a row has before its line end.
constexpr int64_t kMinRowBytes = kCsvColumnCount - 1;

// Reads up to size bytes at pos; fewer only at the end of the file. -1 on a failure.
int64_t ReadAt(QFile& file, int64_t pos, char* out, int64_t size)
{
    if (!file.seek(pos)) {
        return -1;
    }
    int64_t done = 0;
    while (done < size) {
        const qint64 n = file.read(out + done, size - done);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

// What each thread keeps across its blocks: its own handle on the file, so that threads read
// at once without sharing a position, and its own buffer. Made in the caller's thread, so that
// the jobs on the other threads allocate nothing and a failed allocation reaches the caller.
class ThreadReader {
public:
    ThreadReader(const QString& path, int64_t room)
        : m_file(path), m_room(room), m_buffer(new char[static_cast<size_t>(room)])
    {
        m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // The buffer holding [pos, pos + size), or nullptr when those bytes cannot all be read.
    const char* Read(int64_t pos, int64_t size)
    {
        if (size > m_room || !m_file.isOpen()) {
            return nullptr;
        }
        return ReadAt(m_file, pos, m_buffer.get(), size) == size ? m_buffer.get() : nullptr;
    }

private:
    QFile m_file;
    int64_t m_room;
    std::unique_ptr<char[]> m_buffer;
};

// A reader for each thread that jobs of this many blocks run on.
std::vector<std::unique_ptr<ThreadReader>> MakeReaders(const QString& path, int64_t room,
                                                       size_t blocks, unsigned threads)
{
    std::vector<std::unique_ptr<ThreadReader>> readers(
        std::min<size_t>(std::max(1u, threads), blocks));
    for (std::unique_ptr<ThreadReader>& reader : readers) {
        reader.reset(new ThreadReader(path, room));
    }
    return readers;
}

// Whether a line of this many bytes, its line feed included, can be a row: it holds at least a
// row's separators before its line end, and it is no longer than allowed.
bool RowLength(int64_t length, bool hasFeed, int64_t maxLineLength)
{
    return length <= maxLineLength && length - (hasFeed ? 1 : 0) >= kMinRowBytes;
}

// The line feeds of one block, up to the first line wholly inside it that cannot be a row.
struct BlockFeeds {
    bool readable = true;
    uint64_t feeds = 0;
    // Offsets in the block of its first and last line feed, -1 without any; without a bad line,
    // feeds and last count the whole block.
    int64_t first = -1;
    int64_t last = -1;
    // File position where that bad line starts (-1 without one), and the feeds before it.
    int64_t badStart = -1;
    uint64_t feedsBeforeBad = 0;
};

void ScanBlock(const char* data, int64_t size, int64_t blockPos, int64_t maxLineLength,
               BlockFeeds& out)
{
    const char* end = data + size;
    int64_t previous = -1;
    for (const char* at = data;
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) !=
         nullptr;
         ++at) {
        const int64_t offset = at - data;
        if (out.feeds == 0) {
            out.first = offset;
        } else if (!RowLength(offset - previous, true, maxLineLength)) {
            // Reading ends at this line, so the rest of the block is of no use.
            out.badStart = blockPos + previous + 1;
            out.feedsBeforeBad = out.feeds;
            return;
        }
        previous = offset;
        ++out.feeds;
    }
    out.last = previous;
}

// What parsing one block gave, handed on in file order.
struct BlockRows {
    bool ok = true;
    // The percents of its rows' line ends (at most 100, the sink's file size being at least the
    // scan's end), each once; a set of them, so that parsing allocates nothing.
    std::bitset<101> percents;
};

// The first position at which the percent of the progress exceeds percent.
int64_t NextPercentAt(int percent, int64_t fileSize)
{
    return ((percent + 1) * fileSize + 99) / 100;
}

// Parses the lines lines that start in [begin, blockEnd) of data, numbered from firstLine on.
// data holds the file from dataPos to dataEnd: up to at least the end of the last of those
// lines, or up to the scan's end when fileEnd. Stops with out.ok false at a line that is no
// row, and when other lines than those start in [begin, blockEnd), so that a file changed
// since the scan has no row written here but the block's own.
void ParseBlock(const char* data, const char* begin, const char* blockEnd, const char* dataEnd,
                bool fileEnd, int64_t dataPos, uint64_t firstLine, uint64_t lines,
                const CsvRowSink& sink, BlockRows& out)
{
    ColorRgb colour = sink.startColour;
    // Rows go to consecutive places of the current chunk, the next chunk after its end.
    const uint64_t firstRow = firstLine > 0 ? firstLine - 1 : 0;
    size_t chunk = static_cast<size_t>(firstRow / sink.chunkSize);
    size_t inChunk = static_cast<size_t>(firstRow % sink.chunkSize);
    PclPointDetail* records = firstRow < sink.rows ? sink.chunks[chunk].data() : nullptr;
    int percent = -1;
    int64_t nextPercentAt = 0;
    const char* at = begin;
    for (uint64_t line = firstLine; line < firstLine + lines; ++line) {
        if (at >= blockEnd) {
            out.ok = false;  // fewer lines than counted
            return;
        }
        const char* feed =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(dataEnd - at)));
        if (feed == nullptr && !fileEnd) {
            out.ok = false;  // a line longer than the scan allowed: the file changed
            return;
        }
        const char* lineEnd = feed != nullptr ? feed + 1 : dataEnd;
        // The first line is the header, whatever it holds.
        if (line > 0) {
            if (inChunk == sink.chunkSize) {
                inChunk = 0;
                records = sink.chunks[++chunk].data();
            }
            PclPointDetail& record = records[inChunk++];
            if (!ParseCsvRow(at, static_cast<size_t>(lineEnd - at), record)) {
                out.ok = false;
                return;
            }
            ComputeColor(sink.colours, record.x, record.y, record.z, record.reflectivity, 0,
                         colour);
            CsvPoint& point = sink.cloud[line - 1];
            point.x = record.x;
            point.y = record.y;
            point.z = record.z;
            point.r = colour.red;
            point.g = colour.green;
            point.b = colour.blue;
            point.a = 255;
            const int64_t endPos = dataPos + (lineEnd - data);
            if (endPos >= nextPercentAt) {
                percent = static_cast<int>(endPos * 100 / sink.fileSize);
                out.percents.set(static_cast<size_t>(percent));
                nextPercentAt = NextPercentAt(percent, sink.fileSize);
            }
        }
        at = lineEnd;
    }
    if (at < blockEnd) {
        out.ok = false;  // more lines than counted
    }
}

}  // namespace

CsvLineScan ScanCsvLines(const QString& path, int64_t size, int64_t maxLineLength, unsigned threads)
{
    CsvLineScan scan;
    const size_t blocks = static_cast<size_t>((size + kCsvBlockSize - 1) / kCsvBlockSize);
    std::vector<BlockFeeds> found(blocks);
    std::vector<std::unique_ptr<ThreadReader>> readers =
        MakeReaders(path, kCsvBlockSize, blocks, threads);
    RunInParallelInOrder(
        blocks, threads,
        [&](unsigned worker, size_t k) {
            const int64_t pos = static_cast<int64_t>(k) * kCsvBlockSize;
            const int64_t n = std::min(kCsvBlockSize, size - pos);
            const char* data = readers[worker]->Read(pos, n);
            if (data == nullptr) {
                found[k].readable = false;
                return;
            }
            ScanBlock(data, n, pos, maxLineLength, found[k]);
        },
        // Reading ends at a bad line: the blocks after it are not needed.
        [&](size_t k) { return found[k].readable && found[k].badStart < 0; });

    // The blocks in order: the first line after the header that cannot be a row ends the scan
    // at its start.
    int64_t lineStart = 0;
    uint64_t feeds = 0;
    for (size_t k = 0; k < blocks && !scan.badLine; ++k) {
        const BlockFeeds& block = found[k];
        if (!block.readable) {
            scan.readable = false;
            return scan;
        }
        if (block.feeds == 0) {
            continue;
        }
        const int64_t pos = static_cast<int64_t>(k) * kCsvBlockSize;
        const int64_t firstLength = pos + block.first + 1 - lineStart;
        // The header is read whatever it holds, as long as it is not too long.
        if (lineStart == 0 ? firstLength > maxLineLength
                           : !RowLength(firstLength, true, maxLineLength)) {
            scan.badLine = true;
        } else if (block.badStart >= 0) {
            feeds += block.feedsBeforeBad;
            lineStart = block.badStart;
            scan.badLine = true;
        } else {
            feeds += block.feeds;
            lineStart = pos + block.last + 1;
        }
    }
    // A last line without a line feed.
    if (!scan.badLine && size > lineStart) {
        const int64_t length = size - lineStart;
        scan.badLine =
            lineStart == 0 ? length > maxLineLength : !RowLength(length, false, maxLineLength);
    }
    scan.end = scan.badLine ? lineStart : size;
    scan.lines = feeds + (!scan.badLine && size > lineStart ? 1 : 0);
    // A line starts at the file's start and after each line feed but one in the last byte, so
    // the lines that start before a block's end are one more than the line feeds before its
    // last byte. The last block used ends at the scan's end.
    const size_t used = static_cast<size_t>((scan.end + kCsvBlockSize - 1) / kCsvBlockSize);
    scan.blockLines.reserve(used);
    uint64_t linesBefore = 0;
    uint64_t feedsBefore = 0;
    for (size_t k = 0; k < used; ++k) {
        uint64_t linesToEnd = scan.lines;
        if (k + 1 < used) {
            feedsBefore += found[k].feeds;
            linesToEnd = 1 + feedsBefore - (found[k].last == kCsvBlockSize - 1 ? 1 : 0);
        }
        scan.blockLines.push_back(linesToEnd - linesBefore);
        linesBefore = linesToEnd;
    }
    return scan;
}

void MapInPages(void* storage, size_t bytes, unsigned threads)
{
    unsigned char* const base = static_cast<unsigned char*>(storage);
    RunInParallel((bytes + kMapSlice - 1) / kMapSlice, threads, [&](size_t i) {
        const size_t end = std::min(bytes, (i + 1) * kMapSlice);
        for (size_t at = i * kMapSlice; at < end; at += kPageSize) {
            base[at] = 0;
        }
    });
}

unsigned CsvLoadThreads(int64_t bytes)
{
    if (bytes < 2 * kCsvBlockSize) {
        return 1;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores, kMaxThreads);
}

bool ParseCsvLines(const QString& path, const CsvLineScan& scan, int64_t maxLineLength,
                   unsigned threads, const CsvRowSink& sink, const std::function<void(int)>& report)
{
    const int64_t end = scan.end;
    const size_t blocks = static_cast<size_t>((end + kCsvBlockSize - 1) / kCsvBlockSize);
    if (blocks != scan.blockLines.size()) {
        return false;
    }
    // The number of each block's first line; every line has its place in the sink.
    std::vector<uint64_t> firstLines(blocks);
    uint64_t lines = 0;
    for (size_t k = 0; k < blocks; ++k) {
        firstLines[k] = lines;
        lines += scan.blockLines[k];
    }
    if (lines != scan.lines || (lines > 0 && sink.rows < lines - 1) || sink.fileSize < end) {
        return false;
    }
    // A block's read takes the byte before it (is it a line end?) and the rest of its last
    // line, which is at most the longest line allowed.
    std::vector<std::unique_ptr<ThreadReader>> readers =
        MakeReaders(path, kCsvBlockSize + maxLineLength + 1, blocks, threads);
    std::vector<BlockRows> parsed(blocks);
    bool ok = true;
    RunInParallelInOrder(
        blocks, threads,
        [&](unsigned worker, size_t k) {
            BlockRows& out = parsed[k];
            const int64_t start = static_cast<int64_t>(k) * kCsvBlockSize;
            const int64_t blockEnd = std::min(start + kCsvBlockSize, end);
            const int64_t from = k == 0 ? 0 : start - 1;
            const int64_t to = std::min(end, blockEnd + maxLineLength);
            const char* data = readers[worker]->Read(from, to - from);
            if (data == nullptr) {
                out.ok = false;
                return;
            }
            const char* dataEnd = data + (to - from);
            // Where the block's first line starts.
            const char* begin = data;
            if (k > 0) {
                const char* feed = static_cast<const char*>(
                    std::memchr(data, '\n', static_cast<size_t>(to - from)));
                if (feed == nullptr && to != end) {
                    out.ok = false;  // only the last line may run on to the end without one
                    return;
                }
                begin = feed != nullptr ? feed + 1 : dataEnd;
            }
            ParseBlock(data, begin, data + (blockEnd - from), dataEnd, to == end, from,
                       firstLines[k], scan.blockLines[k], sink, out);
        },
        [&](size_t k) {
            for (size_t percent = 0; percent < parsed[k].percents.size(); ++percent) {
                if (parsed[k].percents[percent]) {
                    report(static_cast<int>(percent));
                }
            }
            ok = ok && parsed[k].ok;
            return ok;
        });
    return ok;
}
