#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class QFile;

// Reading a whole CSV point file fast: a first pass counts the lines, so the records and the
// display cloud are sized once; a second pass reads the file in blocks of whole lines and
// parses each round of blocks on several threads straight into their final places. Memory
// beyond the points is a few blocks, whatever the file's size. Rows, colours and progress
// reports are the ones a line-by-line read gives.

struct CsvLineScan {
    // Lines in [0, end), a last line without a line end included.
    uint64_t lines = 0;
    // Where reading stops: the end of the file, or the start of the first line longer than the
    // longest line allowed.
    int64_t end = 0;
    bool longLine = false;
    bool readable = true;
};

// Reads the file from its start; a line counts with its line feed.
CsvLineScan ScanCsvLines(QFile& file, int64_t maxLineLength);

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

// Parses the lines of [0, end) from the file's start into the sink. report gets, in file
// order, the whole percent of each row's line end wherever it changes, for the rows before
// the first line that is no row. false at such a line, at a read failure, or when the file
// holds more lines than the sink has room for (it changed after the scan).
bool ParseCsvLines(QFile& file, int64_t end, unsigned threads, const CsvRowSink& sink,
                   const std::function<void(int)>& report);
