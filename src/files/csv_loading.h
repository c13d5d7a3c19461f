#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

// Reading a whole CSV point file fast. The file is cut into blocks of a fixed size, and a line
// belongs to the block its first byte lies in. A first pass counts the lines of each block on
// several threads, so the records and the display cloud are sized once and every block knows
// which rows are its own; a second pass parses the blocks on several threads straight into
// their final places, each thread reading its blocks into a buffer of its own. A block whose
// lines are no longer the ones counted (the file changed in between) fails the parse before it
// writes beyond its own rows, so no row is written by two threads or left unwritten. Memory
// beyond the points is a buffer per thread, whatever the file's size. Rows, colours and
// progress reports are the ones a line-by-line read gives.

// Bytes in each block.
constexpr int64_t kCsvBlockSize = int64_t{4} << 20;

struct CsvLineScan {
    // Lines in [0, end), a last line without a line end included.
    uint64_t lines = 0;
    // Where reading stops: the end of the file, or the start of the first line longer than the
    // longest line allowed.
    int64_t end = 0;
    bool longLine = false;
    bool readable = true;
    // Lines that start in each block of [0, end), adding up to lines: block k is [k, k + 1)
    // times kCsvBlockSize, cut at end.
    std::vector<uint64_t> blockLines;
};

// Reads the file of this size on up to threads threads; a line counts with its line feed.
CsvLineScan ScanCsvLines(const QString& path, int64_t size, int64_t maxLineLength,
                         unsigned threads);

// Where the parsed rows go: row r (line r + 1, the first line being the header) into
// chunks[r / chunkSize][r % chunkSize] and cloud[r], both already sized for rows rows.
struct CsvRowSink {
    std::vector<PclPointDetail>* chunks = nullptr;
    size_t chunkSize = 1;
    pcl::PointXYZRGBA* cloud = nullptr;
    uint64_t rows = 0;
    // Every point is coloured by these settings, highlighted, with point code 0; modes that
    // give no colour keep startColour.
    ColorCodingSettings colours;
    ColorRgb startColour;
    // Progress is the end of each row's line times 100 over this.
    int64_t fileSize = 1;
};

// Threads worth starting for a file of this many bytes (1 for small files).
unsigned CsvLoadThreads(int64_t bytes);

// Parses the lines of the scan's [0, end) into the sink on up to threads threads. report gets,
// in file order and while the parse goes on, the whole percent of each row's line end wherever
// it changes, for the rows before the first line that is no row. false at such a line, at a
// read failure, or when a block holds other lines than the scan counted (the file changed in
// between); each block writes only the rows of the lines the scan counted in it.
bool ParseCsvLines(const QString& path, const CsvLineScan& scan, int64_t maxLineLength,
                   unsigned threads, const CsvRowSink& sink,
                   const std::function<void(int)>& report);
