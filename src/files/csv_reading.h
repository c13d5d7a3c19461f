#pragma once

#include <cstddef>

#include "points/point_records.h"

// Reading a row of a CSV point file back into a point record. Each of the 19 columns converts
// on its own; surrounding white space is ignored; text that does not convert, or a number
// outside its conversion's range, reads as 0. One-byte columns convert as signed 32-bit
// numbers and keep the low 8 bits; the error code is hexadecimal with or without "0x"; the
// timestamp reads by the row's own timestamp type (type 3: up to five "-"-separated parts,
// missing parts 0; type 4: signed 64-bit; any other type: unsigned 64-bit).

constexpr int kCsvColumnCount = 19;

// Fills out from one line (its line end may stay on it). false, with out unchanged, when the
// line does not have exactly 19 comma-separated fields.
bool ParseCsvRow(const char* line, size_t size, PclPointDetail& out);
