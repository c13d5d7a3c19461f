#pragma once

#include <cstddef>
#include <cstdint>

#include "points/point_records.h"

// The CSV point file: one header line, then one row of 19 comma-separated fields per point,
// every line ending in CR LF. Two writers share it and differ only in the header line and the
// number forms: the saver of points on screen (lower-case hex, coordinates with six
// significant digits, the timestamp of type 4 signed) and the recorded-file converter
// (upper-case hex, coordinates with six decimals, every timestamp but type 3 unsigned).

enum class CsvRowStyle : uint8_t { Saver, Converter };

// Without and with five blanks before "Data Type"; 150 and 155 bytes with the line end.
extern const char kCsvSaverHeader[];
extern const char kCsvConverterHeader[];
const char* CsvHeader(CsvRowStyle style);

// No row is longer, even with every float at its largest.
constexpr size_t kCsvMaxRowSize = 512;

// Formats one row, line end included, into out (kCsvMaxRowSize bytes) and returns its length.
// The record's device index, point index and flag are not written.
size_t FormatCsvRow(const PclPointDetail& point, CsvRowStyle style, char* out);
