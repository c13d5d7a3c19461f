#include "files/csv_loading.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include <QFile>

#include <pcl/point_types.h>

#include "files/csv_reading.h"
#include "files/parallel_jobs.h"

namespace {

// Each thread parses one block of about this size per round.
constexpr int64_t kBlockSize = int64_t{4} << 20;
constexpr unsigned kMaxThreads = 8;

// Reads up to size bytes; fewer only at the end of the file or on a failure (-1).
int64_t ReadFully(QFile& file, char* out, int64_t size)
{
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

uint64_t CountLineFeeds(const char* data, size_t size)
{
    uint64_t count = 0;
    const char* end = data + size;
    for (const char* at = data;
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) !=
         nullptr;
         ++at) {
        ++count;
    }
    return count;
}

struct Block {
    std::unique_ptr<char[]> buffer;
    size_t size = 0;
    int64_t filePos = 0;
    uint64_t firstLine = 0;
    std::vector<int> percents;
    bool ok = true;
};

void ParseBlock(Block& block, const CsvRowSink& sink)
{
    block.percents.clear();
    block.ok = true;
    const char* data = block.buffer.get();
    const char* end = data + block.size;
    ColorRgb colour = sink.startColour;
    uint64_t line = block.firstLine;
    int lastPercent = -1;
    for (const char* at = data; at < end; ++line) {
        const char* feed =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        const char* lineEnd = feed != nullptr ? feed + 1 : end;
        // The first line is the header, whatever it holds.
        if (line > 0) {
            const uint64_t row = line - 1;
            if (row >= sink.rows) {
                block.ok = false;
                return;
            }
            PclPointDetail& record = sink.chunks[row / sink.chunkSize][row % sink.chunkSize];
            if (!ParseCsvRow(at, static_cast<size_t>(lineEnd - at), record)) {
                block.ok = false;
                return;
            }
            ComputeColor(sink.colours, record.x, record.y, record.z, record.reflectivity, 0,
                         colour);
            pcl::PointXYZRGBA& point = sink.cloud[row];
            point.x = record.x;
            point.y = record.y;
            point.z = record.z;
            point.r = colour.red;
            point.g = colour.green;
            point.b = colour.blue;
            point.a = 255;
            const int percent =
                static_cast<int>((block.filePos + (lineEnd - data)) * 100 / sink.fileSize);
            if (percent != lastPercent) {
                block.percents.push_back(percent);
                lastPercent = percent;
            }
        }
        at = lineEnd;
    }
}

}  // namespace

CsvLineScan ScanCsvLines(QFile& file, int64_t maxLineLength)
{
    CsvLineScan scan;
    if (!file.seek(0)) {
        scan.readable = false;
        return scan;
    }
    const std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    int64_t pos = 0;
    int64_t lineStart = 0;
    uint64_t feeds = 0;
    while (!scan.longLine) {
        const int64_t n = ReadFully(file, buffer.get(), kBlockSize);
        if (n < 0) {
            scan.readable = false;
            return scan;
        }
        const char* end = buffer.get() + n;
        for (const char* at = buffer.get();
             (at = static_cast<const char*>(
                  std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr;
             ++at) {
            const int64_t lineEnd = pos + (at - buffer.get()) + 1;
            if (lineEnd - lineStart > maxLineLength) {
                scan.longLine = true;
                break;
            }
            ++feeds;
            lineStart = lineEnd;
        }
        pos += n;
        if (!scan.longLine && pos - lineStart > maxLineLength) {
            scan.longLine = true;
        }
        if (n < kBlockSize) {
            break;
        }
    }
    scan.end = scan.longLine ? lineStart : pos;
    scan.lines = feeds + (!scan.longLine && pos > lineStart ? 1 : 0);
    return scan;
}

unsigned CsvLoadThreads(int64_t bytes)
{
    if (bytes < 2 * kBlockSize) {
        return 1;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores, kMaxThreads);
}

bool ParseCsvLines(QFile& file, int64_t end, unsigned threads, const CsvRowSink& sink,
                   const std::function<void(int)>& report)
{
    if (!file.seek(0)) {
        return false;
    }
    threads = std::max(1u, threads);
    // A block holds the part of a line carried over from the block before it (shorter than
    // the longest line, which the scan kept out of [0, end)) and one read.
    const int64_t blockRoom = kBlockSize + (int64_t{1} << 17);
    std::vector<Block> blocks(threads);
    for (Block& block : blocks) {
        block.buffer.reset(new char[static_cast<size_t>(blockRoom)]);
    }
    std::vector<char> carry;
    int64_t readPos = 0;
    uint64_t nextLine = 0;
    bool atEnd = end <= 0;
    while (!atEnd) {
        size_t filled = 0;
        for (; filled < blocks.size() && !atEnd; ++filled) {
            Block& block = blocks[filled];
            char* buffer = block.buffer.get();
            const int64_t carried = static_cast<int64_t>(carry.size());
            if (carried > blockRoom - kBlockSize) {
                return false;  // a line longer than the scan allowed: the file changed
            }
            if (!carry.empty()) {
                std::memcpy(buffer, carry.data(), carry.size());
            }
            block.filePos = readPos - carried;
            const int64_t want = std::min(kBlockSize, end - readPos);
            const int64_t got = ReadFully(file, buffer + carried, want);
            if (got < 0) {
                return false;
            }
            readPos += got;
            const int64_t total = carried + got;
            atEnd = readPos >= end || got < want;
            int64_t whole = total;
            carry.clear();
            if (!atEnd) {
                const char* feed = static_cast<const char*>(memrchr(buffer, '\n', total));
                whole = feed != nullptr ? feed + 1 - buffer : 0;
                carry.assign(buffer + whole, buffer + total);
            }
            block.size = static_cast<size_t>(whole);
            block.firstLine = nextLine;
            nextLine += CountLineFeeds(buffer, block.size);
            if (atEnd && whole > 0 && buffer[whole - 1] != '\n') {
                ++nextLine;
            }
        }
        RunInParallel(filled, threads, [&](size_t i) { ParseBlock(blocks[i], sink); });
        for (size_t i = 0; i < filled; ++i) {
            for (int percent : blocks[i].percents) {
                report(percent);
            }
            if (!blocks[i].ok) {
                return false;
            }
        }
    }
    return true;
}
